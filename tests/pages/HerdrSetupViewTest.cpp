/*
 * Exercises the setup page by clicking its controls, typing into its fields and changing the hub
 * under it, then reading back its labels, buttons and colours. Most tests share a fixture that
 * holds a fake herdr program, a hub and a file chooser, and build a fresh page over that hub. A
 * hub change reaches the page only when events are processed, so tests settle before reading.
 * Gates hold chosen replies of the fake, which keeps passing states such as connecting or busy in
 * place long enough to check. The last two tests render the page for the gallery and host it
 * inside the whole agents panel.
 */
#include "ui/CodexDailyButton.h"
#include "codex_controls/CodexDailyControls.h"
#include "hub/HerdrClient.h"
#include "model/HerdrProtocol.h"
#include "pages/HerdrCatalogueView.h"
#include "pages/HerdrSetupView.h"
#include "platform/FileChooser.h"
#include "platform/OutsideText.h"
#include "preferences/SkelbrunePreferences.h"
#include "ui/CircleIconButton.h"
#include "ui/OverlayTextButton.h"
#include "ui/AgentOverlaySurface.h"
#include "ui/PanelScrollArea.h"
#include "ui/PanelTextButton.h"
#include "ui/PanelTitle.h"
#include "ui/PanelTheme.h"
#include "ui/SheetWindow.h"

#include "rail/SkelbruneView.h"
#include "support/BridgeStubs.h"
#include "support/CopiedText.h"
#include "support/Gallery.h"
#include "support/HerdrTestKit.h"
#include "support/HubSources.h"
#include "support/ManualClock.h"
#include "support/PanelWorld.h"

#include <QLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace HerdrTestKit;

namespace {

using State = ConnectionState;
// Colours are compared as #AARRGGBB text, so a difference in alpha alone also fails and a failed
// expectation prints readable values.
const QString orange = Theme::palette.systemOrange.color().name(QColor::HexArgb);
const QString secondary = Theme::palette.secondary.color().name(QColor::HexArgb);

// Reads the label's own palette, so it reports the text colour set there and not what was painted
// on screen.
QString colourOf(const QLabel& label) { return label.palette().color(QPalette::WindowText).name(QColor::HexArgb); }

// Builds a Claude row. The link is expressed only through the transcript path: linked gives pane
// "p1" a path ending in p1.jsonl, and otherwise the field keeps its default. A test that needs a
// Codex row overwrites the provider afterwards.
HerdrAgent agent(const QString& pane, const QString& title, const QString& state, bool linked)
{
    HerdrAgent row;
    row.paneID = pane;
    row.title = title;
    row.provider = "claude";
    row.state = state;
    if (linked) {
        row.transcriptReference = "/home/dev/.claude/projects/x/" + pane + ".jsonl";
    }
    return row;
}

// Stands in for the file dialog: it answers with whatever path holds at the moment of the call,
// without suspending, and keeps each request's message for later checks. A test has to set path
// before it clicks; left unset, the answer is nullopt, as if nothing had been chosen.
class OneFile final : public platform::FileChooser {
public:
    std::optional<QString> path;
    QStringList messages;
    QCoro::Task<std::optional<QString>> chooseFile(Request request) override
    {
        messages.append(request.message);
        const std::optional<QString> chosen = path;
        co_return chosen;
    }
};

// The panel over a hub whose Herdr program is the fake on PATH; documentation pages are recorded.
class SetupPanel : public testing::Test {
protected:
    // Creates and shows a page on the fixture's hub. With the default arguments there are no
    // provider rows and no sign-in handler. The callbacks capture the fixture, so the page must
    // not outlive it; each test keeps the page in a local, which is destroyed first.
    std::unique_ptr<HerdrSetupView> make(HerdrSetupView::Connections connections = {},
                                         HerdrSetupView::SignIn signIn = {})
    {
        HerdrSetupView::Services services;
        services.openUrl = [this](const QUrl& url) {
            opened.append(url);
            return true;
        };
        services.chooser = chooser;
        auto view = std::make_unique<HerdrSetupView>(hub, 400, [this] { ++closes; }, std::move(connections),
                                                     std::nullopt, std::move(signIn), services);
        view->show();
        return view;
    }
    // The page reads the hub at the end of the turn in which it changed.
    static void settle() { QCoreApplication::processEvents(); }
    // Settles before it looks, so it suits checks made after a change. A test about what is shown
    // before the turn ends has to call shownLabel directly, since this helper would end that turn.
    static bool shows(const HerdrSetupView& view, const QString& text)
    {
        settle();
        return view.shownLabel(text) != nullptr;
    }

    // Declared before the hub so that it is destroyed after it: the fake program is in place for
    // the hub's whole life, including its destructor.
    HerdrOnPath herdr;
    HerdrClient hub;
    std::shared_ptr<OneFile> chooser = std::make_shared<OneFile>();
    QList<QUrl> opened;
    // Counts close requests, so a test can tell one request from two. The page itself stays alive
    // after closing.
    int closes = 0;
};

} // namespace

TEST_F(SetupPanel, HeaderFrameAndClosing)
{
    auto view = make();
    EXPECT_EQ(view->title()->title(), "This computer");
    EXPECT_EQ(view->title()->subtitle(), "Not connected");
    EXPECT_EQ(view->paneSize(), QSize(400, 390));
    // A new width changes the width alone; the pane's height stays 390.
    view->setWidth(360);
    EXPECT_EQ(view->paneSize(), QSize(360, 390));

    auto* close = view->findChild<CircleIconButton*>();
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->accessibleName(), "Close local agents");
    close->click();
    EXPECT_EQ(closes, 1);

    // Escape from inside the expanded "Advanced" group still closes the page.
    view->setAdvanced(true);
    ASSERT_TRUE(view->executableField()->isVisibleTo(view.get()));
    // The key goes to the line edit that has focus, not to the page, so this checks that the field
    // does not swallow Escape. The count rises from 1 to 2, and the group remains expanded.
    view->executableField()->setFocus();
    QTest::keyClick(view->executableField(), Qt::Key_Escape);
    EXPECT_EQ(closes, 2);
    EXPECT_TRUE(view->advanced());
}

TEST_F(SetupPanel, ProviderRowsFollowTheSignInStates)
{
    // The third case passes Claude Code first and still expects Codex first, so the row order does
    // not follow the order of the arguments. The last two cases differ only in the sign-in
    // handler: with the same two accounts, a handler gives two buttons and its absence gives none.
    const struct {
        HerdrSetupView::Connections connections;
        bool signIn;
        QStringList rows;      // name and state text, row after row
        int signInButtons;
    } cases[] = {
        {{}, true, {}, 0},
        {{{AgentProvider::codex, State::checking}}, true, {"Codex", "Checking…"}, 0},
        {{{AgentProvider::claude, State::missing}, {AgentProvider::codex, State::subscription}}, true,
         {"Codex", "Subscription connected", "Claude Code", "Not installed"}, 0},
        {{{AgentProvider::codex, State::disconnected}, {AgentProvider::claude, State::otherAccount}}, true,
         {"Codex", "Not signed in", "Claude Code", "Signed in · check billing"}, 2},
        {{{AgentProvider::codex, State::disconnected}, {AgentProvider::claude, State::otherAccount}}, false,
         {"Codex", "Not signed in", "Claude Code", "Signed in · check billing"}, 0},
    };
    for (const auto& c : cases) {
        QList<AgentProvider> asked;
        HerdrSetupView::SignIn signIn;
        if (c.signIn) {
            signIn = [&asked](AgentProvider provider) { asked.append(provider); };
        }
        auto view = make(c.connections, signIn);
        // The page shows many other texts, so only those that can belong to a provider row are
        // kept. What remains alternates name and state, for example "Codex", "Checking…". A new
        // state text must be added here too, or it would be dropped before the comparison.
        const QStringList rowTexts{"Codex", "Claude Code", "Checking…", "Not installed", "Not signed in",
                                   "Subscription connected", "Signed in · check billing"};
        QStringList rows;
        for (const QString& shown : view->shownTexts()) {
            if (rowTexts.contains(shown)) {
                rows.append(shown);
            }
        }
        EXPECT_EQ(rows, c.rows) << c.rows.join(", ").toStdString();
        const QList<OverlayTextButton*> buttons = view->signInButtons();
        // An assertion, because the loop below clicks each button and the check after it relies on
        // there being exactly the expected number.
        ASSERT_EQ(buttons.size(), c.signInButtons);
        for (OverlayTextButton* button : buttons) {
            EXPECT_EQ(button->title(), "Sign in…");
            button->click();
        }
        if (c.signInButtons == 2) {
            // The clicks ran from the first button to the last, so this list shows that each
            // button passes its own provider and that Codex comes first.
            EXPECT_EQ(asked, (QList<AgentProvider>{AgentProvider::codex, AgentProvider::claude}));
        }
    }

    // The values passed in again replace the rows and the message.
    auto view = make({{AgentProvider::codex, State::checking}});
    // The new set holds no Codex entry, so the old "Checking…" row has to disappear: the values
    // replace the former ones and are not merged with them.
    view->setConnections({{AgentProvider::claude, State::subscription}});
    view->setStatusMessage(QString("Install Codex, then refresh connections."));
    EXPECT_FALSE(shows(*view, "Checking…"));
    EXPECT_TRUE(shows(*view, "Subscription connected"));
    // The message is looked up in the form OutsideText::block gives it, because the page shows it
    // that way; the plain string is not what the test searches for.
    EXPECT_TRUE(shows(*view, OutsideText::block("Install Codex, then refresh connections.")));
}

TEST_F(SetupPanel, LiveCodexLineAndAgentRows)
{
    auto view = make();
    EXPECT_TRUE(shows(*view, "Codex · 0 live conversations"));
    HerdrAgent live = agent("thread-1", "Refactor", "working", false);
    // The helper fills in "claude", so the provider is changed before the row enters the Codex
    // listing.
    live.provider = "codex";
    HubSources::setCodexAgents(hub, {live});
    // The noun follows the count: 0 takes "conversations" and 1 takes "conversation".
    EXPECT_TRUE(shows(*view, "Codex · 1 live conversation"));

    // Empties the Codex listing first, so the rows checked next can come only from the hub's own
    // agents.
    HubSources::setCodexAgents(hub, {});
    HubSources::setAgents(hub, {agent("p1", "api tests", "working", true), agent("p2", "docs", "idle", false)});
    // The state is wrapped as outside text while the suffix is the page's own wording, so the
    // expected label is joined from both parts.
    EXPECT_TRUE(shows(*view, OutsideText::line("working") + " · Session linked"));
    EXPECT_TRUE(shows(*view, OutsideText::line("idle") + " · Waiting for session link"));
    EXPECT_TRUE(shows(*view, OutsideText::line("api tests")));
    // Not connected: agents are listed, but no conversation count.
    for (const QString& shown : view->shownTexts()) {
        EXPECT_FALSE(shown.contains("terminal conversation")) << shown.toStdString();
    }

    HubSources::setAgents(hub, {});
    EXPECT_FALSE(shows(*view, OutsideText::line("working") + " · Session linked"));
}

TEST_F(SetupPanel, TheHubsChangesInOneTurnAreShownTogetherAtItsEnd)
{
    auto view = make();
    hub.integrationSetup()->setIntegrations({{"claude", "not installed"}});
    settle();
    // One integration that is not installed yields one button. Its address is kept below to find
    // out later whether the row was rebuilt.
    ASSERT_EQ(view->integrationButtons().size(), 1);
    CodexDailyButton* install = view->integrationButtons().first();

    HerdrAgent live = agent("thread-1", "Refactor", "working", false);
    live.provider = "codex";
    HubSources::setCodexAgents(hub, {live});
    HubSources::setAgents(hub, {agent("p1", "api tests", "working", true)});
    // The third change in the same turn, after the Codex listing and the agents. No events are
    // processed between them, so the page has had no chance to read any of them.
    hub.setSessionName("work");
    // Nothing is read while the turn goes on...
    EXPECT_NE(view->shownLabel("Codex · 0 live conversations"), nullptr);
    // Uses shownLabel and not shows(), which would process events and so end the turn under test.
    EXPECT_EQ(view->shownLabel(OutsideText::line("api tests")), nullptr);
    EXPECT_EQ(view->sessionField()->text(), "");

    // ...and everything at its end, in one reading. A section whose part is unchanged keeps its rows.
    settle();
    EXPECT_NE(view->shownLabel("Codex · 1 live conversation"), nullptr);
    EXPECT_NE(view->shownLabel(OutsideText::line("api tests")), nullptr);
    EXPECT_EQ(view->sessionField()->text(), "work");
    // Compares pointers, not captions: a rebuilt row would have a new button and fail here even if
    // it looked the same. Keeping the widget matters to a user who is about to click it or has
    // focus on it.
    EXPECT_EQ(view->integrationButtons(), QList<CodexDailyButton*>{install});
}

TEST_F(SetupPanel, IntegrationRowsByState)
{
    auto view = make();
    // One integration for each state the page tells apart. The expected names are capitalised, as
    // in "qodercli" to "Qodercli", while the state text is kept whole, including the part in
    // brackets.
    hub.integrationSetup()->setIntegrations({{"claude", "not installed"},
                                             {"qodercli", "current (0.4)"},
                                             {"codex", "outdated (1.2)"},
                                             {"pi", "needs repair (hooks missing)"}});
    settle();
    // Button and output vary independently: Codex and Pi both offer Repair, yet only Codex has
    // conversation history, and Qodercli needs no button but still lacks formatted history.
    const struct {
        const char* name;
        const char* state;
        const char* button;  // empty: none
        const char* output;
    } rows[] = {
        {"Claude", "not installed", "Install", "Conversation + terminal output"},
        {"Qodercli", "current (0.4)", "", "Terminal output · formatted history unavailable"},
        {"Codex", "outdated (1.2)", "Repair", "Conversation + terminal output"},
        {"Pi", "needs repair (hooks missing)", "Repair", "Terminal output · formatted history unavailable"},
    };
    const QStringList texts = view->shownTexts();
    QStringList buttons;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Finds the row by its name and then expects state and output as the next two texts. This
        // ties the three together, so a state shown under the wrong name is noticed. The bounds
        // are asserted first because QList::at requires a valid index.
        const qsizetype at = texts.indexOf(OutsideText::line(row.name));
        ASSERT_GE(at, 0);
        ASSERT_LT(at + 2, texts.size());
        EXPECT_EQ(texts.at(at + 1), OutsideText::line(row.state));
        EXPECT_EQ(texts.at(at + 2), row.output);
        QLabel* state = view->shownLabel(OutsideText::line(row.state));
        ASSERT_NE(state, nullptr);
        // The colour goes with the need for action: a row without a button uses the secondary
        // colour, and a row that offers Install or Repair is orange.
        EXPECT_EQ(colourOf(*state), QString(row.button).isEmpty() ? secondary : orange);
        if (!QString(row.button).isEmpty()) {
            buttons.append(row.button);
        }
    }
    QStringList shownButtons;
    for (CodexDailyButton* button : view->integrationButtons()) {
        shownButtons.append(button->text());
    }
    // Both lists are in row order, so this expects Install, Repair, Repair and no button for the
    // current integration.
    EXPECT_EQ(shownButtons, buttons);
    EXPECT_TRUE(view->setUpDetectedButton()->isVisibleTo(view.get()));

    // With both entries current there is nothing left to set up, so the row buttons and the button
    // for all detected agents go away together.
    hub.integrationSetup()->setIntegrations({{"claude", "current (1)"}, {"codex", "current (2)"}});
    settle();
    EXPECT_FALSE(view->setUpDetectedButton()->isVisibleTo(view.get()));
    EXPECT_TRUE(view->integrationButtons().isEmpty());
    // Each word is capitalised, not just the first.
    EXPECT_EQ(HerdrSetupTexts::capitalized("gemini cli"), "Gemini Cli");
}

TEST_F(SetupPanel, InstallRunsHerdrAndBusyDisablesEveryIntegrationButton)
{
    // The gate belongs to the second status reading, the one that follows the install. While it is
    // closed the hub stays busy and the disabled buttons can be checked without racing the fake.
    const QString hold = gate("status");
    herdr.fake.setScenario({{"integration status",
                             sequence({textReply("claude: not installed\ncodex: outdated (1)\n"),
                                       held(textReply("claude: current (2)\ncodex: outdated (1)\n"), hold)})},
                            {"integration install claude", textReply("installed\n")},
                            {"integration install codex", textReply("installed\n")}});
    auto view = make();
    view->checkButton()->click();
    // Two conditions, because the hub can be idle before the page has read the result; the rows
    // appear only once events have been processed.
    ASSERT_TRUE(waitUntil([&] { return !hub.integrationBusy() && view->integrationButtons().size() == 2; }));
    settle();
    ASSERT_EQ(view->integrationButtons().first()->text(), "Install");
    ASSERT_TRUE(view->setUpDetectedButton()->isVisibleTo(view.get()));
    EXPECT_FALSE(view->integrationSpinner()->isVisibleTo(view.get()));

    view->integrationButtons().first()->click();
    ASSERT_TRUE(hub.integrationBusy());
    // The second status reading starts after the install command, so once it is held the install
    // has already run and the call count below is settled.
    ASSERT_TRUE(waitUntil([&] { return isHeld(hold); }));
    settle();
    EXPECT_EQ(herdr.callsOf({"integration", "install", "claude"}), 1);
    EXPECT_TRUE(view->integrationSpinner()->isVisible());
    EXPECT_FALSE(view->checkButton()->isEnabled());
    EXPECT_FALSE(view->setUpDetectedButton()->isEnabled());
    for (CodexDailyButton* button : view->integrationButtons()) {
        EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
    }

    release(hold);
    ASSERT_TRUE(waitUntil([&] { return !hub.integrationBusy(); }));
    settle();
    EXPECT_FALSE(view->integrationSpinner()->isVisibleTo(view.get()));
    EXPECT_TRUE(view->checkButton()->isEnabled());
    // The held reply reports claude as current and codex still as outdated (1), so of the two
    // former buttons only Repair remains, and it is enabled again.
    ASSERT_EQ(view->integrationButtons().size(), 1);  // codex is still outdated
    EXPECT_EQ(view->integrationButtons().first()->text(), "Repair");
    EXPECT_TRUE(view->integrationButtons().first()->isEnabled());
    const QString installed = "Integrations installed. Existing agents may need to be resumed or restarted in Herdr to "
                              "load their hooks. Live links appear after they report their session.";
    QLabel* message = view->shownLabel(installed);
    ASSERT_NE(message, nullptr);
    // Checks what copying gives as well as what is shown: the copied text must be the plain
    // sentence.
    EXPECT_EQ(copiedText(*message), installed);

    // "Set up detected agents" installs what the hub recommends: the outdated codex.
    view->setUpDetectedButton()->click();
    ASSERT_TRUE(hub.integrationBusy());
    ASSERT_TRUE(waitUntil([&] { return !hub.integrationBusy(); }));
    settle();
    EXPECT_EQ(herdr.callsOf({"integration", "install", "codex"}), 1);
    // The count for claude is still 1: an integration that is already current is not installed a
    // second time.
    EXPECT_EQ(herdr.callsOf({"integration", "install", "claude"}), 1);
}

TEST_F(SetupPanel, ConnectingShowsTheSessionsAndDisconnectingForgets)
{
    // Holds only the agent listing of the default session. The work session answers at once, but
    // the hub keeps connecting until the held reply arrives.
    const QString hold = gate("agents");
    herdr.fake.setScenario({
        {"session list --json", reply(sessionList({{"default", ""}, {"work", ""}}))},
        {"api schema --json", schema(3)},
        {"--session default agent list", held(reply(agentList({"p1", "p2"})), hold)},
        {"--session work agent list", reply(agentList({"w1"}))},
        {"integration status", textReply("claude: current (1)\n")},
    });
    auto view = make();
    EXPECT_TRUE(view->advancedContent()->isEnabled());
    view->connectButton()->click();
    settle();
    ASSERT_TRUE(waitUntil([&] { return hub.connecting(); }));
    settle();
    EXPECT_EQ(view->title()->subtitle(), "Connecting…");
    EXPECT_TRUE(view->connectionSpinner()->isVisibleTo(view.get()));
    EXPECT_EQ(view->connectButton()->title(), "Disconnect Herdr");
    // The advanced fields are locked for as long as a connection is being made or is open, and
    // come back after the disconnect below.
    EXPECT_FALSE(view->advancedContent()->isEnabled());

    release(hold);
    // Three agents are p1 and p2 from the default session plus w1 from work. Waiting for the total
    // as well as the connection makes sure both listings have arrived.
    ASSERT_TRUE(waitUntil([&] { return hub.connected() && hub.agents().size() == 3; }));
    settle();
    EXPECT_EQ(view->title()->subtitle(), "Connected · 2 sessions");
    EXPECT_FALSE(view->connectionSpinner()->isVisibleTo(view.get()));
    EXPECT_TRUE(shows(*view, "3 terminal conversations found. Open Your agents to view their output."));

    // Set to true beforehand, so the false read below can come only from the disconnect. Without
    // this line a preference that was already false would let the test pass.
    SkelbrunePreferences::shared().setValue("herdrReconnect", true);
    view->connectButton()->click();
    settle();
    EXPECT_FALSE(hub.active());
    EXPECT_EQ(SkelbrunePreferences::shared().value("herdrReconnect"), QVariant(false));
    EXPECT_EQ(view->connectButton()->title(), "Connect Herdr");
    EXPECT_TRUE(view->advancedContent()->isEnabled());
    EXPECT_EQ(view->title()->subtitle(), "Not connected");
}

TEST_F(SetupPanel, ConnectDoesNothingWhileTheBackgroundSessionStarts)
{
    const QString hold = gate("second-reading");
    const QJsonObject none = reply(sessionList({}));
    // The first listing finds no session, which makes the hub start its own background server. The
    // second listing is held, so the hub stays in that starting state while the button is clicked
    // again.
    herdr.fake.setScenario({{"session list --json", sequence({none, held(none, hold)})},
                            {"--session skelbrune server", QJsonObject{{"exit", 0}}}});
    auto view = make();
    view->connectButton()->click();
    settle();
    ASSERT_TRUE(waitUntil([&] { return hub.startingServer() && isHeld(hold); }));
    settle();
    EXPECT_TRUE(view->connectionSpinner()->isVisibleTo(view.get()));
    // Starting the server is not yet a connection: the spinner turns, but the button still says
    // Connect and not Disconnect.
    EXPECT_EQ(view->connectButton()->title(), "Connect Herdr");

    view->connectButton()->click();
    settle();
    // Another pass over the events, so that work queued by the second click would have shown up
    // before the checks that nothing new began.
    QCoreApplication::processEvents();
    EXPECT_TRUE(hub.startingServer());
    EXPECT_FALSE(hub.connecting());
    EXPECT_EQ(herdr.callsOf(listSessions), 1) << "the held reading is the second; no third began";
    // The server's call is waited for, since it runs as a separate process and may be recorded
    // later than the hub's change of state.
    EXPECT_TRUE(waitUntil([&] { return herdr.callsOf({"--session", "skelbrune", "server"}) == 1; }));
    settle();
}

TEST_F(SetupPanel, AProgramPathThatIsNotExecutableStopsCheckAndConnect)
{
    herdr.fake.setScenario({{"integration status", textReply("claude: not installed\n")}});
    // The file exists, so the refusal is about its not being a program and not about a missing
    // path.
    const QString notProgram = TestEnvironment::writeFile(TestEnvironment::path("tools/herdr.txt"), "not a program");
    auto view = make();
    view->setAdvanced(true);
    view->executableField()->setFocus();
    // Typed key by key and not set with setText, so the path reaches the hub the same way as a
    // user's edit does.
    QTest::keyClicks(view->executableField(), notProgram);
    ASSERT_EQ(hub.executablePath(), notProgram);

    view->checkButton()->click();
    // Checked without waiting: the path is rejected before any work starts, so the hub never
    // becomes busy on this click.
    EXPECT_FALSE(hub.integrationBusy());
    view->connectButton()->click();
    settle();
    const QString sentence = "Choose the installed Herdr executable in Advanced.";
    ASSERT_TRUE(waitUntil([&] { return hub.error() == sentence; }));
    settle();
    QLabel* error = view->shownLabel(sentence);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(colourOf(*error), orange);
    EXPECT_EQ(copiedText(*error), sentence);
    EXPECT_EQ(firstParagraphDirection(*error), Qt::LeftToRight);
    EXPECT_EQ(view->title()->subtitle(), "Connection unavailable");
    // Neither button fell back to the herdr on PATH while an explicit path was set; the fake,
    // which is on PATH, was not run at all.
    EXPECT_TRUE(herdr.fake.calls().isEmpty());

    // Emptied, the field lets the hub find the program on PATH again.
    view->executableField()->selectAll();
    QTest::keyClick(view->executableField(), Qt::Key_Backspace);
    EXPECT_EQ(hub.executablePath(), "");
    // The same button that was refused above now starts a reading, so an empty path means
    // searching PATH and is not an error.
    view->checkButton()->click();
    EXPECT_TRUE(hub.integrationBusy());
    ASSERT_TRUE(waitUntil([&] { return !hub.integrationBusy(); }));
    settle();
    EXPECT_EQ(herdr.callsOf({"integration", "status"}), 1);

    // "Choose…" puts the chosen file in the field.
    chooser->path = herdr.program();
    for (OverlayTextButton* button : view->advancedContent()->findChildren<OverlayTextButton*>()) {
        if (button->title() == "Choose…") {
            button->click();
        }
    }
    // The choice arrives through a coroutine, so the test waits for the hub's path first and then
    // checks that the field shows the same path.
    ASSERT_TRUE(waitUntil([&] { return hub.executablePath() == herdr.program(); }));
    settle();
    EXPECT_EQ(view->executableField()->text(), herdr.program());
    EXPECT_EQ(chooser->messages, QStringList{"Choose the installed herdr executable."});
}

TEST_F(SetupPanel, SheetsOpenAndResetTheirFlags)
{
    auto view = make();
    view->savedConversationsButton()->click();
    ASSERT_TRUE(view->savedSessions());
    CodexDailyControls* controls = view->savedSessionsSheet();
    ASSERT_NE(controls, nullptr);
    // The sheet opens with no thread selected and offers the Sessions tab alone, since it was not
    // opened from a particular conversation.
    EXPECT_EQ(controls->state().thread(), "");
    EXPECT_EQ(controls->state().project(), "Saved conversations");
    EXPECT_EQ(controls->state().tab(), "Sessions");
    EXPECT_EQ(controls->state().offeredTabs(), QStringList{"Sessions"});
    // Done is disabled during the first listing, and a click on a disabled button does nothing, so
    // the test has to wait before it can close the sheet.
    ASSERT_TRUE(waitUntil([&] { return controls->doneButton()->isEnabled(); }));  // its first listing has ended
    controls->doneButton()->click();
    EXPECT_FALSE(view->savedSessions());

    view->catalogueButton()->click();
    ASSERT_TRUE(view->providerCatalogue());
    HerdrCatalogueView* catalogue = view->catalogueSheet();
    ASSERT_NE(catalogue, nullptr);
    EXPECT_EQ(catalogue->searchField()->text(), "");
    // The sheet goes and comes back with the page.
    view->hide();
    // Hiding the page hides the sheet but leaves its flag set, and that flag is what brings the
    // same sheet back when the page is shown again.
    EXPECT_FALSE(catalogue->isVisible());
    EXPECT_TRUE(view->providerCatalogue());
    view->show();
    EXPECT_TRUE(catalogue->isVisible());
    catalogue->doneButton()->click();
    EXPECT_FALSE(view->providerCatalogue());

    // Dismissed by Escape on the sheet's window, each flag goes back too.
    for (const bool catalogueSheet : {false, true}) {
        (catalogueSheet ? view->catalogueButton() : view->savedConversationsButton())->click();
        QWidget* sheet = catalogueSheet ? static_cast<QWidget*>(view->catalogueSheet()) : view->savedSessionsSheet();
        ASSERT_NE(sheet, nullptr);
        // Escape is sent to the window around the sheet, the path taken when no field inside has
        // focus. It must reset the flag just as Done does; otherwise the page would go on treating
        // the sheet as open.
        auto* window = qobject_cast<SheetWindow*>(sheet->window());
        ASSERT_NE(window, nullptr);
        QTest::keyClick(window, Qt::Key_Escape);
        EXPECT_FALSE(catalogueSheet ? view->providerCatalogue() : view->savedSessions());
    }
    // Carries out pending deleteLater requests now, while the page and the hub still exist, and
    // not at some later point in another test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(SetupPanel, DocumentationLinksOpenHerdrsPages)
{
    auto view = make();
    // Collects the page's own links first and the catalogue's after them, so the order of the
    // paths below reflects both the place and the position of each link.
    for (PanelTextButton* link : view->links()) {
        link->click();
    }
    view->catalogueButton()->click();
    for (PanelTextButton* link : view->catalogueSheet()->findChildren<PanelTextButton*>()) {
        link->click();
    }
    QStringList paths;
    for (const QUrl& url : opened) {
        paths.append(url.path());
    }
    EXPECT_EQ(paths, (QStringList{"/docs/integrations/", "/docs/install/", "/docs/connecting-machines/"}));
    // The comparison above looks at paths alone, so this makes sure that each address is also well
    // formed and names a host.
    for (const QUrl& url : opened) {
        EXPECT_TRUE(url.isValid() && !url.host().isEmpty()) << url.toString().toStdString();
    }
}

namespace {

// A hub whose live Codex listing fails and whose other neighbours are quiet.
HerdrClient::Services failingCodex()
{
    HerdrClient::Services services;
    // Succeeds with an empty list, unlike the Codex listing below, so the one error that turns up
    // can be traced to the Codex listing.
    services.scanExternal = []() -> QCoro::Task<Result<QList<HerdrAgent>>> {
        co_return Result<QList<HerdrAgent>>(QList<HerdrAgent>());
    };
    services.listCodexLive = []() -> QCoro::Task<Result<QList<HerdrAgent>>> {
        co_return HerdrProtocol::failure("Codex app server is not running. Open Codex to start it.");
    };
    services.claudePermissions = std::make_unique<StubPermissions>();
    services.codexRequests = std::make_unique<StubCodexRequests>();
    services.installClaudeHook = [] {};
    // Answers nullopt, meaning no usage figures, without contacting any provider.
    services.codexUsage = []() -> QCoro::Task<std::optional<ProviderUsage>> { co_return std::nullopt; };
    return services;
}

// Scrolls the panel's list so that `target` shows near its top; null: to the end.
void scrollTo(HerdrSetupView& view, QWidget* target)
{
    // Lets pending layout work finish first; the scroll range and the target's position would
    // otherwise belong to the old layout.
    QCoreApplication::processEvents();
    auto* scroll = view.findChild<PanelScrollArea*>();
    // In a helper like this a failed assertion ends only the helper: the test is marked as failed
    // but goes on with the next line.
    ASSERT_NE(scroll, nullptr);
    const int end = scroll->verticalScrollBar()->maximum();
    // The target's position is measured within the scrolled content, not the window, and capped at
    // the end of the range. With a maximum of 300, a target at 450 scrolls to 300 and one at 120
    // to 120.
    scroll->verticalScrollBar()->setValue(target ? std::min(end, target->mapTo(scroll->widget(), QPoint()).y()) : end);
}

// The panel once a changed subtitle has rolled into place.
QImage renderPanel(HerdrSetupView& view, ManualClock& clock, const char* name)
{
    QCoreApplication::processEvents();  // the layout requests of rows added since the last pass
    // Moves the manual clock by the full length of the roll, so the picture shows the finished
    // subtitle and does not depend on how fast the test runs.
    clock.advance(Theme::panelHeading.subtitleRoll);
    return Gallery::renderBoth(view, QString::fromLatin1(name));
}

} // namespace

TEST(Gallery, SetupPanelDisconnectedConnectingConnectedWithErrorsAndBusy)
{
    ManualClock clock;
    HerdrOnPath herdr;
    const QString holdAgents = gate("gallery-agents");
    const QString holdStatus = gate("gallery-status");
    const QJsonObject status = textReply("claude: current (1.4)\ncodex: outdated (1.2)\nqodercli: not installed\n");
    // The first two status readings answer at once and the third is held, which gives the busy
    // pictures a steady state. The codex install fails on purpose, so that the panel has an error
    // message to show.
    herdr.fake.setScenario({
        {"session list --json", reply(sessionList({{"default", ""}, {"work", ""}}))},
        {"api schema --json", schema(3)},
        {"--session default agent list", held(reply(agentList({"p1", "p2"})), holdAgents)},
        {"--session work agent list", reply(agentList({"w1"}))},
        {"integration status", sequence({status, status, held(status, holdStatus)})},
        {"integration install codex", QJsonObject{{"error", "Codex hooks could not be written."}}},
    });
    SkelbrunePreferences::shared().setValue("herdrReconnect", false);
    HerdrClient hub(failingCodex());
    // Rows are put in directly, so the first picture has integrations and agents before anything
    // has been read from the fake.
    hub.integrationSetup()->setIntegrations({{"claude", "current (1.4)"}, {"codex", "outdated (1.2)"}});
    QCoreApplication::processEvents();
    HubSources::setAgents(hub, {agent("o1", "billing api", "working", true), agent("o2", "release notes", "idle", false)});
    HerdrSetupView view(hub, 400, [] {},
                        {{AgentProvider::codex, ConnectionState::subscription},
                         {AgentProvider::claude, ConnectionState::disconnected}},
                        QString("Finish signing in in your browser. The connection updates automatically."),
                        [](AgentProvider) {}, {[](const QUrl&) { return true; }, nullptr});
    view.show();
    const QImage disconnected = renderPanel(view, clock, "setup-panel-disconnected");
    // The image is 16 larger each way than the 400 by 390 pane.
    EXPECT_EQ(disconnected.size(), QSize(416, 406));

    view.connectButton()->click();
    // Waits for the integration reading to end as well, so that this picture shows the
    // connection's progress alone; the agent listing is still held.
    ASSERT_TRUE(waitUntil([&] { return hub.connecting() && !hub.integrationBusy(); }));
    QCoreApplication::processEvents();
    (void)renderPanel(view, clock, "setup-panel-connecting");

    release(holdAgents);
    ASSERT_TRUE(waitUntil([&] { return hub.connected() && hub.agents().size() == 3 && !hub.integrationBusy(); }));
    QCoreApplication::processEvents();
    SkelbrunePreferences::shared().setValue("herdrReconnect", false);  // no second connection
    hub.restoreConnection();  // the local discovery, whose live Codex listing fails
    ASSERT_TRUE(waitUntil([&] { return hub.codexConnectionError().has_value(); }));
    QCoreApplication::processEvents();
    // Called on the hub directly, not through a button. The scripted failure still ends the busy
    // state, and the message asserted below is what the next picture needs.
    hub.integrationSetup()->installIntegrations({"codex"});
    ASSERT_TRUE(waitUntil([&] { return !hub.integrationBusy(); }));
    QCoreApplication::processEvents();
    ASSERT_TRUE(hub.integrationSetup()->message().has_value());
    (void)renderPanel(view, clock, "setup-panel-connected-errors");
    scrollTo(view, view.shownLabel("Connected · 2 sessions"));
    (void)renderPanel(view, clock, "setup-panel-connected-integrations");

    view.checkButton()->click();
    // Waiting for the gate, not just for the busy flag, makes sure that the third status reading
    // is the one in progress for both busy pictures.
    ASSERT_TRUE(waitUntil([&] { return isHeld(holdStatus); }));
    QCoreApplication::processEvents();
    scrollTo(view, view.checkButton());
    (void)renderPanel(view, clock, "setup-panel-busy");
    view.setAdvanced(true);
    scrollTo(view, nullptr);
    (void)renderPanel(view, clock, "setup-panel-busy-advanced");
    // The gate has to open before the test ends, so that the reading can finish while the hub and
    // the fake still exist.
    release(holdStatus);
    ASSERT_TRUE(waitUntil([&] { return !hub.integrationBusy(); }));
    QCoreApplication::processEvents();
    hub.disconnect(HerdrClient::Reconnect::keep);
}

TEST(SetupPage, TheAgentsPanelPassesTheModelsValuesAgain)
{
    PanelWorld world;
    SkelbruneModel& model = *world.model;
    // Chosen before the panel is built, so that its first page is already the setup page and the
    // cast below can succeed.
    model.setSelectedTab(PanelTab::connections);
    SkelbruneView panel(model, [] {});
    // The panel's window on this tab: the page takes its height.
    panel.resize(416, 390 + 2 * int(AgentOverlaySurface::margin()));
    // Applies the layout at once; without it the sizes would wait for the event loop and the pane
    // would still have its old size.
    panel.layout()->activate();
    auto* setup = qobject_cast<HerdrSetupView*>(panel.page());
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(setup->paneSize(), QSize(int(model.selectorWidth()), 390));

    model.setSelectorWidth(360);
    panel.layout()->activate();
    EXPECT_EQ(setup->paneSize(), QSize(360, 390));
    const QString message = "Install Claude Code, then refresh connections.";
    model.setStatusMessage(message);
    // No events are processed between setting the message and looking for it, so a change in the
    // model has to reach the page within the same call. Clearing it with nullopt must remove the
    // label just as directly.
    EXPECT_NE(setup->shownLabel(OutsideText::block(message)), nullptr);
    model.setStatusMessage(std::nullopt);
    EXPECT_EQ(setup->shownLabel(OutsideText::block(message)), nullptr);
}
