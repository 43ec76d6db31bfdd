#include "EventTurn.h"
#include "conversation/AgentTerminalReadingView.h"
#include "conversation/ConversationArea.h"
#include "conversation/ConversationHeader.h"
#include "conversation/ConversationPanel.h"
#include "conversation/HerdrOutputView.h"
#include "hub/HerdrClient.h"
#include "support/AgentRows.h"
#include "support/Gallery.h"
#include "support/HerdrTestKit.h"
#include "support/HubSources.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

// The conversation window kept open while its agent is away: Herdr or the Codex server went, or the
// agent's session ended.

namespace {

constexpr int readBound = 30'000;

// A shown conversation window over a hub whose lists the test sets.
struct AwayWindow {
    AwayWindow()
    {
        view->resize(view->sizeHint());
    }

    void show(const HerdrAgent& agent)
    {
        hub.select(agent, false);
        view->show();
        endTurn();
    }
    // The hub drops the selection, as when its agent is no longer listed.
    void drop()
    {
        HubSources::setAgents(hub, {});
        HubSources::setCodexAgents(hub, {});
        hub.reconcileSelection();
        endTurn();
    }

    [[nodiscard]] ConversationArea& area() const { return *view->scrollArea().findChild<ConversationArea*>(); }
    [[nodiscard]] QMenu& menu() const { return *view->findChild<ConversationHeader*>()->optionsMenu(); }
    [[nodiscard]] bool shown(const QWidget* widget) const { return widget && widget->isVisibleTo(view.get()); }
    [[nodiscard]] QLabel* errorLine() const { return view->findChild<QLabel*>(QStringLiteral("errorLine")); }

    // The menu's items as the user sees them: hidden ones left out, "-" before a disabled one.
    [[nodiscard]] QStringList items() const
    {
        emit menu().aboutToShow();
        QStringList shown;
        for (const QAction* action : menu().actions()) {
            if (action->isVisible() && !action->isSeparator()) {
                shown << (action->isEnabled() ? QString() : QStringLiteral("-")) + action->text();
            }
        }
        return shown;
    }

    ManualClock clock;
    HerdrClient hub;
    std::unique_ptr<HerdrOutputView> view = std::make_unique<HerdrOutputView>(hub, [] {}, [](bool) {});
};

HerdrAgent awayPane(const QString& terminal = "t1", const QString& provider = "claude")
{
    HerdrAgent agent = AgentRows::pane("main", "1", provider, std::nullopt, terminal);
    agent.title = "Fix the parser";
    return agent;
}

} // namespace

// Without its agent the window keeps its header over one line saying where the agent went, shows no
// error of the agent it lost, and its menu offers nothing it could not do.
TEST(AgentAway, TheWindowSaysWhereItsAgentWentAndOffersNothing)
{
    const struct {
        const char* name;
        HerdrAgent agent;
        bool herdrGone;
        QString line;
    } cases[] = {
        {"ended", awayPane(), false, "This agent is gone."},
        {"Herdr away", awayPane(), true, "Reconnecting to Herdr. This agent shows here again once Herdr lists it."},
        {"Codex server away", AgentRows::live("thread-1"), false,
         "The Codex server is unavailable. This conversation shows here again once it answers."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AwayWindow w;
        HubSources::setAgents(w.hub, {awayPane()});
        HubSources::setCodexAgents(w.hub, {AgentRows::live("thread-1")});
        w.show(c.agent);
        ASSERT_TRUE(w.view->agent());
        std::optional<HerdrTestKit::HerdrOnPath> herdr;
        if (!c.herdrGone && !c.agent.isCodexLive()) {
            // Its terminal could not be read: the hub holds that failure after the agent went.
            ASSERT_TRUE(QTest::qWaitFor([&] { return w.hub.outputError().has_value(); }, readBound));
        }
        if (c.herdrGone) {
            herdr.emplace();
            // Herdr stops answering: the hub drops its agents and goes on trying, holding that error.
            herdr->fake.setScenario({{"api schema --json", HerdrTestKit::schema(3)},
                                    {"session list --json", QJsonObject{{"error", "Herdr server is not running."}}}});
            w.hub.connect();
            ASSERT_TRUE(HerdrTestKit::waitUntil([&] { return !w.hub.connecting(); }));
            ASSERT_TRUE(w.hub.error() && w.hub.active() && !w.hub.connected());
            endTurn();
        }
        w.drop();
        ASSERT_EQ(w.view->agent(), std::nullopt);
        EXPECT_EQ(w.area().content(), ConversationArea::Content::away);
        EXPECT_EQ(w.area().awayLine()->text(), c.line);
        EXPECT_TRUE(w.shown(w.area().awayLine()));
        EXPECT_FALSE(w.shown(w.area().viewTerminalButton()));
        EXPECT_FALSE(w.shown(w.area().readingView()));
        // The hub's own failure shows; the lost agent's does not.
        EXPECT_EQ(w.shown(w.errorLine()), w.hub.error().has_value()) << w.errorLine()->text().toStdString();
        if (w.hub.outputError()) {
            EXPECT_FALSE(w.errorLine()->text().contains(*w.hub.outputError()));
        }
        EXPECT_EQ(w.items(), (QStringList{"-Rename in Skelbrune…", "Show background activity", "-Link conversation…",
                                          "-Show terminal controls", "-End session…"}));
    }
}

// A terminal read that fails ends the loading: the excerpt no longer spins beside the error line.
TEST(AgentAway, AFailedReadEndsTheLoading)
{
    AwayWindow w;
    HubSources::setAgents(w.hub, {awayPane()});
    w.show(awayPane());
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.hub.outputError() && w.hub.transcriptNotice(); }, readBound));
    endTurn();
    ASSERT_FALSE(w.hub.hasLoadedOutput());
    ASSERT_EQ(w.area().content(), ConversationArea::Content::readingView);
    const AgentTerminalReadingView& reading = *w.area().readingView();
    EXPECT_FALSE(reading.showsSpinner());
    EXPECT_EQ(reading.status(), "The agent's output could not be read.");
    EXPECT_TRUE(w.shown(w.errorLine()));
}

// Herdr, back after a drop, may list another run under the same pane id: the window takes back only the
// agent it lost, with its terminal and program, so a reply typed for it never reaches another.
TEST(AgentAway, TheWindowTakesBackOnlyTheAgentItLost)
{
    AwayWindow w;
    HubSources::setAgents(w.hub, {awayPane()});
    w.show(awayPane());
    w.hub.draftStore()->setDraft(awayPane().id(), "Delete the old branches");
    w.drop();
    for (const HerdrAgent& other : {awayPane("t9"), awayPane("t1", "codex")}) {
        SCOPED_TRACE(other.terminalID->toStdString() + " " + other.provider.toStdString());
        HubSources::setAgents(w.hub, {other});
        endTurn();
        EXPECT_EQ(w.hub.selectedID(), std::nullopt);
        EXPECT_EQ(w.view->agent(), std::nullopt);
        EXPECT_EQ(w.area().content(), ConversationArea::Content::away);
    }
    HubSources::setAgents(w.hub, {awayPane()});
    endTurn();
    EXPECT_EQ(w.hub.selectedID(), awayPane().id());
    ASSERT_TRUE(w.view->agent());
    EXPECT_EQ(w.view->agent()->terminalID, "t1");
}

TEST(Gallery, ConversationWindowAfterAFailedRead)
{
    AwayWindow w;
    HubSources::setAgents(w.hub, {awayPane()});
    w.show(awayPane());
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.hub.outputError() && w.hub.transcriptNotice(); }, readBound));
    endTurn();
    Gallery::renderBoth(*w.view, "conversation-unreadable");
}

// The window, then its options menu as it opens over it.
TEST(Gallery, ConversationWindowWithItsAgentAway)
{
    AwayWindow w;
    HubSources::setAgents(w.hub, {awayPane()});
    w.show(awayPane());
    w.drop();
    QMenu& menu = w.menu();
    Gallery::renderBoth(*w.view, "conversation-away");
    emit menu.aboutToShow();
    menu.popup(w.view->mapToGlobal(QPoint(w.view->width() - menu.sizeHint().width(), 60)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    Gallery::renderBoth(menu, "conversation-away-menu");
    menu.hide();
}
