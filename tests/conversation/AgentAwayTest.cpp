#include "EventTurn.h"
#include "conversation/AgentTerminalReadingView.h"
#include "conversation/ConversationArea.h"
#include "conversation/ConversationHeader.h"
#include "conversation/ConversationPanel.h"
#include "conversation/HerdrOutputView.h"
#include "hub/HerdrClient.h"
#include "model/HerdrProtocol.h"
#include "support/AgentRows.h"
#include "support/Gallery.h"
#include "support/HerdrTestKit.h"
#include "support/HubSources.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"
#include "conversation/WindowSectionKit.h"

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

// A window whose agent ended elsewhere closes once the source that listed it answers without it: Herdr,
// connected throughout, lists the pane no more; the local scan finds the outside agent no more; the Codex
// server lists the conversation no more. Through an outage (Herdr reconnecting, a failed scan, the Codex
// server away) the window waits, and shows the agent again once it is listed. A turn that drops the
// selection and selects again (a new terminal in the pane, a connect) closes nothing, and neither does an
// agent that leaves while it is being moved into Herdr.
TEST(AgentAway, TheWindowClosesOnceTheSourceOfItsAgentAnswersWithoutIt)
{
    using namespace WindowSectionKit;
    enum class Source { herdr, outside, codex };
    enum class Drop { ended, outage, newTerminal, reconnect, moving };
    const struct {
        const char* name;
        Source source;
        Drop drop;
    } cases[] = {
        {"Herdr pane closed by Herdr", Source::herdr, Drop::ended},
        {"Herdr stops answering", Source::herdr, Drop::outage},
        {"another terminal in the pane", Source::herdr, Drop::newTerminal},
        {"a connect", Source::herdr, Drop::reconnect},
        {"outside agent ended", Source::outside, Drop::ended},
        {"a scan fails", Source::outside, Drop::outage},
        {"outside agent ended while moved into Herdr", Source::outside, Drop::moving},
        {"live conversation ended", Source::codex, Drop::ended},
        {"the Codex server away", Source::codex, Drop::outage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Connected w;
        int closes = 0;
        HerdrOutputView view(w.hub, [&closes] { ++closes; }, [](bool) {});
        HerdrAgent agent = w.agent;
        if (c.source == Source::outside) {
            agent = AgentRows::outside(4242, "claude");
            HubSources::publishScan(w.hub, QList<HerdrAgent>{agent});
        } else if (c.source == Source::codex) {
            agent = AgentRows::live("thread-1");
            HubSources::publishCodexListing(w.hub, QList<HerdrAgent>{agent});
        }
        w.select(agent);
        view.resize(view.sizeHint());
        view.show();
        endTurn();
        ASSERT_EQ(view.agent(), agent);
        if (c.drop == Drop::moving) {
            view.panel().update([&](ConversationPanel::ViewState& state) { state.migration = agent; });
        }

        // Herdr's next pass, with `list` as its agents or its session list failing, until `done` holds.
        const auto pass = [&](const std::optional<QJsonObject>& list, const std::function<bool()>& done) {
            QJsonObject scenario{{"api schema --json", schema(3)},
                                 {listSessions.join(' '), reply(sessionList({{"default", ""}}))},
                                 {"*", ok()}};
            if (list) {
                scenario.insert("--session default agent list", reply(*list));
            } else {
                scenario.insert(listSessions.join(' '), QJsonObject{{"error", "Herdr server is not running."}});
            }
            w.herdr.fake.setScenario(scenario);
            w.hub.requestRefresh();
            // The clock moves on only while no child runs: a fake Herdr slow on a busy machine must not run out
            // its time on a clock that moves as fast as this loop turns.
            ASSERT_TRUE(waitUntil([&] {
                if (platform::ProcessRunner::liveCount() == 0) {
                    w.clock.advance(std::chrono::milliseconds(100));
                }
                return done();
            }));
            // A read of the pane the pass cut off ends after its grace.
            w.clock.advance(platform::ProcessRunner::gracePeriod);
            settle();
        };
        const auto listed = [&](const QString& terminal) {
            return [&w, terminal] {
                const QList<HerdrAgent>& agents = w.hub.agents();
                return std::any_of(agents.cbegin(), agents.cend(), [&](const HerdrAgent& a) { return a.terminalID == terminal; });
            };
        };
        const Result<QList<HerdrAgent>> failed(HerdrProtocol::failure("The listing failed."));
        const bool ended = c.drop == Drop::ended;
        switch (c.source) {
        case Source::herdr:
            if (c.drop == Drop::reconnect) {
                w.hub.connect();
                ASSERT_TRUE(waitUntil([&] { return w.hub.connected() && !w.hub.agents().isEmpty(); }));
                settle();
            } else {
                if (c.drop == Drop::outage) {
                    pass(std::nullopt, [&] { return !w.hub.connected(); });
                } else if (ended) {
                    pass(agentList({}), [&] { return w.hub.agents().isEmpty(); });
                } else {
                    pass(agentList({"p1"}, {{"p1", "t9"}}), listed("t9"));
                }
            }
            break;
        case Source::outside:
            HubSources::publishScan(w.hub, c.drop == Drop::outage ? failed : Result(QList<HerdrAgent>{}));
            break;
        case Source::codex:
            HubSources::publishCodexListing(w.hub, c.drop == Drop::outage ? failed : Result(QList<HerdrAgent>{}));
            w.hub.reconcileSelection();  // as the discovery loop does after each listing
            break;
        }
        endTurn();
        endTurn();
        EXPECT_EQ(closes, ended ? 1 : 0);
        if (ended) {
            continue;
        }
        if (c.drop == Drop::outage) {
            ASSERT_EQ(w.hub.selectedID(), std::nullopt);
            EXPECT_EQ(view.scrollArea().findChild<ConversationArea*>()->content(), ConversationArea::Content::away);
            // Listed again: the window shows it again.
            if (c.source == Source::herdr) {
                pass(agentList({"p1"}), listed("tp1"));
            } else if (c.source == Source::outside) {
                HubSources::publishScan(w.hub, QList<HerdrAgent>{agent});
            } else {
                HubSources::publishCodexListing(w.hub, QList<HerdrAgent>{agent});
            }
            endTurn();
            endTurn();
        }
        if (c.drop != Drop::moving) {
            EXPECT_EQ(w.hub.selectedID(), agent.id());
        }
        EXPECT_EQ(closes, 0);
    }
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
