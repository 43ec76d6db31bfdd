/*
 * Builds a ConversationHeader over a window fixture and checks what it shows for the selected
 * agent: title, status text, dot colour and options menu. A test puts an agent in the hub, selects
 * it, creates the header on the fixture's panel and reads the result. Input runs the other way:
 * menu items are triggered or buttons clicked, and the panel's view state is read afterwards. Hub
 * and panel are the shared state, so changes made there have to show in the header. The gallery
 * tests render to images and judge pixels instead of text.
 */
#include "conversation/ConversationHeader.h"
#include "conversation/ConversationTheme.h"
#include "conversation/WindowSectionKit.h"
#include "platform/FileChooser.h"
#include "support/Gallery.h"
#include "support/HubSources.h"
#include "ui/CircleIconButton.h"
#include "ui/DestructiveMenuStyle.h"

#include <QMenu>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

using namespace WindowSectionKit;

namespace {

// Expected colours come from the theme the header belongs to, so a changed palette value needs no
// edit in these tests.
const auto& look = ConversationTheme::header;

// The menu's items as the user sees them: hidden ones left out, "-" before a disabled one.
QStringList items(const QMenu& menu)
{
    // The menu's own order is kept, so comparing with a list checks the order as well as the
    // texts. A visible separator would add an entry with empty text.
    QStringList shown;
    for (const QAction* action : menu.actions()) {
        if (action->isVisible()) {
            shown << (action->isEnabled() ? QString() : QStringLiteral("-")) + action->text();
        }
    }
    return shown;
}

HerdrAgent paneOf(const QString& provider)
{
    return AgentRows::pane("default", "p1", provider, std::nullopt, QStringLiteral("tp1"));
}

HerdrAgent remoteAgentInApp()
{
    // The last part of this path is what the status text ends with: "/srv/app" is shown as "app".
    HerdrAgent agent = AgentRows::remoteClaude();
    agent.context = "/srv/app";
    return agent;
}

// Lists `agent` where the hub keeps its kind and selects it.
void list(Window& w, const HerdrAgent& agent)
{
    // The first matching kind decides which hub list takes the agent, so an agent that fits none
    // of the three is listed as an ordinary Herdr pane.
    if (agent.isCodexLive()) {
        HubSources::setCodexAgents(w.hub, {agent});
    } else if (agent.isExternal()) {
        HubSources::setExternalAgents(w.hub, {agent});
    } else if (agent.isRemote()) {
        HubSources::setRemoteAgents(w.hub, {agent});
    } else {
        HubSources::setAgents(w.hub, {agent});
    }
    // Selecting comes after listing. A selected agent the hub doesn't list has no mark and gets
    // the fallback title "Agent output".
    w.select(agent);
}

// Answers at once that the user cancelled, and counts what it was asked.
class CancellingChooser final : public platform::FileChooser {
public:
    // The request is taken by value, so the coroutine's frame owns it. Nothing is awaited, and the
    // empty optional is the answer for a cancelled choice.
    QCoro::Task<std::optional<QString>> chooseFile(Request request) override
    {
        asked.append(request.title);
        co_return std::nullopt;
    }
    QStringList asked;
};

} // namespace

TEST(ConversationHeader, WithoutAnAgent)
{
    Window w;
    // The header lives on the stack and is declared after the window, so it is destroyed first and
    // leaves its parent's child list. In the other order the parent would delete an object it
    // didn't allocate.
    ConversationHeader header(*w.panel, {}, &w.host);
    EXPECT_FALSE(header.showsMark());
    EXPECT_EQ(header.title(), "Agent output");
    EXPECT_EQ(header.statusText(), "Offline \u00B7 Local session");
    EXPECT_EQ(header.dot(), look.idle.color());
    // Nothing to rename, no terminal to show and no session to end.
    EXPECT_EQ(items(*header.optionsMenu()), (QStringList{"-Rename in Skelbrune…", "Show background activity",
                                                          "-Link conversation…", "-Show terminal controls", "-End session…"}));
    // Triggering a disabled action must do nothing, so the panel may not enter renaming even when
    // the call bypasses the mouse.
    item(*header.optionsMenu(), "Rename in Skelbrune…")->trigger();
    EXPECT_FALSE(w.panel->state().renaming);
}

TEST(ConversationHeader, ASelectionHerdrDoesNotListWhileConnectingSaysReconnecting)
{
    Connected w;
    ConversationHeader header(*w.panel, {}, &w.host);
    // The agent is selected without going through list(), so there is a selection with nothing
    // behind it. Title, mark and dot are as with no agent; only the status word differs,
    // "Reconnecting" instead of "Offline".
    w.select(AgentRows::pane("default", "gone"));
    EXPECT_FALSE(header.showsMark());
    EXPECT_EQ(header.title(), "Agent output");
    EXPECT_EQ(header.statusText(), "Reconnecting \u00B7 Local session");
    EXPECT_EQ(header.dot(), look.idle.color());
}

// The rows differ in three places. Linking is enabled for the claude and codex panes and the
// outside claude, and disabled for the rest. The terminal item reads "Connect through Herdr…" for
// the outside agent and is hidden for the live one, which leaves five entries instead of six.
// Terminal controls and ending the session are disabled for those last two.
TEST(ConversationHeader, MenuItemsFollowTheAgentsKind)
{
    HerdrAgent outsideClaude = AgentRows::outside(41, "claude");
    const struct {
        const char* kind;
        HerdrAgent agent;
        QStringList items;
    } cases[] = {
        {"herdr claude", paneOf("claude"),
         {"Rename in Skelbrune…", "Show background activity", "Link conversation…", "Open terminal…",
          "Show terminal controls", "End session…"}},
        {"herdr codex", paneOf("codex"),
         {"Rename in Skelbrune…", "Show background activity", "Link conversation…", "Open terminal…",
          "Show terminal controls", "End session…"}},
        {"herdr of another program", paneOf("opencode"),
         {"Rename in Skelbrune…", "Show background activity", "-Link conversation…", "Open terminal…",
          "Show terminal controls", "End session…"}},
        {"program not in the catalogue", paneOf("mystery"),
         {"Rename in Skelbrune…", "Show background activity", "-Link conversation…", "Open terminal…",
          "Show terminal controls", "End session…"}},
        {"saved machine", remoteAgentInApp(),
         {"Rename in Skelbrune…", "Show background activity", "-Link conversation…", "Open terminal…",
          "Show terminal controls", "End session…"}},
        {"outside claude", outsideClaude,
         {"Rename in Skelbrune…", "Show background activity", "Link conversation…", "Connect through Herdr…",
          "-Show terminal controls", "-End session…"}},
        {"live codex", AgentRows::live("thread-1"),
         {"Rename in Skelbrune…", "Show background activity", "-Link conversation…", "-Show terminal controls",
          "-End session…"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // A fresh window for each row keeps the agents and view state of one kind from leaking
        // into the next.
        Window w;
        list(w, c.agent);
        ConversationHeader header(*w.panel, {}, &w.host);
        EXPECT_TRUE(header.showsMark());
        EXPECT_EQ(items(*header.optionsMenu()), c.items);
    }
}

TEST(ConversationHeader, TitleStatusAndDot)
{
    // "thread-1" is the joined conversation here; the last check of this test depends on the live
    // agent having the same id.
    Window w({"thread-1"});
    HubSources::setConnectedMachines(w.hub, {"m1"});
    HerdrAgent blocked = remoteAgentInApp();
    // "blocked" is the state behind "Needs your answer" and the attention colour, which shows here
    // because the agent's machine m1 is connected.
    blocked.state = "blocked";
    list(w, blocked);
    ConversationHeader header(*w.panel, {}, &w.host);
    EXPECT_EQ(header.title(), QString("pane 7"));
    EXPECT_EQ(header.statusText(), QString("Needs your answer \u00B7 Mini \u00B7 app"));
    EXPECT_EQ(header.dot(), look.attention.color());

    // The title stored in Skelbrune wins; the header follows the hub without being asked.
    w.hub.renameAgent(blocked, "Deploy");
    endTurn();
    EXPECT_EQ(header.title(), QString("Deploy"));

    // The agent is still "blocked", yet the dot goes idle: without its machine, the last known
    // state no longer counts.
    HubSources::setConnectedMachines(w.hub, {});
    endTurn();
    EXPECT_EQ(header.dot(), look.idle.color());
    EXPECT_TRUE(header.statusText().startsWith("Offline \u00B7 ")) << header.statusText().toStdString();

    // A live conversation whose controls are joined shows its light though Herdr is down.
    list(w, AgentRows::live("thread-1"));
    EXPECT_EQ(header.dot(), look.working.color());
}

// With Herdr not connected, each kind of agent's dot: an agent in its own terminal follows its own state,
// whether or not Herdr started its process; a Herdr pane follows its connection, a saved machine's agent
// its machine's, a live Codex conversation its joined thread.
TEST(ConversationHeader, TheDotFollowsWhatTheAgentsStateComesFrom)
{
    // The agent comes in by value, so each row gets its own changed copy and `live` stays as it
    // was built.
    const auto inState = [](HerdrAgent agent, const char* state) {
        agent.state = QString::fromLatin1(state);
        return agent;
    };
    HerdrAgent live = AgentRows::live("thread-1");
    const struct {
        const char* kind;
        HerdrAgent agent;
        // The saved machines that are connected for the row. It matters for the machine rows,
        // where the same blocked agent shows idle with an empty set and attention with m1.
        QSet<QString> machines;
        Theme::Rgba dot;
    } cases[] = {
        {"outside working", inState(AgentRows::outside(21, "claude"), "working"), {}, look.working},
        {"outside waiting", inState(AgentRows::outside(21, "claude"), "blocked"), {}, look.attention},
        {"outside codex waiting", inState(AgentRows::outside(22, "codex", QStringLiteral("/tmp/r.jsonl")), "blocked"), {}, look.attention},
        {"outside in a Herdr pane", inState(AgentRows::outside(23, "claude", QStringLiteral("/home/me/.claude/projects/p/0e5b7c1a-2f4d-4c7e-9a51-3b2f6d8e9c10.jsonl"), true), "blocked"), {}, look.attention},
        {"outside idle", AgentRows::outside(24, "claude"), {}, look.idle},
        {"herdr pane waiting", inState(paneOf("claude"), "blocked"), {}, look.idle},
        {"machine waiting, machine down", inState(remoteAgentInApp(), "blocked"), {}, look.idle},
        {"machine waiting, machine up", inState(remoteAgentInApp(), "blocked"), {"m1"}, look.attention},
        {"live conversation joined", inState(live, "working"), {}, look.working},
        {"live conversation not joined", inState(AgentRows::live("thread-2"), "working"), {}, look.idle},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        Window w({"thread-1"});
        HubSources::setConnectedMachines(w.hub, c.machines);
        list(w, c.agent);
        ConversationHeader header(*w.panel, {}, &w.host);
        // The rows only mean something while Herdr is down, so a connected hub ends the whole test
        // here instead of giving misleading colours.
        ASSERT_FALSE(w.hub.connected());
        EXPECT_EQ(header.dot(), c.dot.color()) << header.statusText().toStdString();
    }
}

// Checks the rule by itself, with no window. With neither connection nor thread the dot is idle,
// whatever setup and light say. A joined thread is enough to show the light. When connected,
// pending setup turns an idle or done light into attention; otherwise the light picks the colour,
// and no light means idle.
TEST(ConversationHeader, DotColourRule)
{
    const struct {
        bool connected;
        bool thread;
        bool setup;
        std::optional<AgentLight> light;
        Theme::Rgba dot;
    } cases[] = {
        {false, false, true, AgentLight::working, look.idle},
        {false, true, false, AgentLight::working, look.working},
        {true, false, true, AgentLight::idle, look.attention},
        {true, false, true, AgentLight::done, look.attention},
        {true, false, false, AgentLight::needsYou, look.attention},
        {true, false, false, AgentLight::working, look.working},
        {true, false, false, AgentLight::done, look.done},
        {true, false, false, AgentLight::idle, look.idle},
        {true, false, false, std::nullopt, look.idle},
    };
    for (const auto& c : cases) {
        // In the failure message -1 stands for a row without a light.
        EXPECT_EQ(ConversationHeader::dotColour(c.connected, c.thread, c.setup, c.light), c.dot.color())
            << c.connected << c.thread << c.setup << (c.light ? AgentLights::raw(*c.light) : -1);
    }
}

TEST(ConversationHeader, ItemsAndButtonsChangeTheWindow)
{
    Window w;
    list(w, paneOf("claude"));
    int closes = 0;
    ConversationHeader header(*w.panel, [&] { ++closes; }, &w.host);
    QMenu& menu = *header.optionsMenu();

    // The item's text flips with the raw state, so it is looked up again by its new text after
    // each trigger; the old text would find nothing to act on.
    item(menu, "Show terminal controls")->trigger();
    EXPECT_TRUE(w.panel->state().raw);
    ASSERT_TRUE(item(menu, "Show conversation"));
    item(menu, "Show conversation")->trigger();
    EXPECT_FALSE(w.panel->state().raw);
    EXPECT_TRUE(item(menu, "Show terminal controls"));

    // The test keeps its own share of the chooser, so it can still read what was asked after
    // handing it to the hub.
    auto chooser = std::make_shared<CancellingChooser>();
    w.hub.agentCreation()->setFileChooser(chooser);
    item(menu, "Link conversation…")->trigger();
    // Waiting runs the event loop, so the check holds whether the request is made inside trigger()
    // or a turn later.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !chooser->asked.isEmpty(); }));
    EXPECT_EQ(chooser->asked, QStringList{"Link this agent’s conversation"});

    item(menu, "Show background activity")->trigger();
    EXPECT_TRUE(w.panel->state().showActivity);
    EXPECT_TRUE(item(menu, "Show background activity")->isChecked());
    item(menu, "Open terminal…")->trigger();
    EXPECT_TRUE(w.panel->state().interactiveTerminal);
    // Ending a session only asks for confirmation at this point. The close callback must not run,
    // which the final count of one also proves.
    item(menu, "End session…")->trigger();
    EXPECT_TRUE(w.panel->state().confirmingClose);

    // Renaming starts from the title stored in the hub, so the edited name is "Parser" and not the
    // pane's default title.
    w.hub.renameAgent(paneOf("claude"), "Parser");
    item(menu, "Rename in Skelbrune…")->trigger();
    EXPECT_EQ(w.panel->state().name, "Parser");

    ASSERT_EQ(header.collapseButton()->accessibleName(), "Collapse conversation");
    EXPECT_EQ(header.collapseButton()->symbol(), "minus");
    QTest::mouseClick(header.collapseButton(), Qt::LeftButton);
    EXPECT_TRUE(w.panel->state().compact);
    EXPECT_EQ(header.collapseButton()->accessibleName(), "Expand conversation");
    EXPECT_EQ(header.collapseButton()->symbol(), "arrow.up.left.and.arrow.down.right");
    QTest::mouseClick(header.collapseButton(), Qt::LeftButton);
    // One entry for each click: true when collapsing, false when expanding again. A repeated or
    // missing resize request would change the list.
    EXPECT_EQ(w.resizes, (QList<bool>{true, false}));
    EXPECT_FALSE(w.panel->state().compact);

    QTest::mouseClick(header.closeButton(), Qt::LeftButton);
    EXPECT_EQ(closes, 1);
}

// ---- Gallery ----

TEST(Gallery, ConversationHeaderForEachAgentKind)
{
    HerdrAgent herdr = paneOf("claude");
    herdr.title = "Fix the parser";
    herdr.state = "blocked";
    herdr.context = "/home/me/skelbrune";
    HerdrAgent outside = AgentRows::outside(21, "claude");
    outside.title = "Review the migration";
    outside.state = "working";
    HerdrAgent live = AgentRows::live("thread-1");
    live.title = "Codex conversation";
    HerdrAgent remote = remoteAgentInApp();
    remote.title = "Deploy on the mini";
    const struct {
        const char* name;
        // Empty means no agent is listed or selected, which draws the header's fallback look.
        std::optional<HerdrAgent> agent;
    } kinds[] = {{"herdr", herdr}, {"outside", outside}, {"live-codex", live}, {"remote", remote}, {"none", std::nullopt}};
    QList<QImage> drawn;
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        Window w({"thread-1"});
        HubSources::setConnectedMachines(w.hub, {"m1"});
        if (kind.agent) {
            list(w, *kind.agent);
        }
        ConversationHeader header(*w.panel, {});
        // Fixing the width before adjustSize() leaves only the height to the layout, so the kinds
        // are drawn equally wide.
        header.setFixedWidth(482);
        header.adjustSize();
        const QImage image = Gallery::renderBoth(header, QStringLiteral("conversation-header-%1").arg(kind.name));
        // Guards against a blank picture, which could still differ from the others and pass the
        // comparison below.
        EXPECT_GT(Gallery::brightPixels(image, image.rect()), 0);
        // Each kind of agent reads differently in the header.
        for (const QImage& other : std::as_const(drawn)) {
            EXPECT_NE(image, other);
        }
        // Each picture is compared with those before it, so five kinds give 0+1+2+3+4 = 10
        // comparisons and every pair is covered once.
        drawn << image;
    }
}

TEST(Gallery, ConversationHeaderWithItsMenuOpen)
{
    HerdrAgent herdr = paneOf("claude");
    herdr.title = "Fix the parser";
    HerdrAgent outside = AgentRows::outside(21, "claude");
    outside.title = "Review the parser";
    const struct {
        const char* name;
        HerdrAgent agent;
    } kinds[] = {{"conversation-header-menu", herdr}, {"conversation-header-menu-outside", outside}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        Window w;
        list(w, kind.agent);
        w.panel->update([](ConversationPanel::ViewState& state) { state.showActivity = true; });
        ConversationHeader header(*w.panel, {});
        header.setFixedWidth(482);
        header.adjustSize();
        QMenu& menu = *header.optionsMenu();
        // The menu is never popped up here, so its style and size must be settled by hand before
        // its height, action rectangles and picture are used.
        menu.ensurePolished();
        menu.adjustSize();
        const QImage top = Gallery::render(header);
        const QImage open = Gallery::render(menu);
        const QPoint at(header.optionsButton()->geometry().left(), header.height() + 4);
        // Wide enough for whichever reaches further right. With the button at x = 440 and a menu
        // 220 wide, the picture is 660 wide instead of the header's 482, and the menu isn't cut
        // off.
        QImage both(std::max(header.width(), at.x() + menu.width()), at.y() + menu.height(),
                    QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, and neither drawing covers the gap or the area
        // beside the menu.
        both.fill(Qt::transparent);
        QPainter painter(&both);
        painter.drawImage(QPoint(0, 0), top);
        painter.drawImage(at, open);
        painter.end();
        Gallery::save(both, kind.name);
        // The menu opens with its items drawn, the activity switch among them.
        EXPECT_GT(Gallery::brightPixels(open, open.rect()), 0);
        EXPECT_GT(items(menu).size(), 1) << items(menu).join(" | ").toStdString();
        // Items that can't be chosen are drawn dimmer than every one that can, never etched in white.
        const auto brightest = [&open](const QRect& area) {
            int most = 0;
            for (int y = area.top(); y <= area.bottom(); ++y) {
                for (int x = area.left(); x <= area.right(); ++x) {
                    most = std::max(most, qGray(open.pixel(x, y)));
                }
            }
            return most;
        };
        // Both start at the far end, so the first item of a group replaces them. With enabled
        // items peaking at 230 and 210 and disabled ones at 120 and 90, the check is 120 < 210.
        int dimmestEnabled = 255;
        int brightestDisabled = 0;
        for (QAction* action : menu.actions()) {
            if (!action->isVisible() || action->isSeparator()) {
                continue;
            }
            // Clipping to the picture keeps pixel() from being asked for a point outside it.
            const int most = brightest(menu.actionGeometry(action).intersected(open.rect()));
            if (action->isEnabled() && !DestructiveMenuStyle::isDestructive(*action)) {  // red is its own
                dimmestEnabled = std::min(dimmestEnabled, most);
            } else {
                brightestDisabled = std::max(brightestDisabled, most);
            }
        }
        EXPECT_LT(brightestDisabled, dimmestEnabled);
    }
}

// A click on the options button opens its menu under the button, with the items of the agent shown, and
// an item chosen there acts.
TEST(ConversationHeader, AClickOnTheOptionsButtonOpensItsMenu)
{
    Window w;
    list(w, paneOf("claude"));
    ConversationHeader header(*w.panel, {}, &w.host);
    // The window has to be on screen for the click to open a popup and for mapToGlobal() to give
    // the position the menu is compared with.
    w.host.show();
    QMenu& menu = *header.optionsMenu();
    ASSERT_FALSE(menu.isVisible());
    QTest::mouseClick(header.optionsButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu.isVisible(); }, 60'000));
    // value(0) gives an empty string for an empty list, so a menu without items fails the check
    // instead of crashing.
    EXPECT_EQ(items(menu).value(0), "Rename in Skelbrune…");
    const QPoint under = header.optionsButton()->mapToGlobal(QPoint(0, header.optionsButton()->height()));
    EXPECT_EQ(menu.pos(), under);
    item(menu, "Rename in Skelbrune…")->trigger();
    EXPECT_TRUE(w.panel->state().renaming);
    // Triggering an action from code doesn't dismiss the popup as a click on it would, so it is
    // closed here.
    menu.close();
}
