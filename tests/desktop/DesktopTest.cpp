#include "app/EdgeGeometry.h"
#include "desktop/Desktop.h"
#include "rail/AgentSelectorPanel.h"
#include "rail/HerdrAgentRow.h"
#include "support/PanelWorld.h"

#include <QAbstractButton>

#include <gtest/gtest.h>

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

const int railWidth = int(EdgeGeometry::railSize.width());
const int panelWidth = int(EdgeGeometry::panelSize.width());
const int conversationWidth = int(EdgeGeometry::agentWindowSize.width());
constexpr int agents = 2;

#define SKIP_WITHOUT_DESKTOP(desktop)                                     \
    if (!(desktop).missing().isEmpty()) {                                 \
        GTEST_SKIP() << (desktop).missing().toStdString();                \
    }

// The notch, in its place at the primary monitor's right edge (the window first maps where Qt made it).
Window notchOf(Desktop& desktop)
{
    const QRect primary = desktop.monitors().first();
    const int width = int(EdgeGeometry::notchSize.width());
    const auto atTheEdge = [&](const QRect& frame) { return frame.left() == primary.right() + 1 - width; };
    Window notch = 0;
    EXPECT_TRUE(desktop.waitFor([&] {
        notch = desktop.appWindow(width, atTheEdge);
        if (!notch) {
            notch = desktop.appWindow(width + 1, atTheEdge);  // a pixel past an outer edge
        }
        return notch != 0;
    })) << "the notch stood at the screen's edge\n" << desktop.describe();
    return notch;
}

// The rail, out from the notch the pointer rests on, in its place 4 points in from the edge.
Window revealRail(Desktop& desktop, QPoint onNotch)
{
    const QRect primary = desktop.monitors().first();
    desktop.moveTo(onNotch);
    Window rail = 0;
    EXPECT_TRUE(desktop.waitFor([&] {
        rail = desktop.appWindow(railWidth, [&](const QRect& frame) { return frame.right() + 1 + 4 == primary.right() + 1; });
        return rail != 0;
    })) << "the rail came out of the notch\n" << desktop.describe();
    return rail;
}

// Where the agents panel's parts stand in its window: the same panel, with the same agents, laid out here at
// the size the app shows it at. Made before the app is driven, so that the pointer rests nowhere meanwhile.
class PanelLayout {
public:
    explicit PanelLayout(int agents)
        : m_size(panelWidth, int(EdgeGeometry::panelHeight(PanelTab::agents, agents))),
          m_panel(*m_world.model, [] {}, EdgeGeometry::selectorWidth(panelWidth))
    {
        QList<HerdrAgent> list;
        for (int i = 1; i <= agents; ++i) {
            list << panelAgent(QStringLiteral("p%1").arg(i), QStringLiteral("Agent %1").arg(i), QStringLiteral("idle"),
                               QStringLiteral("/home/user/project"));
        }
        m_world.setAgents(list);
        m_panel.resize(m_size);
        m_panel.show();
    }

    [[nodiscard]] QSize size() const { return m_size; }
    [[nodiscard]] QPoint newSession() const { return centre(m_panel.newSessionButton()); }
    [[nodiscard]] QPoint firstRow() const { return m_panel.rows().isEmpty() ? QPoint() : centre(m_panel.rows().first()); }

private:
    QPoint centre(const QWidget* part) const { return part->mapTo(&m_panel, part->rect().center()); }

    QSize m_size;
    PanelWorld m_world;
    AgentSelectorPanel m_panel;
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
Window openConversation(Desktop& desktop, Window panel, const PanelLayout& layout)
{
    const QRect panelRect = desktop.rect(panel);
    const QPoint row = panelRect.topLeft() + layout.firstRow();
    const auto besideThePanel = [&](const QRect& frame) { return frame.right() + 1 == panelRect.left(); };
    desktop.moveTo(row);
    Window conversation = 0;
    EXPECT_TRUE(desktop.waitFor([&] { return (conversation = desktop.appWindow(conversationWidth, besideThePanel)) != 0; }))
        << "the row showed its conversation\n" << desktop.describe();
    desktop.click(row);
    EXPECT_TRUE(desktop.waitFor([&] { return conversation && desktop.activeWindow() == conversation; }))
        << "the conversation window took the keyboard\n" << desktop.describe();
    return conversation;
}

// The launched app with a conversation window open, the panel and the rail beside it.
struct OpenConversation {
    Window rail = 0;
    Window panel = 0;
    Window conversation = 0;
};

OpenConversation openConversationFromTheEdge(Desktop& desktop, const PanelLayout& layout)
{
    OpenConversation open;
    const Window notch = notchOf(desktop);
    open.rail = notch ? revealRail(desktop, desktop.rect(notch).center()) : 0;
    open.panel = open.rail ? openPanel(desktop, open.rail, layout) : 0;
    open.conversation = open.panel ? openConversation(desktop, open.panel, layout) : 0;
    return open;
}

} // namespace

// Settings opened over the conversation window stands above it in the window manager's stacking, as a window
// transient for it, and a click on its title bar leaves it there with the keyboard. It was a plain window:
// Qt wrote no WM_TRANSIENT_FOR, and the window manager kept it under the app's windows, which keep above.
TEST(Desktop, SettingsStandsInFrontOfTheConversationWindowAndTakesAClick)
{
    Desktop desktop({});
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
    })) << "Settings opened and took the keyboard";
    EXPECT_EQ(desktop.transientFor(settings), open.conversation);
    EXPECT_TRUE(desktop.above(settings, open.conversation));

    // A click on its title bar: still in front, and the keyboard's.
    const QRect frame = desktop.rect(settings);
    const int titleBar = desktop.frameExtents(settings).top();
    ASSERT_GT(titleBar, 0) << "the window manager gave Settings a title bar";
    desktop.click(QPoint(frame.left() + frame.width() / 3, frame.top() - titleBar / 2));
    EXPECT_TRUE(desktop.waitFor([&] { return desktop.activeWindow() == settings; }));
    EXPECT_TRUE(desktop.above(settings, open.conversation));

    // Once the conversation window is gone (Escape closes it), Settings keeps above nothing: the rail,
    // which keeps above the other windows, stands over it again.
    const QRect conversation = desktop.rect(open.conversation);
    desktop.click(QPoint(conversation.right() - 40, conversation.center().y()));
    ASSERT_TRUE(desktop.waitFor([&] { return desktop.activeWindow() == open.conversation; })) << desktop.describe();
    desktop.tap(keyEscape);
    EXPECT_TRUE(desktop.waitFor([&] {
        return !desktop.appWindows().contains(open.conversation) && desktop.above(open.rail, settings);
    })) << desktop.describe();
}

// The new-session form, opened from the panel's "+" with a conversation window open, stands clear of that
// window and of the rail, on the screen. Centred on the panel, it stood 22 over the window and 18 over the rail.
TEST(Desktop, NewSessionStandsClearOfTheConversationWindowAndTheRail)
{
    Desktop desktop({});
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
    const QRect shown = desktop.rect(form);
    EXPECT_FALSE(shown.intersects(desktop.rect(open.conversation))) << describe(shown);
    EXPECT_FALSE(shown.intersects(desktop.rect(open.rail))) << describe(shown);
    EXPECT_TRUE(QRect(0, 0, 1920, 1080).contains(shown)) << describe(shown);
}

// Two monitors side by side, the primary on the left: the notch stands at the seam. A pointer coming from
// the right-hand monitor opens the rail as one from the left does, and the notch and the rail stay on their
// own monitor. The notch reached a pixel into the right-hand monitor, where the pointer entered it and
// rested off its frame: the rail never came.
TEST(Desktop, TheNotchAtAMonitorSeamOpensTheRailFromTheRight)
{
    Desktop desktop({QSize(3840, 1080), true});
    SKIP_WITHOUT_DESKTOP(desktop);
    ASSERT_TRUE(desktop.launch(1));
    const Window notchWindow = notchOf(desktop);
    ASSERT_NE(notchWindow, 0u);
    const QRect notch = desktop.rect(notchWindow);
    const QRect leftMonitor = desktop.monitors().first();
    EXPECT_EQ(notch.right(), leftMonitor.right()) << describe(notch);

    // From the right-hand monitor across the seam, onto the notch.
    desktop.moveTo(QPoint(2400, notch.center().y()));
    desktop.moveTo(QPoint(leftMonitor.right() + 1, notch.center().y()));
    const Window rail = revealRail(desktop, QPoint(notch.center().x(), notch.center().y()));
    ASSERT_NE(rail, 0u);
    EXPECT_TRUE(leftMonitor.contains(desktop.rect(rail))) << describe(desktop.rect(rail));
}
