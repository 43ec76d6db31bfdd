#include "app/EdgeGeometry.h"
#include "bridges/CodexLocalServer.h"
#include "codex_controls/CodexDailyControls.h"
#include "conversation/CodexControlsRow.h"
#include "conversation/ConversationComposer.h"
#include "conversation/ConversationHeader.h"
#include "conversation/HerdrOutputView.h"
#include "desktop/Desktop.h"
#include "platform/X11WindowStates.h"
#include "rail/AgentSelectorPanel.h"
#include "rail/HerdrAgentRow.h"
#include "settings/AboutSettings.h"
#include "settings/SettingsTheme.h"
#include "settings/SettingsView.h"
#include "support/AgentRows.h"
#include "support/CodexThreadIds.h"
#include "support/FakeCodexServer.h"
#include "support/PanelWorld.h"
#include "support/TestEnvironment.h"
#include "ui/CircleIconButton.h"
#include "ui/PanelTextButton.h"

#include <QAbstractButton>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <future>
#include <memory>
#include <mutex>
#include <string>

namespace {

std::string describe(const QRect& box)
{
    return std::to_string(box.width()) + "x" + std::to_string(box.height()) + " at (" + std::to_string(box.x()) + ", "
        + std::to_string(box.y()) + ")";
}

} // namespace

namespace {

using Window = Desktop::Window;

constexpr std::uint32_t keyComma = 0x2c;
constexpr std::uint32_t keyEscape = 0xff1b;
constexpr std::uint32_t keyReturn = 0xff0d;
constexpr std::uint32_t keyUp = 0xff52;
constexpr std::uint32_t keyDown = 0xff54;

const int railWidth = int(EdgeGeometry::railSize.width());
const int panelWidth = int(EdgeGeometry::panelSize.width());
const int conversationWidth = int(EdgeGeometry::agentWindowSize.width());
constexpr int agents = 2;

// Skips where Xvfb or the window manager is not installed; where they are but the desktop does not start, fails
// when the desktop is required (as scripts/test and CI have it), else skips, saying why.
#define SKIP_WITHOUT_DESKTOP(desktop)                                                      \
    if (!(desktop).missing().isEmpty()) {                                                  \
        GTEST_SKIP() << (desktop).missing().toStdString();                                 \
    }                                                                                      \
    if (!(desktop).failure().isEmpty()) {                                                  \
        if (Desktop::required()) {                                                         \
            FAIL() << "the desktop did not start: " << (desktop).failure().toStdString();  \
        }                                                                                  \
        GTEST_SKIP() << (desktop).failure().toStdString();                                 \
    }

using WindowManager = Desktop::WindowManager;

// The window managers of the desktops users run, each test of the program that runs under them all.
const WindowManager everyWindowManager[] = {WindowManager::openbox, WindowManager::kwin, WindowManager::mutter,
                                            WindowManager::xfwm4};

std::string nameOf(WindowManager manager)
{
    switch (manager) {
    case WindowManager::openbox:
        return "Openbox";
    case WindowManager::kwin:
        return "KWin";
    case WindowManager::mutter:
        return "Mutter";
    case WindowManager::xfwm4:
        return "Xfwm4";
    case WindowManager::metacity:
        return "Metacity";
    }
    return {};
}

constexpr std::uint32_t allWorkspaces = 0xFFFFFFFF;

// No window of the edge is in the task bar or demands attention; `where` names the moment.
void expectNoEdgeWindowInTheTaskBar(Desktop& desktop, const std::string& where)
{
    const QList<Window> tasks = desktop.clientList();
    for (const Window window : desktop.appWindows()) {
        const QStringList states = desktop.states(window);
        EXPECT_FALSE(states.contains(QStringLiteral("DEMANDS_ATTENTION"))) << where << "\n" << desktop.describe();
        if (tasks.contains(window)) {
            EXPECT_TRUE(states.contains(QStringLiteral("SKIP_TASKBAR"))) << where << "\n" << desktop.describe();
        }
    }
}

// The notch, in its place at the primary monitor's right edge (the window first maps where Qt made it).
Window notchOf(Desktop& desktop)
{
    const QRect primary = desktop.monitors().first();
    const double width = EdgeGeometry::notchSize.width();
    // Where its left edge stands, it may reach a pixel past an outer edge: what it ends on, a test reads.
    const auto atTheEdge = [&](const QRect& frame) {
        return std::abs(frame.left() - (primary.right() + 1 - desktop.px(width))) <= 1
            && frame.width() >= desktop.px(width) - 1 && frame.width() <= desktop.px(width + 1) + 1;
    };
    Window notch = 0;
    EXPECT_TRUE(desktop.waitFor([&] {
        for (const Window window : desktop.appWindows()) {
            if (atTheEdge(desktop.rect(window))) {
                notch = window;
            }
        }
        return notch != 0;
    })) << "the notch stood at the screen's edge\n" << desktop.describe();
    return notch;
}

// The rail, out in its place 4 points in from the edge, and on top there, taking a click, from the moment it
// shows: under another application's window, or passing clicks through, it sent a quick click to that window.
Window railOut(Desktop& desktop)
{
    const QRect primary = desktop.monitors().first();
    Window rail = 0;
    EXPECT_TRUE(desktop.waitFor([&] {
        rail = desktop.appWindow(desktop.px(railWidth), [&](const QRect& frame) {
            return std::abs(frame.right() + 1 + desktop.px(4) - (primary.right() + 1)) <= 1;
        });
        return rail != 0;
    })) << "the rail came out of the notch\n" << desktop.describe();
    if (rail != 0) {
        const QRect frame = desktop.rect(rail);
        EXPECT_EQ(desktop.windowAt(QPoint(frame.center().x(), frame.top() + desktop.px(20))), rail)
            << "a click on the rail as it shows reaches it\n" << desktop.describe();
    }
    return rail;
}

// The rail, out from the notch the pointer rests on.
Window revealRail(Desktop& desktop, QPoint onNotch)
{
    desktop.moveTo(onNotch);
    return railOut(desktop);
}

// Where the agents panel's parts stand in its window: the same panel, with the same agents, laid out here at
// the size the app shows it at. Made before the app is driven, so that the pointer rests nowhere meanwhile.
class PanelLayout {
public:
    explicit PanelLayout(int agents) : PanelLayout(claudePanes(agents)) {}
    explicit PanelLayout(const QList<HerdrAgent>& list)
        : m_size(panelWidth, int(EdgeGeometry::panelHeight(PanelTab::agents, int(list.size())))),
          m_panel(*m_world.model, [] {}, EdgeGeometry::selectorWidth(panelWidth)),
          m_conversation(m_world.hub(), [] {}, [](bool) {})
    {
        m_world.setAgents(list);
        m_panel.resize(m_size);
        m_panel.show();
        m_world.hub().select(list.first(), false);
        m_conversation.resize(EdgeGeometry::agentWindowSize.toSize());
        m_conversation.show();
        // The Codex controls, as they stand in a window of their own.
        const HerdrAgent& first = list.first();
        m_controls = std::make_unique<CodexDailyControls>(m_world.hub(), first.paneID, first.context, [] {},
                                                          QStringLiteral("Files"));
        m_controls->show();
    }

    [[nodiscard]] QSize size() const { return m_size; }
    [[nodiscard]] QPoint newSession() const { return centre(m_panel.newSessionButton()); }
    [[nodiscard]] QPoint firstRow() const { return m_panel.rows().isEmpty() ? QPoint() : centre(m_panel.rows().first()); }
    // The paperclip of the first agent's conversation window, from the window's corner.
    [[nodiscard]] QPoint attach() const
    {
        const auto* composer = m_conversation.findChild<ConversationComposer*>();
        return in(m_conversation, composer ? composer->attachButton() : nullptr);
    }
    // The conversation window's close button, from the window's corner.
    [[nodiscard]] QPoint closeConversation() const
    {
        const auto* header = m_conversation.findChild<ConversationHeader*>();
        return in(m_conversation, header ? header->closeButton() : nullptr);
    }
    // "Controls…" of a live Codex conversation's window, from the window's corner.
    [[nodiscard]] QPoint controls() const
    {
        const auto* row = m_conversation.findChild<CodexControlsRow*>();
        return in(m_conversation, row ? row->controlsButton() : nullptr);
    }
    // The Codex controls' "Files" tab and its "Choose files…", from the controls' corner.
    [[nodiscard]] QPoint filesTab() const { return in(*m_controls, button(QStringLiteral("Files"))); }
    // Where the "Files" tab and the controls' title stand, from the controls' corner.
    [[nodiscard]] QRect filesTabBox() const { return box(*m_controls, button(QStringLiteral("Files"))); }
    [[nodiscard]] QRect chooseFilesBox() const
    {
        (void)chooseFiles();  // laid out as in the app
        return box(*m_controls, button(QStringLiteral("Choose files…")));
    }
    [[nodiscard]] QRect controlsTitleBox() const
    {
        for (auto* each : m_controls->findChildren<QLabel*>()) {
            if (each->text() == QStringLiteral("Conversation controls")) {
                return box(*m_controls, each);
            }
        }
        return {};
    }
    [[nodiscard]] QPoint chooseFiles() const
    {
        // The controls here reach no app server: the notice that says so takes no room in the app's.
        m_controls->noticeLabel()->hide();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        return in(*m_controls, button(QStringLiteral("Choose files…")));
    }
    [[nodiscard]] QSize controlsSize() const { return m_controls->size(); }

    // Herdr's `agents` idle Claude Code panes, as the desktop's app lists them.
    static QList<HerdrAgent> claudePanes(int agents)
    {
        QList<HerdrAgent> list;
        for (int i = 1; i <= agents; ++i) {
            list << panelAgent(QStringLiteral("p%1").arg(i), QStringLiteral("Agent %1").arg(i), QStringLiteral("idle"),
                               QStringLiteral("/home/user/project"));
        }
        return list;
    }

private:
    QPoint centre(const QWidget* part) const { return part->mapTo(&m_panel, part->rect().center()); }
    static QPoint in(const QWidget& window, const QWidget* part)
    {
        return part ? part->mapTo(&window, part->rect().center()) : QPoint();
    }
    static QRect box(const QWidget& window, const QWidget* part)
    {
        return part ? QRect(part->mapTo(&window, QPoint()), part->size()) : QRect();
    }
    [[nodiscard]] QWidget* button(const QString& text) const
    {
        for (auto* each : m_controls->findChildren<QAbstractButton*>()) {
            if (each->text() == text) {
                return each;
            }
        }
        return nullptr;
    }

    QSize m_size;
    PanelWorld m_world;
    AgentSelectorPanel m_panel;
    HerdrOutputView m_conversation;
    std::unique_ptr<CodexDailyControls> m_controls;
};

// Where the parts of the settings window stand in it: the same view, laid out here at the window's size.
class SettingsLayout {
public:
    SettingsLayout() : m_view(SettingsPane::about, services(), [] {})
    {
        m_view.resize(int(SettingsTheme::window.width), int(SettingsTheme::window.height));
        m_view.show();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }

    // The About pane's row in the sidebar, and its "Check for Updates…", from the window's corner.
    [[nodiscard]] QPoint aboutRow() const
    {
        auto* sidebar = qobject_cast<QListWidget*>(m_view.sidebar());
        if (!sidebar) {
            return {};
        }
        const QPoint row = sidebar->visualItemRect(sidebar->item(int(SettingsPane::about))).center();
        return sidebar->viewport()->mapTo(&m_view, row);
    }
    [[nodiscard]] QPoint checkForUpdates() const
    {
        const auto* about = qobject_cast<AboutSettings*>(m_view.pane());
        const QWidget* button = about ? about->checkForUpdates() : nullptr;
        return button ? button->mapTo(&m_view, button->rect().center()) : QPoint();
    }

private:
    // As the app's, in a build that checks for updates.
    static const SettingsServices& services()
    {
        static const SettingsServices live = [] {
            SettingsServices made = SettingsServices::live();
            made.updatesConfigured = [] { return true; };
            return made;
        }();
        return live;
    }

    SettingsView m_view;
};

// The agents panel, opened by the pointer resting on the rail's agent lights (the panel opens on hover by
// default), once it lists every agent: the size it is laid out at here.
Window openPanel(Desktop& desktop, Window rail, const PanelLayout& layout)
{
    const QRect railRect = desktop.rect(rail);
    const auto listed = [&](const QRect& frame) {
        return frame.right() + 1 + 4 == railRect.left() && frame.size() == layout.size();
    };
    desktop.moveTo(QPoint(railRect.center().x(), railRect.top() + 20));
    Window panel = 0;
    EXPECT_TRUE(desktop.waitFor([&] { return (panel = desktop.appWindow(panelWidth, listed)) != 0; }))
        << "the panel opened on hover, listing every agent\n" << desktop.describe();
    return panel;
}

// An agent's conversation window beside the panel: the pointer resting on the agent's row shows it as a
// preview, which says the row under the pointer is live, and a click there opens it for real, with the keyboard.
Window openConversation(Desktop& desktop, Window panel, const PanelLayout& layout, bool previews)
{
    const QRect panelRect = desktop.rect(panel);
    const QPoint row = panelRect.topLeft() + layout.firstRow();
    const auto besideThePanel = [&](const QRect& frame) { return frame.right() + 1 == panelRect.left(); };
    desktop.moveTo(row);
    Window conversation = 0;
    if (previews) {
        EXPECT_TRUE(desktop.waitFor([&] { return (conversation = desktop.appWindow(conversationWidth, besideThePanel)) != 0; }))
            << "the row showed its conversation\n" << desktop.describe();
    } else {
        // No preview says the row under the pointer is live: the pointer moves over it, and the app has answered
        // the window manager's pings, so it has read that move, before the click.
        desktop.moveTo(row + QPoint(4, 0));
        EXPECT_TRUE(desktop.settle(panel));
    }
    desktop.click(row);
    EXPECT_TRUE(desktop.waitFor([&] { return (conversation = desktop.appWindow(conversationWidth, besideThePanel)) != 0; }))
        << "the row opened its conversation\n" << desktop.describe();
    EXPECT_TRUE(desktop.waitFor([&] { return conversation && desktop.activeWindow() == conversation; }))
        << "the conversation window took the keyboard\n" << desktop.describe();
    return conversation;
}

// The launched app with a conversation window open, the panel and the rail beside it.
struct OpenConversation {
    Window notch = 0;
    Window rail = 0;
    Window panel = 0;
    Window conversation = 0;
};

OpenConversation openConversationFromTheEdge(Desktop& desktop, const PanelLayout& layout, bool previews = true)
{
    OpenConversation open;
    open.notch = notchOf(desktop);
    open.rail = open.notch ? revealRail(desktop, desktop.rect(open.notch).center()) : 0;
    open.panel = open.rail ? openPanel(desktop, open.rail, layout) : 0;
    open.conversation = open.panel ? openConversation(desktop, open.panel, layout, previews) : 0;
    return open;
}

} // namespace

class EachWindowManager : public ::testing::TestWithParam<WindowManager> {};

INSTANTIATE_TEST_SUITE_P(Desktop, EachWindowManager, ::testing::ValuesIn(everyWindowManager),
                         [](const ::testing::TestParamInfo<WindowManager>& info) { return nameOf(info.param); });

// With another application's window active, the notch stands at the screen's edge above it (also once it is
// raised later, above a window mapped later, and under Mutter above a full-screen one), the pointer at the
// screen's last column brings the rail out, a click on the rail opens the panel with the keyboard, and the
// panel, the conversation window and New Session each take the keyboard on a click; no edge window is in the
// task bar or demands attention. KWin hid every edge window once another application was active (utility
// windows transient for the app's hidden leader) and marked the panel opened by hover as demanding attention,
// xfwm4 moved the notch 2 pixels into the screen where the pointer at the edge never met it, Mutter and xfwm4
// stacked a window mapped later over the unmanaged notch, and Mutter gave the panel no keyboard on a click.
TEST_P(EachWindowManager, EdgeWindowsStandAndTakeTheKeyboardWithAnotherApplicationActive)
{
    Desktop desktop({.windowManager = GetParam()});
    SKIP_WITHOUT_DESKTOP(desktop);
    const PanelLayout layout(agents);
    const QString drafts = qEnvironmentVariable("XDG_DATA_HOME") + "/Skelbrune/Drafts.jsonl";
    QFile::remove(drafts);
    // One other application's window is there before the app starts; after it, that one is raised, another is
    // mapped over the notch's place, and the first is raised again, each with the keyboard.
    const Window other = desktop.openOtherApplication(QRect(200, 200, 640, 400));
    ASSERT_TRUE(desktop.launch(agents));
    const Window notch = notchOf(desktop);
    ASSERT_NE(notch, 0u);
    const auto notchAbove = [&](Window window) {
        return desktop.appWindows().contains(notch) && desktop.above(notch, window);
    };
    desktop.activate(other);
    ASSERT_EQ(desktop.activeWindow(), other) << desktop.describe();
    EXPECT_TRUE(desktop.waitFor([&] { return notchAbove(other); })) << "above a window raised later\n" << desktop.describe();
    const Window later = desktop.openOtherApplication(QRect(1300, 300, 620, 500));
    ASSERT_EQ(desktop.activeWindow(), later) << desktop.describe();
    EXPECT_TRUE(desktop.waitFor([&] { return notchAbove(later); })) << "above a window mapped later\n" << desktop.describe();
    desktop.activate(other);
    ASSERT_EQ(desktop.activeWindow(), other) << desktop.describe();
    EXPECT_TRUE(desktop.waitFor([&] { return notchAbove(other) && notchAbove(later); }))
        << "above a window raised again\n" << desktop.describe();
    if (GetParam() == WindowManager::mutter) {
        desktop.setFullScreen(other, true);
        ASSERT_TRUE(desktop.waitFor([&] { return desktop.states(other).contains(QStringLiteral("FULLSCREEN")); }))
            << desktop.describe();
        EXPECT_TRUE(desktop.waitFor([&] { return notchAbove(other); })) << "above a full-screen window\n" << desktop.describe();
        desktop.setFullScreen(other, false);
        ASSERT_TRUE(desktop.waitFor([&] { return !desktop.states(other).contains(QStringLiteral("FULLSCREEN")); }));
    }
    expectNoEdgeWindowInTheTaskBar(desktop, "at rest");

    // The pointer pushed against the edge, in the notch's row, and a click on the rail's agent lights: at once,
    // and once the panel has opened on hover; each time closed after by a click on the other application.
    const QRect primary = desktop.monitors().first();
    const QPoint edge(primary.right(), desktop.rect(notch).center().y());
    Window rail = 0;
    Window panel = 0;
    for (const bool afterHover : {false, true}) {
        SCOPED_TRACE(afterHover ? "the rail clicked once the panel opened on hover" : "the rail clicked at once");
        desktop.moveTo(edge);
        rail = railOut(desktop);
        ASSERT_NE(rail, 0u);
        const QPoint lights(desktop.rect(rail).center().x(), desktop.rect(rail).top() + 20);
        if (afterHover) {
            ASSERT_NE(openPanel(desktop, rail, layout), 0u);
            ASSERT_EQ(desktop.activeWindow(), other) << desktop.describe();
        }
        desktop.click(lights);
        EXPECT_TRUE(desktop.waitFor([&] {
            panel = desktop.activeWindow();
            return desktop.appWindows().contains(panel) && desktop.rect(panel).width() == panelWidth
                && desktop.inputFocus() == panel;
        })) << "a click on the rail gave the panel the keyboard\n" << desktop.describe();
        // Gone whole before the next reveal: the rail leaving still stands a moment, passing clicks through.
        desktop.click(QPoint(400, 300));
        ASSERT_TRUE(desktop.waitFor([&] {
            const QList<Window> shown = desktop.appWindows();
            return desktop.activeWindow() == other && !shown.contains(panel) && !shown.contains(rail);
        })) << desktop.describe();
    }

    // Opened again by the pointer resting on the rail.
    desktop.moveTo(edge);
    ASSERT_EQ(railOut(desktop), rail);
    panel = openPanel(desktop, rail, layout);
    ASSERT_NE(panel, 0u);
    EXPECT_EQ(desktop.activeWindow(), other) << "the panel opened by hover leaves the keyboard where it was";
    expectNoEdgeWindowInTheTaskBar(desktop, "with the panel open");
    // A click into the panel, beside its content, keeps it open, now with the keyboard.
    desktop.click(desktop.rect(panel).topLeft() + QPoint(desktop.rect(panel).width() / 2, 4));
    EXPECT_TRUE(desktop.waitFor([&] { return desktop.activeWindow() == panel && desktop.inputFocus() == panel; }))
        << "the panel took the keyboard\n" << desktop.describe();

    const Window conversation = openConversation(desktop, panel, layout, true);
    ASSERT_NE(conversation, 0u);
    EXPECT_EQ(desktop.workspaceOf(conversation), allWorkspaces);
    EXPECT_TRUE(desktop.waitFor([&] { return desktop.inputFocus() == conversation; })) << desktop.describe();
    desktop.type(QStringLiteral("typed at once"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return TestEnvironment::readFile(drafts).contains("typed at once"); }, 60'000))
        << "typing landed in the message\n" << TestEnvironment::readFile(drafts).toStdString();
    expectNoEdgeWindowInTheTaskBar(desktop, "with the conversation open");

    const QRect panelRect = desktop.rect(panel);
    desktop.click(panelRect.topLeft() + layout.newSession());
    Window form = 0;
    ASSERT_TRUE(desktop.waitFor([&] {
        for (const Window window : desktop.appWindows()) {
            if (desktop.transientFor(window) == panel) {
                form = window;
            }
        }
        return form != 0 && desktop.activeWindow() == form;
    })) << "New Session opened with the keyboard\n" << desktop.describe();
    EXPECT_TRUE(desktop.settle(form));
    desktop.click(desktop.rect(form).center());
    EXPECT_TRUE(desktop.waitFor([&] { return desktop.activeWindow() == form && desktop.inputFocus() == form; }))
        << "New Session kept the keyboard on a click\n" << desktop.describe();
    // On every workspace, as its host is: Mutter took both off them as it activated the form.
    EXPECT_TRUE(desktop.waitFor([&] {
        return desktop.workspaceOf(form) == allWorkspaces && desktop.workspaceOf(panel) == allWorkspaces;
    })) << desktop.describe();
    expectNoEdgeWindowInTheTaskBar(desktop, "with New Session open");
}

// A click on a window the app shows without the keyboard, made before the app has read that the window manager
// mapped it (a busy app reads late), gives it the keyboard once the app reads on, as a click gives it otherwise.
// The window manager saw a window that takes no keyboard and gave it none, and KWin, counting it as given the
// keyboard already, ignored the app's asking.
TEST_P(EachWindowManager, AClickBeforeTheAppReadsTheMapGivesTheWindowTheKeyboard)
{
    Desktop desktop({.windowManager = GetParam()});
    SKIP_WITHOUT_DESKTOP(desktop);
    const Window other = desktop.openOtherApplication(QRect(1000, 100, 640, 400));
    desktop.activate(other);
    ASSERT_EQ(desktop.activeWindow(), other) << desktop.describe();
    ASSERT_TRUE(desktop.noteUserInput(other));

    QProcess probe;
    probe.setProcessEnvironment(TestEnvironment::onDisplay(desktop.display()));
    probe.start(TestEnvironment::fake(QStringLiteral("focus-probe")));
    ASSERT_TRUE(probe.waitForStarted());
    QString line;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        if (probe.canReadLine()) {
            line = QString::fromUtf8(probe.readLine()).trimmed();
        }
        return !line.isEmpty() || probe.state() == QProcess::NotRunning;
    }, 60'000));
    ASSERT_TRUE(line.startsWith(QStringLiteral("shown "))) << line.toStdString()
                                                          << probe.readAllStandardError().toStdString();
    const auto shown = Window(line.section(QLatin1Char(' '), 1).toULongLong());
    ASSERT_TRUE(desktop.waitFor([&] { return desktop.viewable(shown); })) << desktop.describe();
    ASSERT_FALSE(desktop.takesFocus(shown)) << "the probe has read nothing yet";

    desktop.click(desktop.rect(shown).center());
    ASSERT_TRUE(desktop.syncWithWindowManager(other));
    probe.write("read on\n");
    ASSERT_TRUE(probe.waitForBytesWritten(60'000));
    EXPECT_TRUE(desktop.waitFor([&] { return desktop.activeWindow() == shown && desktop.inputFocus() == shown; }))
        << "the window clicked has the keyboard\n" << desktop.describe();
    probe.closeWriteChannel();
    EXPECT_TRUE(probe.waitForFinished(60'000));
}

// Settings is a window of the task bar and Alt-Tab, transient for nothing; it opens in front of the conversation
// window, keeps in front on a click on its title bar, and goes behind the conversation window the user clicks.
// As a dialog transient for the conversation window, Metacity left it out of the task bar, xfwm4 kept it above
// every other application, and every window manager kept it over the conversation window once clicked.
TEST_P(EachWindowManager, SettingsIsInTheTaskBarAndGoesBehindAClickedWindow)
{
    Desktop desktop({.windowManager = GetParam()});
    SKIP_WITHOUT_DESKTOP(desktop);
    const PanelLayout layout(agents);
    ASSERT_TRUE(desktop.launch(agents));
    const OpenConversation open = openConversationFromTheEdge(desktop, layout);
    ASSERT_NE(open.conversation, 0u);

    desktop.tap(keyComma, true);
    Window settings = 0;
    ASSERT_TRUE(desktop.waitFor([&] {
        for (const Window window : desktop.appWindows()) {
            if (desktop.name(window) == QStringLiteral("Skelbrune Settings")) {
                settings = window;
            }
        }
        return settings && desktop.activeWindow() == settings;
    })) << "Settings opened and took the keyboard\n" << desktop.describe();
    EXPECT_EQ(desktop.transientFor(settings), 0u);
    EXPECT_TRUE(desktop.waitFor([&] { return desktop.clientList().contains(settings); }));
    const QStringList states = desktop.states(settings);
    EXPECT_FALSE(states.contains(QStringLiteral("SKIP_TASKBAR")) || states.contains(QStringLiteral("SKIP_PAGER")))
        << states.join(' ').toStdString();
    EXPECT_TRUE(desktop.waitFor([&] { return desktop.above(settings, open.conversation); })) << desktop.describe();

    // A click on its title bar: still in front, and the keyboard's.
    const QRect frame = desktop.rect(settings);
    const int titleBar = desktop.frameExtents(settings).top();
    if (titleBar > 0) {
        const int grabsEnded = desktop.pointerGrabsEnded();
        desktop.click(QPoint(frame.left() + frame.width() / 3, frame.top() - titleBar / 2));
        EXPECT_TRUE(desktop.waitFor([&] { return desktop.activeWindow() == settings; }));
        EXPECT_TRUE(desktop.above(settings, open.conversation)) << desktop.describe();
        // xfwm4 holds the pointer for its double-click time after a click on a title bar, and takes a click
        // meanwhile for the second of a double click: the next click, a user's later one, waits until it lets go.
        if (GetParam() == WindowManager::xfwm4) {
            ASSERT_TRUE(desktop.waitFor([&] { return desktop.pointerGrabsEnded() > grabsEnded; }))
                << "xfwm4 let go of the pointer\n" << desktop.describe();
        }
    }

    // A click into the conversation window where Settings does not cover it: the window comes before it, whole.
    const QRect conversation = desktop.rect(open.conversation);
    const QRect covered = desktop.rect(settings);
    QPoint into(conversation.left() + 40, conversation.center().y());
    if (covered.contains(into)) {
        into = QPoint(conversation.right() - 40, conversation.bottom() - 40);
    }
    ASSERT_FALSE(covered.contains(into)) << describe(covered) << " covers the conversation window";
    desktop.click(into);
    EXPECT_TRUE(desktop.waitFor([&] {
        return desktop.activeWindow() == open.conversation && desktop.above(open.conversation, settings);
    })) << "the clicked conversation window stood in front\n" << desktop.describe();
    EXPECT_TRUE(desktop.appWindows().contains(settings)) << "Settings stayed open behind it";
}

// The window managers of the desktops users run, Metacity too, which left the rail over a locked screen.
const WindowManager everyWindowManagerAndMetacity[] = {WindowManager::openbox, WindowManager::kwin, WindowManager::mutter,
                                                       WindowManager::metacity, WindowManager::xfwm4};

class UnderALocker : public ::testing::TestWithParam<WindowManager> {};

INSTANTIATE_TEST_SUITE_P(Desktop, UnderALocker, ::testing::ValuesIn(everyWindowManagerAndMetacity),
                         [](const ::testing::TestParamInfo<WindowManager>& info) { return nameOf(info.param); });

// With the screen locked by xsecurelock, no window of the app stands over the locker, in the stacking order or
// in the pixels at the screen's edge, whatever brings the edge's windows to the front: another application's
// window mapped and raised, the pointer leaving the rail that was out as the screen locked (the notch comes
// back) and pushed against the edge again, and the double tap of Control (the agents panel). Unlocked, the
// pointer at the edge brings the rail out on top. Each showing raised the notch and the rail to the very top of
// the stack, over every other program's window: under Metacity the rail came out over the lock screen, with its
// agent lights and More pill, and the notch stayed there.
TEST_P(UnderALocker, NoWindowOfTheAppStandsOverTheLockedScreen)
{
    Desktop desktop({.windowManager = GetParam()});
    SKIP_WITHOUT_DESKTOP(desktop);
    if (!Desktop::lockerMissing().isEmpty()) {
        GTEST_SKIP() << Desktop::lockerMissing().toStdString();
    }
    ASSERT_TRUE(desktop.launch(agents, {}, {{QStringLiteral("settings.doubleOptionOpens=true")}, {}}));
    const Window notch = notchOf(desktop);
    ASSERT_NE(notch, 0u);
    // Another application is active, away from the edge, as the user locks the screen with the pointer resting
    // at the edge and the rail out.
    (void)desktop.openOtherApplication(QRect(100, 100, 640, 400));
    const QRect primary = desktop.monitors().first();
    const QPoint edge(primary.right(), desktop.rect(notch).center().y());
    const Window rail = revealRail(desktop, edge);
    ASSERT_NE(rail, 0u);
    // The screen's right edge where the notch and the rail stand, clear of the panel.
    const QRect strip(primary.right() + 1 - desktop.px(railWidth + 4), primary.top() + primary.height() / 4,
                      desktop.px(railWidth + 4), primary.height() / 2);

    const QString failure = desktop.lockScreen();
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    // Every pixel of the strip as the lock screen's own, read far from the edge with it: a compositing window
    // manager may paint the locker a while after it maps.
    const auto stripShowsTheLockScreen = [&] {
        const QByteArray lockScreen = desktop.picture(QRect(primary.topLeft() + QPoint(10, 10), QSize(1, 1)));
        const QByteArray shown = desktop.picture(strip);
        if (lockScreen.size() < 3) {
            return false;
        }
        for (qsizetype i = 0; i + 3 < shown.size(); i += 4) {
            if (shown.mid(i, 3) != lockScreen.left(3)) {
                return false;
            }
        }
        return !shown.isEmpty();
    };
    // Once the app has handled what the path brought it.
    const auto nothingOverTheLocker = [&](const char* path) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(desktop.settle(notch));
        const Window locker = desktop.lockerTop();
        ASSERT_NE(locker, 0u) << desktop.describe();
        for (const Window window : desktop.appWindows()) {
            EXPECT_FALSE(desktop.above(window, locker)) << std::hex << window << " stands over the locker's " << locker
                                                        << "\n" << desktop.describe();
        }
        EXPECT_TRUE(desktop.waitForScreen(stripShowsTheLockScreen)) << "the edge shows the lock screen";
    };
    nothingOverTheLocker("the rail out as the screen locked");

    (void)desktop.openOtherApplication(QRect(100, 600, 640, 400));
    nothingOverTheLocker("another application's window mapped and raised");

    desktop.moveTo(primary.center());
    ASSERT_TRUE(desktop.waitFor([&] {
        const QList<Window> shown = desktop.appWindows();
        return !shown.contains(rail) && shown.contains(notch);
    })) << "the notch came back\n" << desktop.describe();
    nothingOverTheLocker("the pointer gone from the edge");
    desktop.moveTo(edge);
    nothingOverTheLocker("the pointer at the edge again");

    constexpr std::uint32_t controlKey = 0xffe4;  // Control_R
    desktop.tap(controlKey);
    desktop.tap(controlKey);
    ASSERT_TRUE(desktop.waitFor([&] { return desktop.appWindow(panelWidth, [](const QRect&) { return true; }) != 0; }))
        << "the double tap opened the panel\n" << desktop.describe();
    nothingOverTheLocker("the double tap of Control");

    ASSERT_TRUE(desktop.unlockScreen()) << desktop.describe();
    desktop.moveTo(primary.center());
    desktop.moveTo(edge);
    EXPECT_EQ(railOut(desktop), rail) << "the edge works again once unlocked";
}

// Settings and the update window, open over another application's window, keep above it only while one of them is
// active, also after a switch of workspace and back. Mutter marks a window on a workspace the user leaves as
// iconic, and as the user comes back Qt shows it anew, which the app took for its own opening, in front: above
// every window until it closed. Metacity also unmaps it there, and the app took "above" off it by editing its own
// property, which no window manager reads of a window it manages.
TEST(Desktop, SettingsAndTheUpdateWindowKeepAboveOnlyWhileActiveAfterAWorkspaceSwitch)
{
    Desktop desktop({.windowManager = WindowManager::mutter, .workspaces = 2});
    SKIP_WITHOUT_DESKTOP(desktop);
    const PanelLayout layout(agents);
    const SettingsLayout settingsLayout;
    // A build that checks for updates, with a feed nothing answers: the check ends at once, in a window.
    const Desktop::AppSettings updates{{},
                                       {{QStringLiteral("SKELBRUNE_UPDATE_KEY"), QStringLiteral("desktop-test")},
                                        {QStringLiteral("SKELBRUNE_UPDATE_FEED"), QStringLiteral("http://127.0.0.1:9/appcast.xml")}}};
    const Window other = desktop.openOtherApplication(QRect(300, 200, 700, 700));
    ASSERT_TRUE(desktop.launch(agents, {}, updates));
    const OpenConversation open = openConversationFromTheEdge(desktop, layout);
    ASSERT_NE(open.conversation, 0u);
    const auto opened = [&](const QString& name) {
        Window found = 0;
        EXPECT_TRUE(desktop.waitFor([&] {
            found = desktop.activeWindow();
            return desktop.appWindows().contains(found) && desktop.name(found) == name
                && desktop.states(found).contains(QStringLiteral("ABOVE"));
        })) << name.toStdString() << " opened above, with the keyboard\n" << desktop.describe();
        return found;
    };

    // Settings, and from its About pane "Check for Updates…".
    desktop.tap(keyComma, true);
    const Window settings = opened(QStringLiteral("Skelbrune Settings"));
    ASSERT_NE(settings, 0u);
    EXPECT_TRUE(desktop.settle(settings));
    const QPoint corner = desktop.rect(settings).topLeft();
    desktop.click(corner + settingsLayout.aboutRow());
    EXPECT_TRUE(desktop.settle(settings));
    desktop.click(corner + settingsLayout.checkForUpdates());
    const Window update = opened(QStringLiteral("Software Update"));
    ASSERT_NE(update, 0u);
    const auto shown = [&](Window window) { return !desktop.iconic(window) && desktop.appWindows().contains(window); };

    // To the second workspace, where the window manager hides both, and back, where it shows them again.
    desktop.showWorkspace(1);
    ASSERT_TRUE(desktop.waitFor([&] { return desktop.currentWorkspace() == 1u && desktop.iconic(settings) && desktop.iconic(update); }))
        << desktop.describe();
    desktop.showWorkspace(0);
    ASSERT_TRUE(desktop.waitFor([&] { return desktop.currentWorkspace() == 0u && shown(settings) && shown(update); }))
        << desktop.describe();
    // The other application made the active one, as from the task bar: neither keeps above it.
    desktop.activate(other);
    EXPECT_TRUE(desktop.waitFor([&] {
        return desktop.activeWindow() == other && !desktop.states(settings).contains(QStringLiteral("ABOVE"))
            && !desktop.states(update).contains(QStringLiteral("ABOVE"));
    })) << desktop.describe();
}

// A state asked for while the window manager keeps the window hidden and unmapped (openbox's minimised window,
// Metacity's on another workspace) is the window manager's as it shows the window again. The app wrote it into the
// window's own property there, which no window manager reads of a window it manages.
TEST(Desktop, AStateAskedForWhileTheWindowIsHiddenHoldsOnceItShows)
{
    Desktop desktop({});
    SKIP_WITHOUT_DESKTOP(desktop);
    const Window window = desktop.openOtherApplication(QRect(200, 200, 400, 300));
    desktop.setIconic(window, true);
    ASSERT_TRUE(desktop.waitFor([&] { return desktop.iconic(window) && !desktop.viewable(window); })) << desktop.describe();
    platform::writeStates(desktop.connection(), window, platform::WindowState::above, platform::StateChange::add);
    desktop.setIconic(window, false);
    EXPECT_TRUE(desktop.waitFor([&] { return desktop.viewable(window) && desktop.states(window).contains(QStringLiteral("ABOVE")); }))
        << desktop.describe();
}

// As the conversation window closes, by Escape or by its close button, the keyboard it had goes to the panel,
// wherever the pointer rests, and the panel stays: Down and Return there open an agent at once. The keyboard went
// to another application's window or to the window manager's own (openbox), and an Escape with the pointer
// resting on another application's window hid the panel, as a click there does.
TEST_P(EachWindowManager, TheKeyboardGoesToThePanelAsTheConversationWindowCloses)
{
    Desktop desktop({.windowManager = GetParam()});
    SKIP_WITHOUT_DESKTOP(desktop);
    const PanelLayout layout(agents);
    (void)desktop.openOtherApplication(QRect(200, 200, 640, 400));
    const QPoint onTheOther(400, 400);
    ASSERT_TRUE(desktop.launch(agents));
    const OpenConversation open = openConversationFromTheEdge(desktop, layout);
    ASSERT_NE(open.conversation, 0u);
    const struct {
        const char* name;
        bool escape;
        bool pointerOnTheWindow;
    } closings[] = {
        {"Escape, the pointer on the window", true, true},
        {"Escape, the pointer on another application's window", true, false},
        {"the close button", false, true},
        {"the close button, the pointer gone on to another application's window", false, false},
    };
    // Down and Up in turn, each a move to the other agent.
    std::uint32_t move = keyDown;
    for (const auto& closing : closings) {
        SCOPED_TRACE(closing.name);
        ASSERT_TRUE(desktop.waitFor([&] {
            return desktop.activeWindow() == open.conversation && desktop.inputFocus() == open.conversation;
        })) << desktop.describe();
        // Laid out and drawn, as the user sees it before reaching for its close button.
        EXPECT_TRUE(desktop.settle(open.conversation));
        const QRect window = desktop.rect(open.conversation);
        if (closing.escape) {
            desktop.moveTo(closing.pointerOnTheWindow ? window.center() : onTheOther);
            desktop.tap(keyEscape);
        } else {
            desktop.click(window.topLeft() + layout.closeConversation());
        }
        ASSERT_TRUE(desktop.waitFor([&] { return !desktop.appWindows().contains(open.conversation); }))
            << desktop.describe();
        if (!closing.escape && !closing.pointerOnTheWindow) {
            // A hand leaves the button once the window went: one that left within the click's millisecond
            // lost the click under openbox.
            desktop.moveTo(onTheOther);
        }
        EXPECT_TRUE(desktop.waitFor([&] { return desktop.inputFocus() == open.panel; }))
            << "the panel had the keyboard\n" << desktop.describe();
        ASSERT_TRUE(desktop.appWindows().contains(open.panel)) << desktop.describe();
        desktop.tap(move);
        desktop.tap(keyReturn);
        EXPECT_TRUE(desktop.waitFor([&] {
            return desktop.appWindows().contains(open.conversation) && desktop.activeWindow() == open.conversation;
        })) << "Return in the panel opened the agent the arrow chose\n" << desktop.describe();
        move = move == keyDown ? keyUp : keyDown;
    }
}

// Under KWin, with another application's always-on-top window active where the panel and the conversation window
// open: a click on the rail's lights, at once or once the panel opened on hover, brings the panel in front of it
// with the keyboard, and a real open after a preview brings the conversation window there. KWin answered the
// app's own raise by stacking the panel under the active window, where it took typing unseen. No window of the
// app is in KWin's Alt-Tab (Settings aside): the panel and the conversation window were, kept only out of the
// task bar.
TEST(Desktop, UnderKWinEdgeWindowsComeInFrontOfAnAlwaysOnTopWindowAndStayOutOfAltTab)
{
    Desktop desktop({.windowManager = WindowManager::kwin});
    SKIP_WITHOUT_DESKTOP(desktop);
    const PanelLayout layout(agents);
    const Window other = desktop.openOtherApplication(QRect(880, 120, 904, 720), true);
    ASSERT_TRUE(desktop.waitFor([&] { return desktop.states(other).contains(QStringLiteral("ABOVE")); }))
        << desktop.describe();
    const QPoint onTheOther(1000, 200);
    ASSERT_TRUE(desktop.launch(agents));
    const Window notch = notchOf(desktop);
    ASSERT_NE(notch, 0u);
    const QPoint edge(desktop.monitors().first().right(), desktop.rect(notch).center().y());
    const auto inFront = [&](Window window) {
        return desktop.appWindows().contains(window) && desktop.activeWindow() == window && desktop.above(window, other);
    };

    Window panel = 0;
    for (const bool afterHover : {false, true}) {
        SCOPED_TRACE(afterHover ? "the rail clicked once the panel opened on hover" : "the rail clicked at once");
        desktop.moveTo(edge);
        const Window rail = railOut(desktop);
        ASSERT_NE(rail, 0u);
        if (afterHover) {
            ASSERT_NE(openPanel(desktop, rail, layout), 0u);
            ASSERT_EQ(desktop.activeWindow(), other) << desktop.describe();
        }
        desktop.click(QPoint(desktop.rect(rail).center().x(), desktop.rect(rail).top() + 20));
        EXPECT_TRUE(desktop.waitFor([&] {
            panel = desktop.activeWindow();
            return desktop.rect(panel).width() == panelWidth && inFront(panel);
        })) << "a click on the rail brought the panel in front, with the keyboard\n" << desktop.describe();
        // Closed by a click on the other application, and gone whole before the next reveal.
        desktop.click(onTheOther);
        ASSERT_TRUE(desktop.waitFor([&] {
            const QList<Window> shown = desktop.appWindows();
            return desktop.activeWindow() == other && !shown.contains(panel) && !shown.contains(rail);
        })) << desktop.describe();
    }

    // The panel opened on hover, the other application still active; a row previewed, then clicked.
    desktop.moveTo(edge);
    const Window rail = railOut(desktop);
    ASSERT_NE(rail, 0u);
    panel = openPanel(desktop, rail, layout);
    ASSERT_NE(panel, 0u);
    ASSERT_EQ(desktop.activeWindow(), other) << desktop.describe();
    const Window conversation = openConversation(desktop, panel, layout, true);
    ASSERT_NE(conversation, 0u);
    EXPECT_TRUE(desktop.waitFor([&] { return inFront(conversation); }))
        << "the conversation window opened in front\n" << desktop.describe();

    desktop.click(desktop.rect(panel).topLeft() + layout.newSession());
    Window form = 0;
    ASSERT_TRUE(desktop.waitFor([&] {
        form = desktop.activeWindow();
        return desktop.transientFor(form) == panel;
    })) << "New Session opened with the keyboard\n" << desktop.describe();
    const QList<Window> shown = desktop.appWindows();
    for (const Window window : desktop.clientList()) {
        if (shown.contains(window)) {
            EXPECT_TRUE(desktop.states(window).contains(QStringLiteral("_KDE_NET_WM_STATE_SKIP_SWITCHER")))
                << std::hex << window << " is out of Alt-Tab\n" << desktop.describe();
        }
    }
    EXPECT_TRUE(shown.contains(conversation) && shown.contains(form)) << desktop.describe();
}

// A double tap of either Control key opens the agents panel, with the keyboard, while another application is
// active, and closes it while the panel is the active window. The keys come as the server's own keycodes of the
// left and right Control keys.
TEST(Desktop, ADoubleTapOfEitherControlKeyOpensAndClosesThePanel)
{
    Desktop desktop({});
    SKIP_WITHOUT_DESKTOP(desktop);
    const Window other = desktop.openOtherApplication(QRect(200, 200, 640, 400));
    ASSERT_TRUE(desktop.launch(agents, {}, {{QStringLiteral("settings.doubleOptionOpens=true")}, {}}));
    ASSERT_NE(notchOf(desktop), 0u);
    const struct {
        const char* name;
        std::uint8_t keycode;
    } keys[] = {{"left Control", 37}, {"right Control", 105}};
    for (const auto& key : keys) {
        SCOPED_TRACE(key.name);
        desktop.activate(other);
        ASSERT_EQ(desktop.activeWindow(), other) << desktop.describe();
        desktop.tapKey(key.keycode);
        desktop.tapKey(key.keycode);
        Window panel = 0;
        EXPECT_TRUE(desktop.waitFor([&] {
            panel = desktop.activeWindow();
            return desktop.appWindows().contains(panel) && desktop.rect(panel).width() == panelWidth
                && desktop.inputFocus() == panel;
        })) << "opened with another application active\n" << desktop.describe();
        // Tapped again once the panel has the keyboard, as a hand that saw it come does.
        desktop.tapKey(key.keycode);
        desktop.tapKey(key.keycode);
        EXPECT_TRUE(desktop.waitFor([&] { return panel && !desktop.appWindows().contains(panel); }))
            << "closed with the app active\n" << desktop.describe();
    }
}

// After Settings and after a file chooser opened over the conversation window, the window is still on every
// workspace, and an agent's row clicked on another workspace shows it there. Metacity and Mutter take a window
// off its other workspaces when a window transient for it is activated, and the app put it back only when the
// window had been hidden: the row turned selected and no window showed (Metacity), or the user was taken back
// to the first workspace (Mutter).
TEST(Desktop, TheConversationWindowStaysOnEveryWorkspaceAfterSettingsAndAChooser)
{
    Desktop desktop({.windowManager = WindowManager::mutter, .workspaces = 4});
    SKIP_WITHOUT_DESKTOP(desktop);
    const PanelLayout layout(agents);
    ASSERT_TRUE(desktop.launch(agents));
    const OpenConversation open = openConversationFromTheEdge(desktop, layout);
    ASSERT_NE(open.conversation, 0u);
    const auto onEveryWorkspace = [&] {
        return desktop.workspaceOf(open.conversation) == allWorkspaces
            && desktop.states(open.conversation).contains(QStringLiteral("STICKY"));
    };
    ASSERT_TRUE(desktop.waitFor(onEveryWorkspace)) << desktop.describe();

    // Settings, opened from the conversation window and closed.
    desktop.tap(keyComma, true);
    Window settings = 0;
    ASSERT_TRUE(desktop.waitFor([&] {
        settings = desktop.activeWindow();
        return settings && desktop.name(settings) == QStringLiteral("Skelbrune Settings");
    })) << desktop.describe();
    desktop.closeWindow(settings);
    ASSERT_TRUE(desktop.waitFor([&] { return !desktop.appWindows().contains(settings); })) << desktop.describe();
    EXPECT_TRUE(desktop.settle(open.conversation));
    EXPECT_TRUE(desktop.waitFor(onEveryWorkspace)) << "after Settings\n" << desktop.describe();

    // The paperclip's chooser, cancelled.
    desktop.click(desktop.rect(open.conversation).topLeft() + layout.attach());
    Window chooser = 0;
    ASSERT_TRUE(desktop.waitFor([&] {
        chooser = desktop.activeWindow();
        return chooser != open.conversation && desktop.transientFor(chooser) == open.conversation;
    })) << "the chooser opened over the conversation window\n" << desktop.describe();
    desktop.tap(keyEscape);
    ASSERT_TRUE(desktop.waitFor([&] { return !desktop.appWindows().contains(chooser); })) << desktop.describe();
    EXPECT_TRUE(desktop.settle(open.conversation));
    EXPECT_TRUE(desktop.waitFor(onEveryWorkspace)) << "after the chooser\n" << desktop.describe();

    // On the second workspace the window shows, and the agent's row opens it there.
    desktop.showWorkspace(1);
    ASSERT_TRUE(desktop.waitFor([&] { return desktop.currentWorkspace() == 1u; })) << desktop.describe();
    EXPECT_TRUE(desktop.appWindows().contains(open.conversation)) << desktop.describe();
    // Closed there (Escape), and opened again from the agent's row in the panel, which stayed open.
    desktop.tap(keyEscape);
    ASSERT_TRUE(desktop.waitFor([&] { return !desktop.appWindows().contains(open.conversation); })) << desktop.describe();
    ASSERT_TRUE(desktop.appWindows().contains(open.panel)) << desktop.describe();
    const Window conversation = openConversation(desktop, open.panel, layout, false);
    EXPECT_EQ(conversation, open.conversation);
    EXPECT_EQ(desktop.currentWorkspace(), 1u) << "the user stayed on the second workspace";
}

// The new-session form, opened from the panel's "+" with a conversation window open, stands clear of the rail
// and 8 points inside the screen, and clear of the conversation window where the screen has room for that.
// Centred on the panel, it stood 22 over the window and 18 over the rail; at 1366 by 768, weighing every
// window by its area, it stood over the rail, flush with the screen's top.
TEST(Desktop, NewSessionStandsClearOfTheRailAndWhereItCanOfTheConversationWindow)
{
    const struct {
        QSize screen;
        bool roomBesideTheConversation;
    } screens[] = {{{1920, 1080}, true}, {{1366, 768}, false}};
    for (const auto& each : screens) {
        SCOPED_TRACE(each.screen.width());
        Desktop desktop({each.screen});
        SKIP_WITHOUT_DESKTOP(desktop);
        const PanelLayout layout(agents);
        ASSERT_TRUE(desktop.launch(agents));
        const OpenConversation open = openConversationFromTheEdge(desktop, layout);
        ASSERT_NE(open.conversation, 0u);

        const QRect panel = desktop.rect(open.panel);
        desktop.click(panel.topLeft() + layout.newSession());

        Window form = 0;
        ASSERT_TRUE(desktop.waitFor([&] {
            for (const Window window : desktop.appWindows()) {
                if (desktop.transientFor(window) == open.panel) {
                    form = window;
                }
            }
            return form != 0;
        })) << "the form opened in a window of its own";
        // The window manager lists the form as it maps it; the app places it as it shows it, which the window
        // manager may carry out a moment later.
        const QRect screen = QRect(QPoint(0, 0), each.screen).adjusted(8, 8, -8, -8);
        EXPECT_TRUE(desktop.settle(form));
        (void)desktop.waitFor([&] { return screen.contains(desktop.rect(form)); });
        const QRect shown = desktop.rect(form);
        const QRect rail = desktop.rect(open.rail);
        const QRect conversation = desktop.rect(open.conversation);
        SCOPED_TRACE("form " + describe(shown) + ", rail " + describe(rail) + ", conversation " + describe(conversation));
        EXPECT_FALSE(shown.intersects(rail));
        EXPECT_EQ(shown.intersects(conversation), !each.roomBesideTheConversation);
        EXPECT_TRUE(screen.contains(shown));
    }
}

// Opened once by a fake server's thread, waited on by the test (bounded only against a hang).
class Gate {
public:
    void open()
    {
        std::call_once(m_once, [this] { m_opened.set_value(); });
    }
    [[nodiscard]] bool opened() { return m_future.wait_for(std::chrono::minutes(1)) == std::future_status::ready; }

private:
    std::once_flag m_once;
    std::promise<void> m_opened;
    std::shared_future<void> m_future = m_opened.get_future().share();
};

// A file chosen in a chooser opened from a conversation window: as the chooser closes, the keyboard goes back to
// the window it opened over and to the message field there, so what the user types next lands in the message.
// From a Herdr pane's window the paperclip opens the chooser; from a live Codex conversation's window the
// paperclip, or "Controls…" and its "Files" tab, open the controls in a window of their own, whose "Choose
// files…" opens it, and the message is the one typed with the files there (the conversation's draft too).
// The notch came back while the chooser was open (the pointer had left the edge's windows), and the window
// manager, looking for a window to give the keyboard to as the chooser closed, took the one shown last: the
// notch, a window nobody types in. Neither the notch nor the rail takes the keyboard now.
TEST(Desktop, TypingAfterTheFileChooserClosesLandsInTheMessage)
{
    enum class Opener { paperclip, codexPaperclip, codexControls };
    const struct {
        const char* name;
        Opener opener;
    } paths[] = {
        {"a Herdr pane's paperclip", Opener::paperclip},
        {"a Codex conversation's paperclip, then Choose files", Opener::codexPaperclip},
        {"a Codex conversation's Controls, its Files tab, then Choose files", Opener::codexControls},
    };
    for (const auto& each : paths) {
        SCOPED_TRACE(each.name);
        const bool codex = each.opener != Opener::paperclip;
        Desktop desktop({});
        SKIP_WITHOUT_DESKTOP(desktop);
        // A live Codex conversation is one the Codex app server has loaded; the Herdr session then lists none.
        std::unique_ptr<FakeCodexServer> server;
        // Gates the fake server opens once, on the first time: the queue may be asked for again later.
        const auto queueAsked = std::make_shared<std::atomic<bool>>(false);
        const auto queueLoaded = std::make_shared<Gate>();
        const auto joined = std::make_shared<Gate>();
        QList<HerdrAgent> listed;
        if (codex) {
            HerdrAgent row = AgentRows::live(CodexThreadIds::U1);
            row.title = QStringLiteral("Agent 1");
            row.state = QStringLiteral("idle");
            row.context = QStringLiteral("/home/user/project");
            listed << row;
            server = std::make_unique<FakeCodexServer>(CodexLocalServer::socketPath());
            const QJsonObject thread{{"id", CodexThreadIds::U1}, {"name", "Fix the build"}, {"cwd", "/home/user/project"},
                                     {"canAcceptDirectInput", true}, {"status", QJsonObject{{"type", "idle"}}}};
            server->addThread(thread);
            // The controls open on the queue, whose load disables them until it ends: a user waits out its
            // spinner, the test waits until the app has read its last answer, the newest turn asked for after
            // the queue.
            server->on("thread/queue/list", [queueAsked](FakeCodexServer::Peer& peer, const QJsonObject& message) {
                *queueAsked = true;
                peer.reply(message.value("id"), QJsonObject{{"data", QJsonArray()}, {"nextCursor", QJsonValue::Null}});
            });
            // "Controls…" is enabled once the app has joined the conversation, which it is told of before the
            // joining connection asks for the latest turn.
            const auto joining = std::make_shared<std::atomic<const FakeCodexServer::Peer*>>(nullptr);
            server->on("thread/resume", [joining, thread](FakeCodexServer::Peer& peer, const QJsonObject& message) {
                peer.reply(message.value("id"), QJsonObject{{"thread", thread}});
                *joining = &peer;
            });
            server->on("thread/turns/list", [joining, joined, queueAsked, queueLoaded](FakeCodexServer::Peer& peer,
                                                                                      const QJsonObject& message) {
                peer.reply(message.value("id"), QJsonObject{{"data", QJsonArray()}, {"nextCursor", QJsonValue::Null}});
                if (joining->load() == &peer) {
                    joined->open();
                }
                if (*queueAsked) {
                    peer.waitUntilRead();
                    queueLoaded->open();
                }
            });
        }
        const PanelLayout layout(codex ? listed : PanelLayout::claudePanes(agents));
        const QString file = TestEnvironment::writeFile(TestEnvironment::home() + "/notes.txt", "notes\n");
        // No draft is left from the path before: each starts with an empty message.
        const QString drafts = qEnvironmentVariable("XDG_DATA_HOME") + "/Skelbrune/Drafts.jsonl";
        QFile::remove(drafts);
        ASSERT_TRUE(codex ? desktop.launch(1, CodexThreadIds::U1) : desktop.launch(agents));
        // A live Codex conversation's row shows no preview on hover: its window opens on the click.
        const OpenConversation open = openConversationFromTheEdge(desktop, layout, !codex);
        ASSERT_NE(open.conversation, 0u);
        EXPECT_FALSE(desktop.takesFocus(open.notch));
        EXPECT_FALSE(desktop.takesFocus(open.rail));
        EXPECT_TRUE(desktop.takesFocus(open.conversation));

        // The panel closed by a click elsewhere, the rail out again, and the pointer on to the window, which
        // keeps the rail out.
        const QPoint away(20, 20);
        desktop.click(away);
        ASSERT_TRUE(desktop.waitFor([&] {
            const QList<Window> shown = desktop.appWindows();
            return shown.contains(open.notch) && !shown.contains(open.rail);
        })) << desktop.describe();
        ASSERT_NE(revealRail(desktop, desktop.rect(open.notch).center()), 0u);
        const QPoint corner = desktop.rect(open.conversation).topLeft();
        const QPoint opener = each.opener == Opener::codexControls ? layout.controls() : layout.attach();
        ASSERT_NE(opener, QPoint());
        if (each.opener == Opener::codexControls) {
            ASSERT_TRUE(joined->opened()) << "the app joined the conversation";
            ASSERT_TRUE(desktop.settle(open.conversation)) << "the app answered the window manager's ping";
        }
        desktop.click(corner + opener);
        // The window the chooser opens over: the conversation window, or the controls' own window over it.
        Window over = open.conversation;
        if (codex) {
            ASSERT_TRUE(desktop.waitFor([&] {
                for (const Window window : desktop.appWindows()) {
                    if (desktop.transientFor(window) == open.conversation) {
                        over = window;
                    }
                }
                return over != open.conversation && desktop.activeWindow() == over;
            })) << "the controls opened in a window of their own, with the keyboard\n" << desktop.describe();
            if (each.opener == Opener::codexControls) {
                ASSERT_TRUE(queueLoaded->opened()) << "the app read the queue and the newest turn";
                // The answer is read on a worker thread and handed to the app's loop after: the tabs take a click
                // once the load has ended there, which shows as the tabs drawn enabled, as bright as the title.
                const QPoint controls = desktop.rect(over).topLeft();
                const QRect tab = layout.filesTabBox().translated(controls);
                const QRect title = layout.controlsTitleBox().translated(controls);
                ASSERT_FALSE(tab.isEmpty() || title.isEmpty());
                ASSERT_TRUE(desktop.waitForScreen([&] { return desktop.brightestIn(tab) * 10 >= desktop.brightestIn(title) * 9; }))
                    << "the tabs were drawn enabled: " << desktop.brightestIn(tab) << " against the title's "
                    << desktop.brightestIn(title) << "\n" << desktop.describe();
                desktop.click(controls + layout.filesTab());
            }
            // The Files tab's content takes a click once it is shown, laid out, as it is once drawn: its tab's
            // name in the accent's blue, and "Choose files…" drawn where it stands, as bright as the title.
            const QPoint controls = desktop.rect(over).topLeft();
            const QRect tab = layout.filesTabBox().translated(controls);
            const QRect choose = layout.chooseFilesBox().translated(controls);
            const QRect title = layout.controlsTitleBox().translated(controls);
            ASSERT_FALSE(tab.isEmpty() || choose.isEmpty() || title.isEmpty());
            ASSERT_TRUE(desktop.waitForScreen([&] {
                return desktop.bluestIn(tab) >= 64 && desktop.brightestIn(choose) * 10 >= desktop.brightestIn(title) * 9;
            })) << "the Files tab was drawn: its blue " << desktop.bluestIn(tab) << ", Choose files " << desktop.brightestIn(choose)
                << " against the title's " << desktop.brightestIn(title) << "\n" << desktop.describe();
            desktop.click(controls + layout.chooseFiles());
        }
        Window chooser = 0;
        ASSERT_TRUE(desktop.waitFor([&] {
            chooser = desktop.activeWindow();
            return chooser != over && desktop.transientFor(chooser) == over;
        })) << "the chooser opened over its window with the keyboard\n" << desktop.describe();
        // The pointer leaves: the rail goes in and the notch comes back while the chooser is open.
        desktop.moveTo(away);
        ASSERT_TRUE(desktop.waitFor([&] {
            const QList<Window> shown = desktop.appWindows();
            return shown.contains(open.notch) && !shown.contains(open.rail);
        })) << desktop.describe();

        desktop.type(file);
        desktop.tap(keyReturn);
        ASSERT_TRUE(desktop.waitFor([&] { return !desktop.appWindows().contains(chooser); })) << desktop.describe();
        EXPECT_TRUE(desktop.waitFor([&] { return desktop.activeWindow() == over; }))
            << "the window the chooser opened over had the keyboard again\n" << desktop.describe();

        // What is typed now is the message's draft, which the app keeps on disk.
        desktop.type(QStringLiteral("summarise this file"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return TestEnvironment::readFile(drafts).contains("summarise this file"); }, 60'000))
            << TestEnvironment::readFile(drafts).toStdString();
    }
}

// Two monitors side by side, the primary on the left: the notch stands at the seam and ends on the left-hand
// monitor's last device column, at every scale. A pointer sliding in from either monitor opens the rail, which
// stays on its own monitor. The notch reached a pixel into the right-hand monitor, where the pointer entered it
// and rested off its frame: the rail never came. At 1.5 and 2 it still did, as Qt's screens there stand apart in
// logical pixels and no seam was found.
TEST(Desktop, TheNotchAtAMonitorSeamOpensTheRailFromEitherSide)
{
    for (const double scale : {1.0, 1.5, 2.0}) {
        SCOPED_TRACE(scale);
        Desktop desktop({QSize(3840, 1080), true, scale});
        SKIP_WITHOUT_DESKTOP(desktop);
        ASSERT_TRUE(desktop.launch(1));
        const Window notchWindow = notchOf(desktop);
        ASSERT_NE(notchWindow, 0u);
        const QRect notch = desktop.rect(notchWindow);
        const QRect leftMonitor = desktop.monitors().first();
        EXPECT_EQ(notch.right(), leftMonitor.right()) << describe(notch);
        EXPECT_EQ(notch.width(), desktop.px(EdgeGeometry::notchSize.width())) << describe(notch);

        const int row = notch.center().y();
        const QPoint seam(leftMonitor.right(), row);
        const struct {
            const char* name;
            QPoint from;
        } sides[] = {{"from the right", {leftMonitor.right() + 480, row}}, {"from the left", {leftMonitor.right() - 480, row}}};
        for (const auto& side : sides) {
            SCOPED_TRACE(side.name);
            desktop.slide(side.from, seam);
            const Window rail = railOut(desktop);
            ASSERT_NE(rail, 0u);
            EXPECT_TRUE(leftMonitor.contains(desktop.rect(rail))) << describe(desktop.rect(rail));
            // Away from the edge: the rail goes back, and the notch stands again.
            desktop.moveTo(leftMonitor.center());
            ASSERT_TRUE(desktop.waitFor([&] {
                const QList<Window> shown = desktop.appWindows();
                return !shown.contains(rail) && shown.contains(notchWindow);
            })) << desktop.describe();
        }
    }
}

// Where Xvfb and the window manager are installed but one of them does not start, the desktop tests fail, naming
// it, when the desktop is required (scripts/test and CI require it); they skip, saying why, where it is not, and
// where a program is missing, naming it. A stand-in Xvfb that exits at once gave the same skip as a missing one,
// and CI stayed green.
TEST(Desktop, AServerThatDoesNotStartFailsWhereTheDesktopIsRequired)
{
    const QString standIns = TestEnvironment::home() + "/stand-ins";
    const QString onlyOpenbox = TestEnvironment::home() + "/only-openbox";
    const QString noKWin = TestEnvironment::home() + "/no-kwin";
    const QString failingKWin = TestEnvironment::home() + "/failing-kwin";
    for (const QString& folder : {standIns, onlyOpenbox}) {
        TestEnvironment::writeFile(folder + "/openbox", "#!/bin/sh\nexit 0\n");
    }
    TestEnvironment::writeFile(standIns + "/Xvfb", "#!/bin/sh\necho 'Fatal server error: no screens found' >&2\nexit 1\n");
    TestEnvironment::writeFile(failingKWin + "/kwin_x11", "#!/bin/sh\necho 'kwin_x11: cannot start' >&2\nexit 1\n");
    for (const QString& program :
         {standIns + "/Xvfb", standIns + "/openbox", onlyOpenbox + "/openbox", failingKWin + "/kwin_x11"}) {
        QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner);
    }
    // The real X server beside no KWin, or beside one that exits at once.
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    for (const QString& folder : {noKWin, failingKWin}) {
        QDir().mkpath(folder);
        QFile::link(xvfb, folder + "/Xvfb");
    }
    const QString path = qEnvironmentVariable("PATH");
    const QString underOpenbox = QStringLiteral("Desktop/EachWindowManager.SettingsIsInTheTaskBarAndGoesBehindAClickedWindow/Openbox");
    const QString underKWin = QStringLiteral("Desktop/EachWindowManager.SettingsIsInTheTaskBarAndGoesBehindAClickedWindow/KWin");
    const struct {
        const char* name;
        QString path;
        QString test;
        const char* required;
        bool fails;
        const char* said;
    } cases[] = {
        {"failing, required", standIns + ':' + path, underOpenbox, "1", true, "Xvfb did not start: it exited with status 1"},
        {"failing, not required", standIns + ':' + path, underOpenbox, "0", false, "Xvfb did not start: it exited with status 1"},
        {"missing, required", onlyOpenbox, underOpenbox, "1", false, "Xvfb is not installed"},
        {"window manager missing, required", noKWin, underKWin, "1", false, "kwin_x11 is not installed"},
        {"window manager failing, required", failingKWin, underKWin, "1", true, "kwin_x11 did not start: it exited with status 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (xvfb.isEmpty() && c.test == underKWin) {
            continue;  // these need a real X server
        }
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PATH"), c.path);
        environment.insert(QStringLiteral("SKELBRUNE_DESKTOP_REQUIRED"), QString::fromLatin1(c.required));
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::MergedChannels);
        // This test program, running a desktop test as CI runs it.
        program.start(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(), {"--gtest_filter=" + c.test});
        ASSERT_TRUE(program.waitForFinished(120'000));
        const QString output = QString::fromLocal8Bit(program.readAll());
        EXPECT_EQ(program.exitStatus() == QProcess::NormalExit && program.exitCode() != 0, c.fails) << output.toStdString();
        EXPECT_TRUE(output.contains(QLatin1String(c.said))) << output.toStdString();
        EXPECT_EQ(output.contains(QLatin1String("[  SKIPPED ]")), !c.fails) << output.toStdString();
    }
}
