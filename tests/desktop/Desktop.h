#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QMargins>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

struct xcb_connection_t;

// The built app on a desktop of its own, read the way only a window manager shows it: a private X
// server (Xvfb) with a window manager of the desktops users run (openbox, KWin, Mutter, Metacity or xfwm4) managing its
// windows, the app launched there as a test run with a home and folders of its own (so the single-copy rule
// neither ends nor is ended by other tests), driven through XTEST as a user's pointer and keys would drive it,
// and looked at through what the X server answers: the stacking order, WM_TRANSIENT_FOR, the window
// manager's states and lists, the active window and window rectangles.
class Desktop final {
public:
    enum class WindowManager { openbox, kwin, mutter, metacity, xfwm4 };
    struct Options {
        QSize screen{1920, 1080};
        // Two monitors side by side, the primary on the left, each half of the screen.
        bool twoMonitors = false;
        // The app's scale (QT_SCALE_FACTOR): device pixels per point.
        double scale = 1;
        // Mutter stands for Metacity where Mutter is missing or does not start.
        WindowManager windowManager = WindowManager::openbox;
        // Workspaces the window manager keeps (Mutter's are otherwise made and dropped as windows need them).
        int workspaces = 1;
    };
    using Window = std::uint32_t;

    explicit Desktop(Options options);
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    // The monitors, the primary first.
    [[nodiscard]] const QList<QRect>& monitors() const { return m_monitors; }
    [[nodiscard]] const QString& display() const { return m_display; }
    // The window manager's program, as it runs ("metacity" where Mutter could not be had).
    [[nodiscard]] const QString& windowManagerName() const { return m_windowManagerName; }
    // Why the desktop cannot be had here (Xvfb or the window manager is not installed); empty when it runs.
    [[nodiscard]] const QString& missing() const { return m_missing; }
    // Why it did not start though its programs are installed; empty when it runs.
    [[nodiscard]] const QString& failure() const { return m_failure; }
    // Whether a desktop that does not start fails the tests rather than skips them (SKELBRUNE_DESKTOP_REQUIRED,
    // which scripts/test and CI set).
    [[nodiscard]] static bool required();
    // `points` in the device pixels the X server counts at the app's scale.
    [[nodiscard]] int px(double points) const { return qRound(points * m_scale); }

    // What the app is launched with beyond its agents: lines of its preferences file ("key=value"), and
    // variables of its environment.
    struct AppSettings {
        QStringList preferences;
        QHash<QString, QString> environment;
    };
    // Launches the app with `agents` idle Claude Code panes in Herdr's one session, or with Codex panes
    // running the conversation `codexConversation` when one is given; true once its first window (the notch)
    // is managed by the window manager.
    [[nodiscard]] bool launch(int agents, const QString& codexConversation = {}, const AppSettings& settings = {});

    // Why the screen cannot be locked here (xsecurelock is not installed); empty where it can.
    [[nodiscard]] static QString lockerMissing();
    // Locks the screen with xsecurelock, in its default settings but for covering a compositor's overlay
    // (XSECURELOCK_NO_COMPOSITE), so that the stacking order and the pixels agree: empty once it shows, else
    // why it did not. Shown, it is held still (SIGSTOP), so that it does not raise itself again over what
    // comes over it, as it does not from inside the overlay: what stands over it is what others put there.
    [[nodiscard]] QString lockScreen();
    // Ends the locker lockScreen started, by its process, and waits until its windows have gone.
    [[nodiscard]] bool unlockScreen();
    // The locker's topmost window in the stacking order, 0 when none shows.
    [[nodiscard]] Window lockerTop();

    // What the X server answers. The app's shown windows, managed or not, bottom to top: the screen's top-level
    // windows in the server's stacking order, each window manager's frame read as the window in it.
    [[nodiscard]] QList<Window> appWindows();
    // The window manager's task list (_NET_CLIENT_LIST).
    [[nodiscard]] QList<Window> clientList();
    // The window manager's states of the window (_NET_WM_STATE), by name without the "_NET_WM_STATE_" prefix.
    [[nodiscard]] QStringList states(Window window);
    // Whether the window manager keeps the window hidden (iconic in its WM_STATE), as on a workspace not shown.
    [[nodiscard]] bool iconic(Window window);
    // Hides (minimises) a window of another application, as its title bar's button does, or shows it again, as
    // its program does (ICCCM: by mapping it).
    void setIconic(Window window, bool iconic);
    // Whether the window is shown on the screen, a window manager's frame around it or not.
    [[nodiscard]] bool viewable(Window window) { return stacking().contains(window); }
    // The test's own connection to the server, for calls that take one.
    [[nodiscard]] xcb_connection_t* connection() const { return m_connection; }
    // The workspace the window is on (_NET_WM_DESKTOP): 0xFFFFFFFF on all, none when unset.
    [[nodiscard]] std::optional<std::uint32_t> workspaceOf(Window window);
    [[nodiscard]] std::optional<std::uint32_t> currentWorkspace();
    // Asks the window manager to show workspace `index`, as a pager does.
    void showWorkspace(std::uint32_t index);
    // Asks the window manager to close the window, as its title bar's close button does.
    void closeWindow(Window window);
    // The window the X server sends key presses to (its input focus).
    [[nodiscard]] Window inputFocus();

    // A window of another application (this test, as a client of its own): a plain titled window of `size`
    // at `at`, shown and made the active window as the user would make it, by a click; always on top (above
    // the windows that are not) when asked.
    [[nodiscard]] Window openOtherApplication(QRect frame, bool alwaysOnTop = false);
    // Makes the window the active one, as the user would by a click, and waits for it.
    void activate(Window window);
    // The window of another application notes the user's input now, as toolkits note each click and key: its
    // _NET_WM_USER_TIME, which window managers weigh a later request to activate another window against.
    [[nodiscard]] bool noteUserInput(Window other);
    // Asks the window manager to show the window full screen, or no longer.
    void setFullScreen(Window window, bool fullScreen);
    // Returns once the window manager has handled what it was sent before (a click it grabbed): it has answered
    // a request made after, a state it sets on `other`, a window of another application, and takes off again.
    [[nodiscard]] bool syncWithWindowManager(Window other);
    // The window's rectangle on the screen, without the window manager's frame.
    [[nodiscard]] QRect rect(Window window);
    // The frame the window manager draws around it: left, top, right, bottom (_NET_FRAME_EXTENTS).
    [[nodiscard]] QMargins frameExtents(Window window);
    [[nodiscard]] Window transientFor(Window window);
    // Whether the window manager may give the window the keyboard: its input hint (WM_HINTS), or its offer
    // to take it itself (WM_TAKE_FOCUS).
    [[nodiscard]] bool takesFocus(Window window);
    [[nodiscard]] Window activeWindow();
    [[nodiscard]] QString name(Window window);
    // The app's window of `width` (the edge windows have widths of their own) that `placed` accepts where
    // it stands, 0 when none shows.
    [[nodiscard]] Window appWindow(int width, const std::function<bool(const QRect&)>& placed);
    // The app's windows as the server has them, bottom to top, and the active one: for a failure's message.
    [[nodiscard]] std::string describe();
    // The window a click at `point` reaches, as the server has it now: the topmost shown top-level window there
    // that takes the pointer (its input region), a frame's client window in its place; 0 for the root.
    [[nodiscard]] Window windowAt(QPoint point);
    // The brightest of the pixels the screen shows in `box` (root coordinates), 0 to 255 (the mean of a pixel's
    // red, green and blue); -1 where the server gives no picture of it.
    [[nodiscard]] int brightestIn(const QRect& box);
    // How far the bluest of those pixels is bluer than it is red, 0 to 255 (an accent's blue text), or -1.
    [[nodiscard]] int bluestIn(const QRect& box);
    // The pixels themselves, 4 bytes each; empty where the server gives no picture of them.
    [[nodiscard]] QByteArray picture(const QRect& box);
    // Whether `upper` stands above `lower` in the stacking order.
    [[nodiscard]] bool above(Window upper, Window lower);

    // Waits until `condition` holds, reading it again after each event of the X server (a window managed,
    // moved, stacked or focused); false when it never does within a bound meant only against a hang.
    [[nodiscard]] bool waitFor(const std::function<bool()>& condition);
    // The same for a condition on the screen's pixels, read again each frame too: a compositing window manager
    // draws after the server's news, and tells no one.
    [[nodiscard]] bool waitForScreen(const std::function<bool()>& condition);

    // Returns once the app has handled everything sent to `window` so far, and what that posted for later:
    // the window manager's ping (_NET_WM_PING), answered twice, each in a turn of the app's event loop of its
    // own. False when it never answers within the bound against a hang.
    [[nodiscard]] bool settle(Window window);

    // How many grabs of the pointer by another client (the window manager's, for a drag or a double click) have
    // ended so far, as read by `waitFor` and `settle`.
    [[nodiscard]] int pointerGrabsEnded() const { return m_pointerGrabsEnded; }

    // XTEST input. The pointer arrives at `point` from the pixel to its right.
    void moveTo(QPoint point);
    // The pointer moves from `from` to `to` along a row, a device pixel at a time, as a hand slides it.
    void slide(QPoint from, QPoint to);
    void click(QPoint point);
    // Taps the key of `keysym`, with Control held when asked.
    void tap(std::uint32_t keysym, bool control = false);
    // Taps the key of `keycode`, whatever the keyboard map says of it.
    void tapKey(std::uint8_t keycode);
    // Types `text`, printable ASCII, with Shift held where a letter needs it.
    void type(const QString& text);

private:
    // Every shown top-level window of the screen, bottom to top: a frame's client window in its place.
    [[nodiscard]] QList<Window> stacking();
    [[nodiscard]] Window clientIn(Window frame, int depth = 0);
    [[nodiscard]] QByteArray windowClass(Window window);
    [[nodiscard]] bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds wake);
    void startServer(const Options& options);
    // Fails the test where the app, now ended, logged events it was given and could not handle.
    void checkAppErrors();
    void splitIntoMonitors(const Options& options);
    bool startWindowManager(const QStringList& command);
    // The commands to try for the window manager asked for, in order; none when it is missing (m_missing says).
    [[nodiscard]] QList<QStringList> windowManagerCommands(WindowManager manager);
    [[nodiscard]] std::uint32_t atom(const char* name);
    [[nodiscard]] QList<std::uint32_t> cardinals(Window window, std::uint32_t property, std::uint32_t type);
    // The key of `keysym`; `shifted` says whether it needs Shift.
    [[nodiscard]] std::uint8_t keycode(std::uint32_t keysym, bool* shifted = nullptr);
    void fake(std::uint8_t type, std::uint8_t detail, QPoint at = {});
    static void stop(QProcess& process);
    // Counts what the tests read of an event beyond its news.
    void note(const void* event);

    QList<QRect> m_monitors;
    QString m_windowManagerName;
    int m_workspaces = 1;
    double m_scale = 1;
    QString m_missing;
    QString m_failure;
    QString m_display;
    QProcess m_server;
    QProcess m_windowManager;
    QProcess m_app;
    QProcess m_locker;
    // Where the app's error output goes, read when it has ended.
    QString m_appErrors;
    xcb_connection_t* m_connection = nullptr;
    // The windows that stand for other applications, made by openOtherApplication.
    QList<Window> m_others;
    QSet<Window> m_watched;
    std::uint32_t m_pings = 0;
    int m_pointerGrabsEnded = 0;
    // A descriptor `waitFor` wakes on beside the server's, -1 for none.
    int m_alsoWaitedOn = -1;
    Window m_root = 0;
};
