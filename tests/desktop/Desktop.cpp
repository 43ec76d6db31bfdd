#include "desktop/Desktop.h"

#include "support/PrivateDisplay.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

#include <xcb/randr.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>
#include <xcb/xtest.h>

#include <poll.h>
#include <signal.h>
#include <unistd.h>
#include <sys/syscall.h>
#include <sys/uio.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Bounds against a hang, not measures: the app starts under the sanitizers on a machine shared with the
// rest of the suite.
constexpr int startBound = 60'000;
constexpr std::chrono::milliseconds waitBound{60'000};
// A frame of the screen, after which a compositing window manager has drawn what it had to.
constexpr std::chrono::milliseconds frame{16};
// How long the server stays silent over a map request before it is made again.
constexpr std::chrono::milliseconds mapRequestAgain{1000};

template <typename Reply>
using Owned = std::unique_ptr<Reply, XcbFree>;

// The fake Herdr's answers for one session of `agents` idle Claude Code panes, or Codex panes running the
// conversation `codex`.
QByteArray scenario(int agents, const QByteArray& codex)
{
    QByteArray list;
    for (int i = 1; i <= agents; ++i) {
        list += (i > 1 ? "," : "") + QByteArray(R"({"pane_id":"p)") + QByteArray::number(i)
                + R"(","agent":")" + (codex.isEmpty() ? "claude" : "codex") + R"(","agent_status":"idle","terminal_id":"t)" + QByteArray::number(i)
                + R"(","title":"Agent )" + QByteArray::number(i) + R"(","cwd":"/home/user/project")"
                + (codex.isEmpty() ? QByteArray() : R"(,"agent_session":{"kind":"id","value":")" + codex + R"("})") + "}";
    }
    return R"({"api schema --json":{"stdout":{"schemas":{},"protocol":7}},
 "session list --json":{"stdout":{"sessions":[{"name":"main","running":true}]}},
 "--session main agent list":{"stdout":{"agents":[)"
           + list + R"(]}},
 "*":{"stdout":"$ claude\nReady.\n"}})";
}

} // namespace

bool Desktop::required() { return qEnvironmentVariableIntValue("SKELBRUNE_DESKTOP_REQUIRED") != 0; }

QList<QStringList> Desktop::windowManagerCommands(WindowManager manager)
{
    const auto installed = [](const QString& program) { return !QStandardPaths::findExecutable(program).isEmpty(); };
    QList<QStringList> commands;
    QString wanted;
    switch (manager) {
    case WindowManager::openbox:
        wanted = QStringLiteral("openbox");
        break;
    case WindowManager::kwin:
        wanted = QStringLiteral("kwin_x11");
        break;
    case WindowManager::xfwm4:
        wanted = QStringLiteral("xfwm4");
        break;
    case WindowManager::metacity:
        wanted = QStringLiteral("metacity");
        break;
    case WindowManager::mutter:
        wanted = QStringLiteral("mutter");
        if (installed(wanted)) {
            commands << QStringList{wanted, QStringLiteral("--x11")};
        }
        // Metacity, Mutter's forebear, keeps the same rules where Mutter cannot be had.
        if (installed(QStringLiteral("metacity"))) {
            commands << QStringList{QStringLiteral("metacity")};
        }
        break;
    }
    if (manager != WindowManager::mutter && installed(wanted)) {
        commands << QStringList{wanted};
    }
    if (commands.isEmpty()) {
        m_missing = QStringLiteral("%1 is not installed (scripts/setup installs it)").arg(wanted);
    }
    return commands;
}

Desktop::Desktop(Options options)
    : m_workspaces(options.workspaces), m_scale(options.scale)
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
        m_missing = QStringLiteral("Xvfb is not installed (scripts/setup installs it)");
        return;
    }
    const QList<QStringList> commands = windowManagerCommands(options.windowManager);
    if (commands.isEmpty()) {
        return;
    }
    const QRect screen(QPoint(0, 0), options.screen);
    m_monitors = {screen};
    if (options.twoMonitors) {
        const int half = screen.width() / 2;
        m_monitors = {QRect(0, 0, half, screen.height()), QRect(half, 0, screen.width() - half, screen.height())};
    }
    startServer(options);
    if (!m_failure.isEmpty()) {
        return;
    }
    splitIntoMonitors(options);
    if (!m_failure.isEmpty()) {
        return;
    }
    for (const QStringList& command : commands) {
        m_windowManagerName = command.first();
        if (startWindowManager(command)) {
            m_failure.clear();
            return;
        }
        m_failure += (m_failure.isEmpty() ? QString() : QStringLiteral("; ")) + m_windowManagerName + QStringLiteral(" did not start");
        if (m_windowManager.state() == QProcess::NotRunning) {
            m_failure += QStringLiteral(": it exited with status %1").arg(m_windowManager.exitCode());
        }
        stop(m_windowManager);
    }
}

Desktop::~Desktop()
{
    if (m_app.state() != QProcess::NotRunning && m_connection) {
        // unshare leaves its signals to the app and hands it SIGTERM when it goes itself; the app quits and
        // its windows go before the server does.
        m_app.kill();
        m_app.waitForFinished(startBound);
        (void)waitFor([this] { return appWindows().isEmpty(); });
    }
    stop(m_app);
    checkAppErrors();
    (void)unlockScreen();
    stop(m_windowManager);
    if (m_connection) {
        xcb_disconnect(m_connection);
    }
    stop(m_server);
}

void Desktop::stop(QProcess& process)
{
    if (process.state() == QProcess::NotRunning) {
        return;
    }
    // The window manager leads a process group of its own; the others' signals reach their group too.
    if (::getpgid(pid_t(process.processId())) == pid_t(process.processId())) {
        ::kill(-pid_t(process.processId()), SIGTERM);
    }
    process.terminate();
    if (!process.waitForFinished(startBound)) {
        process.kill();
        process.waitForFinished(startBound);
    }
}

void Desktop::startServer(const Options& options)
{
    // The server picks a free display and writes its number on standard output.
    const QString size = QStringLiteral("%1x%2x24").arg(options.screen.width()).arg(options.screen.height());
    m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                            QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"), size});
    const bool answered = QTest::qWaitFor(
        [this] { return m_server.canReadLine() || m_server.state() == QProcess::NotRunning; }, startBound);
    if (!answered || !m_server.canReadLine()) {
        m_failure = QStringLiteral("Xvfb did not start");
        if (m_server.state() == QProcess::NotRunning) {
            m_failure += m_server.error() == QProcess::FailedToStart
                ? QStringLiteral(": ") + m_server.errorString()
                : QStringLiteral(": it exited with status %1").arg(m_server.exitCode());
            const QString said = QString::fromLocal8Bit(m_server.readAllStandardError()).trimmed();
            if (!said.isEmpty()) {
                m_failure += QStringLiteral(", saying: ") + said.right(400);
            }
        }
        return;
    }
    m_display = QLatin1Char(':') + QString::fromLatin1(m_server.readLine()).trimmed();
    m_connection = xcb_connect(m_display.toLatin1().constData(), nullptr);
    if (xcb_connection_has_error(m_connection)) {
        m_failure = QStringLiteral("cannot reach Xvfb on ") + m_display;
        return;
    }
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    // Every change the tests wait for shows on the root: the window manager's lists and active window
    // (its properties) and its frames, which are the root's children. A ping's answer is sent to the root
    // for those that hear its structure.
    // A window manager's grab of the pointer shows as the pointer crossing into the root, and its end as it
    // crossing out.
    const std::uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE
        | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW;
    xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &events);
    xcb_flush(m_connection);
}

// Two RandR monitors over the one screen, the left one primary and holding the screen's output, so that
// no monitor of the whole screen is left beside them. They last as long as this connection.
void Desktop::splitIntoMonitors(const Options& options)
{
    if (!options.twoMonitors) {
        return;
    }
    Owned<xcb_randr_query_version_reply_t> version(
        xcb_randr_query_version_reply(m_connection, xcb_randr_query_version(m_connection, 1, 5), nullptr));
    if (!version || (version->major_version == 1 && version->minor_version < 5)) {
        m_failure = QStringLiteral("the X server has no RandR monitors");
        return;
    }
    Owned<xcb_randr_get_screen_resources_reply_t> resources(xcb_randr_get_screen_resources_reply(
        m_connection, xcb_randr_get_screen_resources(m_connection, m_root), nullptr));
    if (!resources || xcb_randr_get_screen_resources_outputs_length(resources.get()) < 1) {
        m_failure = QStringLiteral("the X server has no RandR output");
        return;
    }
    const xcb_randr_output_t output = xcb_randr_get_screen_resources_outputs(resources.get())[0];
    const int half = options.screen.width() / 2;
    const std::uint8_t major = xcb_get_extension_data(m_connection, &xcb_randr_id)->major_opcode;
    for (int i = 0; i < 2; ++i) {
        // Sent as written: xcb's own SetMonitor counts the request's length wrong and the server drops
        // the connection.
        struct [[gnu::packed]] {
            std::uint8_t major, minor;
            std::uint16_t length;
            std::uint32_t window, name;
            std::uint8_t primary, automatic;
            std::uint16_t outputs;
            std::int16_t x, y;
            std::uint16_t width, height;
            std::uint32_t widthMM, heightMM;
            std::uint32_t output;
        } request{};
        const bool left = i == 0;
        request.major = major;
        request.minor = XCB_RANDR_SET_MONITOR;
        request.window = m_root;
        request.name = atom(left ? "LEFT" : "RIGHT");
        request.primary = left;
        request.outputs = left ? 1 : 0;
        request.x = std::int16_t(left ? 0 : half);
        request.width = std::uint16_t(half);
        request.height = std::uint16_t(options.screen.height());
        request.widthMM = 508;
        request.heightMM = 286;
        request.output = output;
        const std::size_t bytes = sizeof(request) - (left ? 0 : sizeof(request.output));
        request.length = std::uint16_t(bytes / 4);
        // xcb keeps the two parts before the request's own for itself.
        iovec parts[3] = {{}, {}, {&request, bytes}};
        xcb_protocol_request_t kind{1, &xcb_randr_id, XCB_RANDR_SET_MONITOR, 1};
        const xcb_void_cookie_t cookie{
            xcb_send_request(m_connection, XCB_REQUEST_CHECKED | XCB_REQUEST_RAW, parts + 2, &kind)};
        if (Owned<xcb_generic_error_t> error{xcb_request_check(m_connection, cookie)}) {
            m_failure = QStringLiteral("the X server refused a monitor (error %1)").arg(error->error_code);
            return;
        }
    }
}

bool Desktop::startWindowManager(const QStringList& command)
{
    // A folder of its own for what it reads and writes, and the workspaces it keeps: Mutter and Metacity read
    // them from GSettings, here a key file; KWin from its own file.
    const QString config = TestEnvironment::home() + QStringLiteral("/window-manager-") + command.first();
    TestEnvironment::writeFile(config + "/glib-2.0/settings/keyfile",
                               QStringLiteral("[org/gnome/mutter]\ndynamic-workspaces=false\n"
                                              "[org/gnome/desktop/wm/preferences]\nnum-workspaces=%1\n")
                                   .arg(m_workspaces)
                                   .toUtf8());
    TestEnvironment::writeFile(config + "/kwinrc", QStringLiteral("[Desktops]\nNumber=%1\nRows=1\n").arg(m_workspaces).toUtf8());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
    environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    // KWin is a Qt program: on the server, not on the test's offscreen platform.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("QT_SCALE_FACTOR"));
    m_windowManager.setProcessEnvironment(environment);
    m_windowManager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_windowManager.setStandardOutputFile(QProcess::nullDevice());
    // A process group of its own, so that it ends with everything it started (a session bus and its services).
    m_windowManager.setChildProcessModifier([] { ::setsid(); });
    // xfwm4 waits long for a session bus it lacks; each gets one of its own, where there is the program.
    const QString bus = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
    if (command.first() == QLatin1String("openbox") || bus.isEmpty()) {
        m_windowManager.start(command.first(), command.mid(1));
    } else {
        m_windowManager.start(bus, QStringList{QStringLiteral("--")} + command);
    }
    if (!m_windowManager.waitForStarted(startBound)) {
        return false;
    }
    // Its end is news too: one that exits before it has touched the server (Mutter that cannot start) sends it
    // nothing, and nothing here runs the event loop through which QProcess would hear of it.
    const int exited = static_cast<int>(::syscall(SYS_pidfd_open, m_windowManager.processId(), 0));
    m_alsoWaitedOn = exited;
    const std::uint32_t check = atom("_NET_SUPPORTING_WM_CHECK");
    const bool started = waitFor([&] {
        return !cardinals(m_root, check, XCB_ATOM_WINDOW).isEmpty() || m_windowManager.waitForFinished(0);
    }) && m_windowManager.state() == QProcess::Running;
    m_alsoWaitedOn = -1;
    if (exited >= 0) {
        ::close(exited);
    }
    return started;
}

void Desktop::checkAppErrors()
{
    if (m_appErrors.isEmpty()) {
        return;
    }
    const QByteArray said = TestEnvironment::readFile(m_appErrors);
    std::fwrite(said.constData(), 1, std::size_t(said.size()), stderr);
    // Qt names each event the app was given for one of its windows and could not handle: news the app asked
    // the server for and let through to Qt.
    EXPECT_FALSE(said.contains("Unhandled client message")) << "the app logged events it was given and could not handle (above)";
    m_appErrors.clear();
}

bool Desktop::launch(int agents, const QString& codexConversation, const AppSettings& settings)
{
    const QString home = TestEnvironment::home();
    QDir().mkpath(home + "/bin");
    QFile::link(TestEnvironment::fake(QStringLiteral("fake-herdr")), home + "/bin/herdr");
    const QString herdrScenario = TestEnvironment::writeFile(home + "/scenario.json", scenario(agents, codexConversation.toLatin1()));
    // The tour taken, and Herdr connected as it was left.
    TestEnvironment::writeFile(home + "/.config/Skelbrune/app.skelbrune.Skelbrune.ini",
                               "[General]\nonboarding.done=true\nherdrReconnect=true\n"
                                   + settings.preferences.join(QLatin1Char('\n')).toUtf8() + "\n");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("PATH"), home + "/bin:/usr/bin:/bin");
    environment.insert(QStringLiteral("FAKE_HERDR_SCENARIO"), herdrScenario);
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    environment.remove(QStringLiteral("QT_SCALE_FACTOR"));
    if (m_scale != 1) {
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(m_scale));
    }
    for (auto variable = settings.environment.constBegin(); variable != settings.environment.constEnd(); ++variable) {
        environment.insert(variable.key(), variable.value());
    }
    m_app.setProcessEnvironment(environment);
    // Its errors into a file, read once it has ended: a pipe nobody reads while the test waits would stop it.
    m_appErrors = home + QStringLiteral("/app-errors.log");
    m_app.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    m_app.setStandardErrorFile(m_appErrors);
    m_app.setWorkingDirectory(home);
    // A test run: it neither ends the user's running copy nor is ended by a later launch. In a process table
    // of its own where it can have one, so that it lists no agent the machine runs beside the fake Herdr's.
    const QStringList run{TestEnvironment::appPath(), QStringLiteral("--desktop-test")};
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty()) {
        m_app.start(run.first(), run.mid(1));
    } else {
        QStringList arguments;
        if (::geteuid() != 0) {
            arguments << QStringLiteral("--user") << QStringLiteral("--map-root-user");
        }
        arguments << QStringLiteral("--pid") << QStringLiteral("--fork") << QStringLiteral("--mount-proc")
                  << QStringLiteral("--kill-child=SIGTERM") << run;
        m_app.start(unshare, arguments);
    }
    if (!m_app.waitForStarted(startBound)) {
        return false;
    }
    // Its first window is the notch; an app that ended meanwhile is seen at once.
    return waitFor([this] { return !appWindows().isEmpty() || m_app.waitForFinished(0); })
        && m_app.state() == QProcess::Running;
}

QString Desktop::lockerMissing()
{
    return QStandardPaths::findExecutable(QStringLiteral("xsecurelock")).isEmpty()
               ? QStringLiteral("xsecurelock is not installed (scripts/setup installs it)")
               : QString();
}

QString Desktop::lockScreen()
{
    if (!lockerMissing().isEmpty()) {
        return lockerMissing();
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    environment.insert(QStringLiteral("XSECURELOCK_NO_COMPOSITE"), QStringLiteral("1"));
    m_locker.setProcessEnvironment(environment);
    m_locker.setProcessChannelMode(QProcess::ForwardedChannels);
    // A process group of its own, so that it ends with the helpers it starts.
    m_locker.setChildProcessModifier([] { ::setsid(); });
    m_locker.start(QStringLiteral("xsecurelock"), {});
    if (!m_locker.waitForStarted(startBound)) {
        return QStringLiteral("xsecurelock did not start");
    }
    if (!waitFor([this] { return lockerTop() != 0 || m_locker.waitForFinished(0); }) || lockerTop() == 0) {
        return QStringLiteral("xsecurelock showed no window (it exited with status %1)").arg(m_locker.exitCode());
    }
    ::kill(pid_t(m_locker.processId()), SIGSTOP);
    return {};
}

bool Desktop::unlockScreen()
{
    if (m_locker.state() == QProcess::NotRunning) {
        return true;
    }
    ::kill(pid_t(m_locker.processId()), SIGCONT);
    stop(m_locker);
    return waitFor([this] { return lockerTop() == 0; });
}

Desktop::Window Desktop::lockerTop()
{
    const QList<Window> order = stacking();
    for (auto it = order.crbegin(); it != order.crend(); ++it) {
        if (windowClass(*it).contains("xsecurelock")) {
            return *it;
        }
    }
    return 0;
}

std::uint32_t Desktop::atom(const char* name)
{
    Owned<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, std::uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : std::uint32_t(XCB_ATOM_NONE);
}

QList<std::uint32_t> Desktop::cardinals(Window window, std::uint32_t property, std::uint32_t type)
{
    Owned<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, property, type, 0, 4096), nullptr));
    QList<std::uint32_t> values;
    if (!reply || reply->format != 32) {
        return values;
    }
    const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    for (int i = 0; i < count; ++i) {
        values << data[i];
    }
    return values;
}

QByteArray Desktop::windowClass(Window window)
{
    Owned<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr));
    if (!reply) {
        return {};
    }
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())), xcb_get_property_value_length(reply.get()));
}

// The client window a window manager's frame holds: the one under it that names its class.
Desktop::Window Desktop::clientIn(Window frame, int depth)
{
    constexpr int deepest = 3;
    if (!windowClass(frame).isEmpty()) {
        return frame;
    }
    if (depth >= deepest) {
        return 0;
    }
    Owned<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, frame), nullptr));
    if (!tree) {
        return 0;
    }
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = xcb_query_tree_children_length(tree.get()) - 1; i >= 0; --i) {
        if (const Window client = clientIn(children[i], depth + 1)) {
            return client;
        }
    }
    return 0;
}

QList<Desktop::Window> Desktop::stacking()
{
    // Not the window manager's stacking list: no window manager lists a window it does not manage.
    Owned<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr));
    QList<Window> shown;
    if (!tree) {
        return shown;
    }
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    std::vector<xcb_get_window_attributes_cookie_t> asked;
    asked.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        asked.push_back(xcb_get_window_attributes(m_connection, children[i]));
    }
    for (int i = 0; i < count; ++i) {
        Owned<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(m_connection, asked[std::size_t(i)], nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE || attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT) {
            continue;
        }
        if (const Window client = clientIn(children[i])) {
            shown << client;
        }
    }
    return shown;
}

namespace {

// The pixels the screen shows in `box`, 4 bytes each (blue, green, red, unused) on a screen of depth 24;
// nothing where the server gives no picture of it.
std::vector<std::uint8_t> pixelsIn(xcb_connection_t* connection, xcb_window_t root, const QRect& box)
{
    Owned<xcb_get_image_reply_t> image(xcb_get_image_reply(
        connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root, std::int16_t(box.x()), std::int16_t(box.y()),
                      std::uint16_t(box.width()), std::uint16_t(box.height()), ~0u),
        nullptr));
    if (!image || image->depth != 24) {
        return {};
    }
    const std::uint8_t* data = xcb_get_image_data(image.get());
    return {data, data + xcb_get_image_data_length(image.get())};
}

} // namespace

int Desktop::brightestIn(const QRect& box)
{
    const std::vector<std::uint8_t> pixels = pixelsIn(m_connection, m_root, box);
    int brightest = pixels.empty() ? -1 : 0;
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
        brightest = std::max(brightest, (pixels[i] + pixels[i + 1] + pixels[i + 2]) / 3);
    }
    return brightest;
}

QByteArray Desktop::picture(const QRect& box)
{
    const std::vector<std::uint8_t> pixels = pixelsIn(m_connection, m_root, box);
    return {reinterpret_cast<const char*>(pixels.data()), qsizetype(pixels.size())};
}

int Desktop::bluestIn(const QRect& box)
{
    const std::vector<std::uint8_t> pixels = pixelsIn(m_connection, m_root, box);
    int bluest = pixels.empty() ? -1 : 0;
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
        bluest = std::max(bluest, pixels[i] - pixels[i + 2]);
    }
    return bluest;
}

Desktop::Window Desktop::windowAt(QPoint point)
{
    // The server answers with the child that holds the point and takes input there, as it routes a click.
    Owned<xcb_translate_coordinates_reply_t> reply(xcb_translate_coordinates_reply(
        m_connection, xcb_translate_coordinates(m_connection, m_root, m_root, std::int16_t(point.x()), std::int16_t(point.y())),
        nullptr));
    return reply && reply->child != XCB_NONE ? clientIn(reply->child) : 0;
}

QList<Desktop::Window> Desktop::appWindows()
{
    QList<Window> windows;
    for (const Window window : stacking()) {
        if (!m_others.contains(window) && windowClass(window).toLower().contains("skelbrune")) {
            windows << window;
            // Its states and workspace change on the window itself, not on the root: heard from now on.
            if (!m_watched.contains(window)) {
                m_watched.insert(window);
                const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
                xcb_change_window_attributes(m_connection, window, XCB_CW_EVENT_MASK, &events);
            }
        }
    }
    return windows;
}

QList<Desktop::Window> Desktop::clientList() { return cardinals(m_root, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW); }

QStringList Desktop::states(Window window)
{
    QStringList names;
    for (const std::uint32_t state : cardinals(window, atom("_NET_WM_STATE"), XCB_ATOM_ATOM)) {
        Owned<xcb_get_atom_name_reply_t> name(xcb_get_atom_name_reply(m_connection, xcb_get_atom_name(m_connection, state), nullptr));
        if (name) {
            const QString atom = QString::fromLatin1(xcb_get_atom_name_name(name.get()), xcb_get_atom_name_name_length(name.get()));
            const QLatin1String prefix("_NET_WM_STATE_");
            names << (atom.startsWith(prefix) ? atom.mid(prefix.size()) : atom);
        }
    }
    return names;
}

namespace {

constexpr std::uint32_t iconicState = 3;  // of WM_STATE

} // namespace

bool Desktop::iconic(Window window)
{
    const std::uint32_t wmState = atom("WM_STATE");
    const QList<std::uint32_t> state = cardinals(window, wmState, wmState);
    return !state.isEmpty() && state.first() == iconicState;
}

std::optional<std::uint32_t> Desktop::workspaceOf(Window window)
{
    const QList<std::uint32_t> desktop = cardinals(window, atom("_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL);
    return desktop.isEmpty() ? std::nullopt : std::optional(desktop.first());
}

std::optional<std::uint32_t> Desktop::currentWorkspace()
{
    const QList<std::uint32_t> current = cardinals(m_root, atom("_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL);
    return current.isEmpty() ? std::nullopt : std::optional(current.first());
}

namespace {

void sendToRoot(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window, xcb_atom_t type,
                std::initializer_list<std::uint32_t> data)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    int i = 0;
    for (const std::uint32_t value : data) {
        event.data.data32[i++] = value;
    }
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection);
}

// The source a pager names in its requests: the user's own doing.
constexpr std::uint32_t sourcePager = 2;

} // namespace

void Desktop::showWorkspace(std::uint32_t index)
{
    sendToRoot(m_connection, m_root, m_root, atom("_NET_CURRENT_DESKTOP"), {index, XCB_CURRENT_TIME});
}

void Desktop::setIconic(Window window, bool iconic)
{
    if (iconic) {
        sendToRoot(m_connection, m_root, window, atom("WM_CHANGE_STATE"), {iconicState});
        return;
    }
    xcb_map_window(m_connection, window);
    xcb_flush(m_connection);
}

void Desktop::closeWindow(Window window)
{
    sendToRoot(m_connection, m_root, window, atom("_NET_CLOSE_WINDOW"), {XCB_CURRENT_TIME, sourcePager});
}

Desktop::Window Desktop::inputFocus()
{
    Owned<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    return focus ? focus->focus : 0;
}

Desktop::Window Desktop::openOtherApplication(QRect frame, bool alwaysOnTop)
{
    const Window window = xcb_generate_id(m_connection);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    const std::uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_root, std::int16_t(frame.x()), std::int16_t(frame.y()),
                      std::uint16_t(frame.width()), std::uint16_t(frame.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    const char name[] = "Another application";
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8,
                        sizeof(name) - 1, name);
    const char windowClass[] = "other\0Other";
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        sizeof(windowClass), windowClass);
    // Placed where it asks to be, as a user's window that was put there.
    std::uint32_t hints[18] = {};
    hints[0] = 1 | 2 | 4 | 8;  // user and program position and size
    hints[1] = std::uint32_t(frame.x());
    hints[2] = std::uint32_t(frame.y());
    hints[3] = std::uint32_t(frame.width());
    hints[4] = std::uint32_t(frame.height());
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS,
                        32, 18, hints);
    if (alwaysOnTop) {
        // Asked for before it maps, as a program that keeps its window on top does.
        const std::uint32_t above = atom("_NET_WM_STATE_ABOVE");
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 1, &above);
    }
    m_others << window;
    // A window manager that has only just started can drop a map request it got before its first turn (openbox
    // does, and then never shows the window), so the request is made again now and then while no window manager
    // has taken the window into a frame of its own.
    (void)waitUntil(
        [&] {
            if (stacking().contains(window)) {
                return true;
            }
            Owned<xcb_query_tree_reply_t> tree(
                xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr));
            if (tree && tree->parent == m_root) {
                xcb_map_window(m_connection, window);
                xcb_flush(m_connection);
            }
            return false;
        },
        mapRequestAgain);
    activate(window);
    return window;
}

void Desktop::activate(Window window)
{
    sendToRoot(m_connection, m_root, window, atom("_NET_ACTIVE_WINDOW"), {sourcePager, XCB_CURRENT_TIME, 0});
    (void)waitFor([&] { return activeWindow() == window; });
}

void Desktop::setFullScreen(Window window, bool fullScreen)
{
    sendToRoot(m_connection, m_root, window, atom("_NET_WM_STATE"),
               {fullScreen ? 1U : 0U, atom("_NET_WM_STATE_FULLSCREEN"), 0, sourcePager});
}

bool Desktop::noteUserInput(Window other)
{
    // The server's time now, from the news of a property written.
    xcb_change_property(m_connection, XCB_PROP_MODE_APPEND, other, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, "");
    xcb_flush(m_connection);
    std::optional<xcb_timestamp_t> now;
    const auto deadline = std::chrono::steady_clock::now() + waitBound;
    while (!now) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            note(event);
            const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY && property->window == other
                && property->atom == XCB_ATOM_WM_NAME && !now) {
                now = property->time;
            }
            std::free(event);
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (now || left.count() <= 0 || xcb_connection_has_error(m_connection)) {
            break;
        }
        pollfd socket{xcb_get_file_descriptor(m_connection), POLLIN, 0};
        ::poll(&socket, 1, int(left.count()));
    }
    if (!now) {
        return false;
    }
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, other, atom("_NET_WM_USER_TIME"), XCB_ATOM_CARDINAL, 32, 1,
                        &*now);
    xcb_flush(m_connection);
    return true;
}

bool Desktop::syncWithWindowManager(Window other)
{
    for (const bool set : {true, false}) {
        sendToRoot(m_connection, m_root, other, atom("_NET_WM_STATE"),
                   {set ? 1U : 0U, atom("_NET_WM_STATE_SKIP_PAGER"), 0, sourcePager});
        if (!waitFor([&] { return states(other).contains(QStringLiteral("SKIP_PAGER")) == set; })) {
            return false;
        }
    }
    return true;
}

QRect Desktop::rect(Window window)
{
    Owned<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr));
    Owned<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
        m_connection, xcb_translate_coordinates(m_connection, window, m_root, 0, 0), nullptr));
    if (!geometry || !origin) {
        return {};
    }
    return {origin->dst_x, origin->dst_y, geometry->width, geometry->height};
}

QMargins Desktop::frameExtents(Window window)
{
    const QList<std::uint32_t> extents = cardinals(window, atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL);
    if (extents.size() < 4) {
        return {};
    }
    return {int(extents[0]), int(extents[2]), int(extents[1]), int(extents[3])};
}

Desktop::Window Desktop::transientFor(Window window)
{
    const QList<std::uint32_t> owner = cardinals(window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW);
    return owner.isEmpty() ? 0 : owner.first();
}

bool Desktop::takesFocus(Window window)
{
    constexpr std::uint32_t inputHint = 1;
    const QList<std::uint32_t> hints = cardinals(window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS);
    const bool input = hints.size() < 2 || !(hints[0] & inputHint) || hints[1] != 0;  // no hint: it takes input
    const bool offers = cardinals(window, atom("WM_PROTOCOLS"), XCB_ATOM_ATOM).contains(atom("WM_TAKE_FOCUS"));
    return input || offers;
}

Desktop::Window Desktop::activeWindow()
{
    const QList<std::uint32_t> active = cardinals(m_root, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    return active.isEmpty() ? 0 : active.first();
}

QString Desktop::name(Window window)
{
    Owned<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 0, 1024),
        nullptr));
    if (!reply) {
        return {};
    }
    return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply.get())),
                             xcb_get_property_value_length(reply.get()));
}

Desktop::Window Desktop::appWindow(int width, const std::function<bool(const QRect&)>& placed)
{
    for (const Window window : appWindows()) {
        const QRect frame = rect(window);
        if (frame.width() == width && placed(frame)) {
            return window;
        }
    }
    return 0;
}

std::string Desktop::describe()
{
    std::string text = "under " + m_windowManagerName.toStdString() + ":\n";
    const Window active = activeWindow();
    for (const Window window : stacking()) {
        const QRect frame = rect(window);
        text += QStringLiteral("%1 %2x%3 at (%4, %5)%6%7 %8\n")
                    .arg(window, 0, 16)
                    .arg(frame.width())
                    .arg(frame.height())
                    .arg(frame.x())
                    .arg(frame.y())
                    .arg(window == active ? QStringLiteral(" active") : QString())
                    .arg(m_others.contains(window) ? QStringLiteral(" (the other application)") : QString())
                    .arg(states(window).join(QLatin1Char(' ')))
                    .toStdString();
    }
    return text;
}

bool Desktop::above(Window upper, Window lower)
{
    const QList<Window> order = stacking();
    return order.contains(upper) && order.contains(lower) && order.indexOf(upper) > order.indexOf(lower);
}

bool Desktop::waitFor(const std::function<bool()>& condition) { return waitUntil(condition, waitBound); }

bool Desktop::waitForScreen(const std::function<bool()>& condition) { return waitUntil(condition, frame); }

bool Desktop::waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds wake)
{
    const auto deadline = std::chrono::steady_clock::now() + waitBound;
    for (;;) {
        if (condition()) {
            return true;
        }
        // Events that came in while the condition was read count as news; only with none is the socket waited on.
        bool news = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            note(event);
            std::free(event);
            news = true;
        }
        if (news) {
            continue;
        }
        // The app's own process events (a window the test process shows) need no turn here: the app runs apart.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || xcb_connection_has_error(m_connection)) {
            return false;
        }
        pollfd sockets[] = {{xcb_get_file_descriptor(m_connection), POLLIN, 0}, {m_alsoWaitedOn, POLLIN, 0}};
        ::poll(sockets, m_alsoWaitedOn >= 0 ? 2 : 1, int(std::min(left, wake).count()));
    }
}

void Desktop::note(const void* news)
{
    const auto* event = static_cast<const xcb_generic_event_t*>(news);
    if ((event->response_type & 0x7f) == XCB_LEAVE_NOTIFY) {
        const auto* crossing = reinterpret_cast<const xcb_leave_notify_event_t*>(event);
        if (crossing->event == m_root && crossing->mode == XCB_NOTIFY_MODE_UNGRAB) {
            ++m_pointerGrabsEnded;
        }
    }
}

bool Desktop::settle(Window window)
{
    const xcb_atom_t protocols = atom("WM_PROTOCOLS");
    const xcb_atom_t ping = atom("_NET_WM_PING");
    for (int turn = 0; turn < 2; ++turn) {
        const std::uint32_t stamp = ++m_pings;
        xcb_client_message_event_t request{};
        request.response_type = XCB_CLIENT_MESSAGE;
        request.format = 32;
        request.window = window;
        request.type = protocols;
        request.data.data32[0] = ping;
        request.data.data32[1] = stamp;
        request.data.data32[2] = window;
        xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&request));
        xcb_flush(m_connection);
        bool answered = false;
        const auto deadline = std::chrono::steady_clock::now() + waitBound;
        for (;;) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                note(event);
                if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                    const auto* answer = reinterpret_cast<const xcb_client_message_event_t*>(event);
                    answered = answered || (answer->data.data32[0] == ping && answer->data.data32[1] == stamp);
                }
                std::free(event);
            }
            if (answered) {
                break;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || xcb_connection_has_error(m_connection)) {
                return false;
            }
            pollfd socket{xcb_get_file_descriptor(m_connection), POLLIN, 0};
            ::poll(&socket, 1, int(left.count()));
        }
    }
    return true;
}

void Desktop::fake(std::uint8_t type, std::uint8_t detail, QPoint at)
{
    xcb_test_fake_input(m_connection, type, detail, XCB_CURRENT_TIME, type == XCB_MOTION_NOTIFY ? m_root : XCB_NONE,
                        std::int16_t(at.x()), std::int16_t(at.y()), 0);
}

void Desktop::moveTo(QPoint point)
{
    // Arriving as a hand moves it, from the pixel to the right: a pointer that only appears somewhere is an
    // entry at rest, which a row takes for no hover (Qt drops the motion to where the entry already was).
    fake(XCB_MOTION_NOTIFY, 0, point + QPoint(1, 0));
    fake(XCB_MOTION_NOTIFY, 0, point);
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

void Desktop::slide(QPoint from, QPoint to)
{
    const int step = to.x() < from.x() ? -1 : 1;
    for (int x = from.x(); x != to.x() + step; x += step) {
        fake(XCB_MOTION_NOTIFY, 0, QPoint(x, to.y()));
    }
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

void Desktop::click(QPoint point)
{
    moveTo(point);
    fake(XCB_BUTTON_PRESS, 1);
    fake(XCB_BUTTON_RELEASE, 1);
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

std::uint8_t Desktop::keycode(std::uint32_t keysym, bool* shifted)
{
    const xcb_setup_t* setup = xcb_get_setup(m_connection);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    Owned<xcb_get_keyboard_mapping_reply_t> map(xcb_get_keyboard_mapping_reply(
        m_connection, xcb_get_keyboard_mapping(m_connection, setup->min_keycode, std::uint8_t(count)), nullptr));
    if (!map) {
        return 0;
    }
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
    const int perKey = map->keysyms_per_keycode;
    // The first two levels: the key alone, and with Shift.
    for (int level = 0; level < std::min(perKey, 2); ++level) {
        for (int key = 0; key < count; ++key) {
            if (syms[key * perKey + level] == keysym) {
                if (shifted) {
                    *shifted = level == 1;
                }
                return std::uint8_t(setup->min_keycode + key);
            }
        }
    }
    return 0;
}

void Desktop::tap(std::uint32_t keysym, bool control)
{
    constexpr std::uint32_t controlKey = 0xffe3;  // Control_L
    constexpr std::uint32_t shiftKey = 0xffe1;    // Shift_L
    bool shifted = false;
    const std::uint8_t key = keycode(keysym, &shifted);
    const std::uint8_t held = keycode(controlKey);
    const std::uint8_t shift = keycode(shiftKey);
    if (control) {
        fake(XCB_KEY_PRESS, held);
    }
    if (shifted) {
        fake(XCB_KEY_PRESS, shift);
    }
    fake(XCB_KEY_PRESS, key);
    fake(XCB_KEY_RELEASE, key);
    if (shifted) {
        fake(XCB_KEY_RELEASE, shift);
    }
    if (control) {
        fake(XCB_KEY_RELEASE, held);
    }
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

void Desktop::tapKey(std::uint8_t keycode)
{
    fake(XCB_KEY_PRESS, keycode);
    fake(XCB_KEY_RELEASE, keycode);
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

void Desktop::type(const QString& text)
{
    // A printable Latin-1 letter's keysym is its code.
    for (const QChar letter : text) {
        tap(std::uint32_t(letter.unicode()));
    }
}
