/*
 * Runs the sheets, header menu and file-drop overlay of the conversation window on real widgets,
 * with the hub's agents set by hand or served by a fake Herdr. A sheet's life is a round trip: a
 * menu action or panel update sets a field in the panel's view state, ConversationSheets puts the
 * matching widget in the SheetLayer, and closing it clears the field and hides the layer. Tests
 * therefore look at both ends, the state and the layer. Some effects need the event loop, hence
 * the endTurn(), settle() and waitUntil() calls before results are read. Some tests draw widgets
 * to images and compare pixels.
 */
#include "codex_controls/CodexDailyControls.h"
#include "codex_state/CodexControlsState.h"
#include "conversation/ConversationDropTarget.h"
#include "conversation/ConversationHeader.h"
#include "conversation/ConversationSheets.h"
#include "conversation/EndSessionConfirmation.h"
#include "conversation/HerdrOutputView.h"
#include "conversation/PasteMonitor.h"
#include "conversation/RenameDialog.h"
#include "conversation/WindowSectionKit.h"
#include "pages/ExternalMigrationView.h"
#include "pages/RemoteAgentFiles.h"
#include "preferences/SkelbrunePreferences.h"
#include "support/Gallery.h"
#include "support/HubSources.h"
#include "support/TestEnvironment.h"
#include "support/WidgetText.h"
#include "terminal/HerdrTerminalSheet.h"
#include "ui/AgentOverlaySurface.h"
#include "ui/OverlayTextButton.h"
#include "ui/SheetLayer.h"

#include <QCheckBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace WindowSectionKit;

namespace {

// Equal arguments give an equal row, so tests call this again instead of keeping the agent.
// Passing another terminal models a new terminal in the same pane: the pane id stays p1 and only
// the terminal differs.
HerdrAgent paneWithTerminal(const QString& terminal = "tp1")
{
    return AgentRows::pane("default", "p1", "claude", std::nullopt, terminal);
}

// The window's header and sheets over a window state.
struct Sheets {
    // The layer is made first because the sheets are built on it, and members are initialised in
    // the order they are declared. Tests create this after their window object, so it is destroyed
    // before the panel and host it refers to.
    explicit Sheets(Window& w)
        : layer(new SheetLayer(&w.host)), sheets(*w.panel, *layer), header(*w.panel, {}, &w.host)
    {
    }
    SheetLayer* layer;
    ConversationSheets sheets;
    ConversationHeader header;
};

// Notes a key press that reaches `widget` itself.
struct KeyWitness : QObject {
    KeyWitness(QWidget& widget, bool& heard) : m_widget(widget), m_heard(heard) { widget.installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Once true it stays true, so later events cannot erase a key press already seen. The
        // caller's bool must outlive the witness, which holds only a reference.
        m_heard = m_heard || (watched == &m_widget && event->type() == QEvent::KeyPress);
        // Returning false lets the event go on to the widget; true would swallow the key and
        // change the behaviour being tested.
        return false;
    }
    QWidget& m_widget;
    bool& m_heard;
};

// Widgets freed with deleteLater() stay alive until their DeferredDelete event is handled. Sending
// those events here lets a test see a QPointer turn null without running an event loop.
void deliver() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

} // namespace

TEST(ConversationSheets, EachFlagPresentsItsSheetAndItsAgentsLeavingClosesIt)
{
    HerdrAgent live = AgentRows::live("thread-1");
    const struct {
        const char* name;
        HerdrAgent agent;
        std::function<void(ConversationPanel::ViewState&)> open;
        std::function<bool(const ConversationPanel::ViewState&)> isOpen;
        std::function<bool(QWidget*)> isItsSheet;
    } cases[] = {
        {"remote files", AgentRows::remoteClaude(), [](auto& state) { state.remoteFiles = true; },
         [](const auto& state) { return state.remoteFiles; },
         [](QWidget* sheet) { return qobject_cast<RemoteAgentFiles*>(sheet) != nullptr; }},
        {"live terminal", paneWithTerminal(), [](auto& state) { state.interactiveTerminal = true; },
         [](const auto& state) { return state.interactiveTerminal; },
         [](QWidget* sheet) { return qobject_cast<HerdrTerminalSheet*>(sheet) != nullptr; }},
        {"codex controls", live,
         [](auto& state) {
             // Set in the same update as the flag, so the sheet that opens is expected to start on
             // this tab.
             state.dailyTab = "Files";
             state.dailyControls = true;
         },
         [](const auto& state) { return state.dailyControls; },
         [](QWidget* sheet) {
             auto* controls = qobject_cast<CodexDailyControls*>(sheet);
             return controls && controls->state().tab() == "Files";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Window w;
        // Each agent is placed in the hub list that fits its kind, and the lists that do not fit
        // it are emptied.
        HubSources::setRemoteAgents(w.hub, c.agent.isRemote() ? QList{c.agent} : QList<HerdrAgent>{});
        HubSources::setAgents(w.hub, c.agent.isRemote() || c.agent.isCodexLive() ? QList<HerdrAgent>{} : QList{c.agent});
        HubSources::setCodexAgents(w.hub, c.agent.isCodexLive() ? QList{c.agent} : QList<HerdrAgent>{});
        w.select(c.agent);
        Sheets s(w);
        w.panel->update(c.open);
        ASSERT_TRUE(s.layer->current());
        EXPECT_TRUE(c.isItsSheet(s.layer->current()));
        EXPECT_FALSE(s.layer->isHidden());

        // An Escape the sheet does not take closes it, and the window behind never hears it.
        bool windowHeard = false;
        KeyWitness witness(w.host, windowHeard);
        QTest::keyClick(s.layer->current(), Qt::Key_Escape);
        EXPECT_FALSE(c.isOpen(w.panel->state()));
        EXPECT_TRUE(s.layer->isHidden());
        EXPECT_FALSE(windowHeard);
        w.panel->update(c.open);
        ASSERT_TRUE(s.layer->current());

        // All three lists are emptied without asking which one held the agent. The flag and the
        // layer are read only after endTurn(), so the sheet may close later than the call that
        // removed its agent.
        HubSources::setAgents(w.hub, {});
        HubSources::setRemoteAgents(w.hub, {});
        HubSources::setCodexAgents(w.hub, {});
        endTurn();
        EXPECT_FALSE(c.isOpen(w.panel->state()));
        EXPECT_EQ(s.layer->current(), nullptr);
        EXPECT_TRUE(s.layer->isHidden());
    }
}

// A sheet belongs to the agent it was opened for. The checks follow w.select() directly, so the
// flag and the layer have to be cleared by the time that call returns.
TEST(ConversationSheets, AnotherSelectionClosesTheRemoteFileSheet)
{
    Window w;
    HubSources::setConnectedMachines(w.hub, {"m1"});
    HubSources::setRemoteAgents(w.hub, {AgentRows::remoteClaude()});
    HubSources::setAgents(w.hub, {paneWithTerminal()});
    w.select(AgentRows::remoteClaude());
    Sheets s(w);
    w.panel->update([](auto& state) { state.remoteFiles = true; });
    ASSERT_TRUE(qobject_cast<RemoteAgentFiles*>(s.layer->current()));

    // The local agent has no machine to send a file to: the sheet goes rather than follow it.
    w.select(paneWithTerminal());
    EXPECT_FALSE(w.panel->state().remoteFiles);
    EXPECT_EQ(s.layer->current(), nullptr);
    EXPECT_TRUE(s.layer->isHidden());
    w.select(AgentRows::remoteClaude());
    EXPECT_EQ(s.layer->current(), nullptr) << "nor does it come back with the first agent";
}

// The user moves an outside Claude Code conversation into Herdr from the options menu, on the fake Herdr.
TEST(ConversationSheets, ConnectThroughHerdrMovesAnOutsideConversation)
{
    const QString uuid = "0f8fad5b-d9cb-469f-a165-70867728950e";
    const QString project = TestEnvironment::path("projects/api");
    // The folder has to exist: the sheet refuses a missing one with the error checked further
    // down.
    QDir().mkpath(project);
    HerdrOnPath herdr;
    herdr.fake.setScenario({
        {"session list --json", reply(sessionList({{"default", ""}}))},
        {"--session default agent list", reply(agentList({"p9"}))},
        {"integration status", QJsonObject{{"stdout", "claude: current (1)\n"}}},
        {"--session default workspace create --cwd " + project + " --label outside 42 --no-focus",
         reply({{"result", QJsonObject{{"root_pane", QJsonObject{{"pane_id", "p9"}}}}}})},
        {"*", ok()},
    });
    Window w;
    w.hub.setExecutablePath(herdr.program());
    // The transcript path carries the conversation's id as its file name, and the sheet's field is
    // expected to show the uuid without the folder or ".jsonl". The 42 comes back in the workspace
    // label "outside 42" that the scenario answers.
    HerdrAgent source = AgentRows::outside(42, "claude", "/home/me/.claude/projects/x/" + uuid + ".jsonl");
    source.context = project;
    HubSources::setExternalAgents(w.hub, {source});
    w.select(source);
    Sheets s(w);
    item(*s.header.optionsMenu(), "Connect through Herdr…")->trigger();
    // The sheet may be destroyed once the move succeeds, so it is held by a QPointer, which turns
    // null rather than dangle.
    QPointer<ExternalMigrationView> sheet = qobject_cast<ExternalMigrationView*>(s.layer->current());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(w.panel->state().migration, source);
    EXPECT_TRUE(WidgetText::shown(*sheet).contains("Connect through Herdr"));
    EXPECT_EQ(sheet->conversationField()->text(), uuid);
    EXPECT_EQ(sheet->projectField()->text(), project);
    sheet->stoppedToggle()->setChecked(true);
    // A refused attempt emits moveFinished as well, so the count is 1 after the missing folder and
    // 2 after the move that works.
    QSignalSpy finished(sheet.data(), &ExternalMigrationView::moveFinished);

    // A failure stays in the sheet's own line.
    sheet->projectField()->setText(project + "/missing");
    sheet->resumeButton()->click();
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(sheet->error(), "Choose an existing project folder.");
    EXPECT_TRUE(sheet->errorLabel()->isVisibleTo(sheet));
    EXPECT_EQ(s.layer->current(), sheet);

    // While it connects, Escape does no more than the disabled Cancel.
    sheet->projectField()->setText(project);
    sheet->resumeButton()->click();
    ASSERT_TRUE(sheet->busy());
    ASSERT_FALSE(sheet->cancelButton()->isEnabled());
    QTest::keyClick(sheet->conversationField(), Qt::Key_Escape);
    EXPECT_EQ(s.layer->current(), sheet);
    EXPECT_TRUE(w.panel->state().migration.has_value());

    // The creation's conflict check waits on the clock.
    for (int i = 0; i < 2 && finished.count() < 2; ++i) {
        // Time is moved only once something waits on the manual clock, since an advance made
        // before the timer is set would not count towards it. At most two steps of one second are
        // given, and the loop ends early when the move is finished.
        ASSERT_TRUE(waitUntil([&] { return w.clock.pendingCount() > 0 || finished.count() == 2; }));
        w.clock.advance(std::chrono::seconds(1));
    }
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 2; }));
    // Null passes here, as the sheet may be gone by now. The text after << is evaluated only when
    // the expectation fails, which needs a live sheet with an error, so sheet->error() is not
    // reached through a null pointer. The lambda adds the calls the fake received.
    EXPECT_FALSE(sheet && sheet->error()) << sheet->error().value_or("").toStdString() << " after " << [&] {
        QStringList lines;
        for (const QJsonObject& call : herdr.fake.calls()) {
            lines << QJsonDocument(call).toJson(QJsonDocument::Compact);
        }
        return lines.join('\n').toStdString();
    }();
    EXPECT_FALSE(w.panel->state().migration.has_value());
    EXPECT_TRUE(s.layer->isHidden());
    ASSERT_TRUE(w.hub.selectedID().has_value());
    EXPECT_TRUE(w.hub.selectedID()->contains("p9"));
    // One call in total: the attempt with the missing folder must have created no workspace.
    EXPECT_EQ(herdr.callsOf({"--session", "default", "workspace", "create", "--cwd", project, "--label", "outside 42",
                             "--no-focus"}),
              1);
}

// The terminal id decides: a changed title keeps the same widget, while a changed terminalID
// replaces it even though the pane and the flag stay as they were.
TEST(ConversationSheets, ANewTerminalGetsANewLiveTerminalSheet)
{
    Window w;
    HubSources::setAgents(w.hub, {paneWithTerminal()});
    w.select(paneWithTerminal());
    Sheets s(w);
    w.panel->update([](auto& state) { state.interactiveTerminal = true; });
    QPointer<HerdrTerminalSheet> first = s.sheets.terminalSheet();
    ASSERT_TRUE(first);

    HerdrAgent renamed = paneWithTerminal();
    renamed.title = "renamed";
    HubSources::setAgents(w.hub, {renamed});
    endTurn();
    EXPECT_EQ(s.sheets.terminalSheet(), first.data());

    HubSources::setAgents(w.hub, {paneWithTerminal("tp9")});
    endTurn();
    ASSERT_TRUE(s.sheets.terminalSheet());
    EXPECT_EQ(s.sheets.terminalSheet()->agent().terminalID, "tp9");
    // The replaced widget may still be waiting for its deferred deletion, so those deletions are
    // run before the pointer is checked.
    deliver();
    EXPECT_TRUE(first.isNull());

    // Its own close clears the flag.
    for (QPushButton* button : s.sheets.terminalSheet()->findChildren<QPushButton*>()) {
        if (button->text() == "Done") {
            button->click();
        }
    }
    EXPECT_FALSE(w.panel->state().interactiveTerminal);
    EXPECT_TRUE(s.layer->isHidden());
}

// The close commands the fake received are counted over the whole test: 0 after the cancelled,
// dismissed and outdated confirmations, then 1 after the confirmed one. A stray close on the way
// would break these counts.
TEST(ConversationSheets, EndSessionClosesOnlyTheAgentItWasOpenedFor)
{
    Connected w({{"--session default pane close p1", ok()}});
    Sheets s(w);
    QMenu& menu = *s.header.optionsMenu();
    const QStringList close{"pane", "close", "p1"};

    // Cancel, and Escape, close nothing.
    item(menu, "End session…")->trigger();
    auto* confirmation = qobject_cast<EndSessionConfirmation*>(s.layer->current());
    ASSERT_TRUE(confirmation);
    EXPECT_EQ(confirmation->agent(), w.agent);
    QTest::mouseClick(confirmation->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(w.panel->state().confirmingClose);
    EXPECT_TRUE(s.layer->isHidden());
    item(menu, "End session…")->trigger();
    QTest::keyClick(s.layer->current(), Qt::Key_Escape);
    EXPECT_FALSE(w.panel->state().confirmingClose);

    // Another selection dismisses it.
    const HerdrAgent other = AgentRows::outside(77, "claude");
    HubSources::setExternalAgents(w.hub, {other});
    item(menu, "End session…")->trigger();
    w.select(other);
    EXPECT_FALSE(w.panel->state().confirmingClose);
    EXPECT_TRUE(s.layer->isHidden());
    w.select(w.agent);

    // The agent's terminal changed while it was up: still nothing.
    item(menu, "End session…")->trigger();
    confirmation = qobject_cast<EndSessionConfirmation*>(s.layer->current());
    // Same pane, other terminal: the pane id would still fit the close command, yet what the user
    // agreed to end is no longer there, so the click must send nothing.
    HerdrAgent changed = w.agent;
    changed.terminalID = "t9";
    HubSources::setAgents(w.hub, {changed});
    QTest::mouseClick(confirmation->endButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(w.calls(close), 0);
    HubSources::setAgents(w.hub, {w.agent});

    item(menu, "End session…")->trigger();
    confirmation = qobject_cast<EndSessionConfirmation*>(s.layer->current());
    QTest::mouseClick(confirmation->endButton(), Qt::LeftButton);
    EXPECT_FALSE(w.panel->state().confirmingClose);
    ASSERT_TRUE(w.idle());
    settle();
    EXPECT_EQ(w.calls(close), 1);
}

// "End session" confirmed in the window, full or compact: once the pane is closed the hub drops the
// selection and the window closes, once. A close Herdr refuses (another terminal in the pane) leaves the
// window open on the agent with its status line; a pane that vanished from the list of a Herdr that answers
// ended all the same, and the window closes, once.
TEST(ConversationSheets, EndSessionClosesTheWindowOnceThePaneIsClosed)
{
    enum class Ending { closed, refused, vanished };
    const struct {
        Ending ending;
        bool compact;
        int closes;
    } cases[] = {{Ending::closed, false, 1}, {Ending::closed, true, 1}, {Ending::refused, false, 0}, {Ending::vanished, false, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.ending)) + (c.compact ? " compact" : ""));
        Connected w({{"--session default pane close p1", ok()}});
        int closes = 0;
        HerdrOutputView view(w.hub, [&closes] { ++closes; }, [](bool) {});
        view.panel().setCompact(c.compact);
        view.resize(view.sizeHint());
        view.show();
        endTurn();
        // The pane goes missing without any confirmation: the hub's list is emptied and
        // reconcileSelection() is called directly, after which the selection must be gone and the
        // window closed.
        if (c.ending == Ending::vanished) {
            HubSources::setAgents(w.hub, {});
            w.hub.reconcileSelection();
            endTurn();
        } else {
            if (c.ending == Ending::refused) {
                // The close command is still answered with ok(); what makes this ending a refusal
                // is the agent list, where p1 now has terminal t9. The scenario is replaced before
                // the click, so that the new list is what Herdr reports when the session is ended.
                QJsonObject scenario{{"--session default pane close p1", ok()}};
                scenario.insert("--session default agent list", reply({{"agents", QJsonArray{QJsonObject{
                    {"pane_id", "p1"}, {"agent", "claude"}, {"agent_status", "idle"}, {"terminal_id", "t9"}}}}}));
                w.herdr.fake.setScenario(scenario);
            }
            item(*view.findChild<ConversationHeader*>()->optionsMenu(), "End session…")->trigger();
            auto* confirmation = qobject_cast<EndSessionConfirmation*>(view.sheetLayer().current());
            ASSERT_TRUE(confirmation);
            QTest::mouseClick(confirmation->endButton(), Qt::LeftButton);
            ASSERT_TRUE(w.idle());
        }
        // Lets late work finish before counting, so a second close would show up as 2.
        settle();
        EXPECT_EQ(closes, c.closes);
        EXPECT_EQ(w.hub.selectedID().has_value(), c.ending == Ending::refused);
        if (c.ending == Ending::refused) {
            EXPECT_TRUE(w.hub.sendStatus().value(w.agent.id()).startsWith("Could not confirm closure."));
        }
    }
}

// The rows run in order and build on each other: each dialog must open with the name the row
// before left behind. "  Ada  " is stored as Ada, Escape on Grace leaves Ada, three spaces remove
// the entry and bring back "pane p1", and the keypad's Enter saves Lin just as Return would.
TEST(ConversationSheets, RenameStoresTheTrimmedNameOrRemovesIt)
{
    Window w;
    HubSources::setAgents(w.hub, {paneWithTerminal()});
    w.select(paneWithTerminal());
    const QString key = "agentTitle." + paneWithTerminal().id();
    w.hub.renameAgent(paneWithTerminal(), "Old");
    Sheets s(w);
    // The spy starts after the rename to Old, which would otherwise be counted too.
    QSignalSpy hubChanged(&w.hub, &HerdrClient::changed);
    const struct {
        QString typed;
        Qt::Key key;
        std::optional<QString> stored;
        QString shown;
    } cases[] = {
        {"  Ada  ", Qt::Key_Return, "Ada", "Ada"},
        {"Grace", Qt::Key_Escape, "Ada", "Ada"},
        {"   ", Qt::Key_Return, std::nullopt, "pane p1"},
        {"Lin", Qt::Key_Enter, "Lin", "Lin"},
    };
    int revision = 0;
    QString shown = "Old";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        item(*s.header.optionsMenu(), "Rename in Skelbrune…")->trigger();
        auto* dialog = qobject_cast<RenameDialog*>(s.layer->current());
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->field()->text(), shown);
        dialog->field()->clear();
        QTest::keyClicks(dialog->field(), c.typed);
        // While typing, the state holds the text as typed, spaces included; the trimmed form
        // appears only once it is saved.
        EXPECT_EQ(w.panel->state().name, c.typed);
        QTest::keyClick(dialog->field(), c.key);
        EXPECT_FALSE(w.panel->state().renaming);
        EXPECT_TRUE(s.layer->isHidden());
        const QVariant stored = SkelbrunePreferences::shared().value(key);
        // A missing key gives an invalid QVariant. Mapping that to nullopt keeps a removed name
        // apart from an empty one that was stored.
        EXPECT_EQ(stored.isValid() ? std::optional(stored.toString()) : std::nullopt, c.stored);
        // Each save raises the revision, removal included, and Escape does not: 1, 1, 2, 3 over
        // the four rows.
        revision += c.key == Qt::Key_Escape ? 0 : 1;
        EXPECT_EQ(w.panel->state().nameRevision, revision);
        EXPECT_EQ(s.header.title(), QString(c.shown));
        EXPECT_EQ(w.panel->displayTitle(), c.shown);
        shown = c.shown;
    }
    EXPECT_EQ(hubChanged.size(), 3) << "each save tells the hub's observers";
}

// The draft is there to give a stray key something to act on: if Return got past the dialog to the
// composer, "/mo" could be changed or sent, and the draft or sendStatus() would show it.
TEST(ConversationSheets, ReturnInTheRenameDialogSavesAndSendsNothing)
{
    Window w;
    HubSources::setAgents(w.hub, {paneWithTerminal()});
    w.select(paneWithTerminal());
    w.panel->setDraft("/mo");
    Sheets s(w);
    w.panel->update([](auto& state) {
        state.name = "Ada";
        state.renaming = true;
    });
    auto* dialog = qobject_cast<RenameDialog*>(s.layer->current());
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(s.layer->property("conversationSheet").toBool());
    EXPECT_TRUE(s.layer->isAncestorOf(dialog->field()));
    QTest::keyClick(dialog->field(), Qt::Key_Return);
    const QString key = "agentTitle." + paneWithTerminal().id();
    EXPECT_EQ(SkelbrunePreferences::shared().value(key), "Ada");
    EXPECT_EQ(w.panel->displayTitle(), "Ada");
    EXPECT_EQ(w.panel->draft(), "/mo");
    EXPECT_TRUE(w.hub.sendStatus().isEmpty());

    // Another selection dismisses the dialog: its name was the other agent's.
    const HerdrAgent other = AgentRows::pane("default", "p2");
    HubSources::setAgents(w.hub, {paneWithTerminal(), other});
    w.panel->update([](auto& state) {
        state.name = "Ada";
        state.renaming = true;
    });
    w.select(other);
    EXPECT_FALSE(w.panel->state().renaming);
    EXPECT_TRUE(s.layer->isHidden());
    EXPECT_FALSE(SkelbrunePreferences::shared().contains("agentTitle." + other.id()));
    w.select(paneWithTerminal());

    // Without an agent row nothing is stored.
    HubSources::setAgents(w.hub, {});
    w.panel->update([](auto& state) {
        state.name = "Bo";
        state.renaming = true;
    });
    ASSERT_TRUE(qobject_cast<RenameDialog*>(s.layer->current()));
    // With no row to rename, Save only closes the dialog: the revision stays at 1 from the first
    // save, and the stored name stays Ada rather than Bo.
    QTest::mouseClick(qobject_cast<RenameDialog*>(s.layer->current())->saveButton(), Qt::LeftButton);
    EXPECT_FALSE(w.panel->state().renaming);
    EXPECT_EQ(w.panel->state().nameRevision, 1);
    EXPECT_EQ(SkelbrunePreferences::shared().value(key), "Ada");
}

// "Save", which Return presses, is drawn as the default: tinted with the accent, unlike "Cancel".
TEST(ConversationSheets, TheRenameDialogMarksSaveAsItsDefault)
{
    Window w;
    HubSources::setAgents(w.hub, {paneWithTerminal()});
    w.select(paneWithTerminal());
    Sheets s(w);
    w.panel->update([](auto& state) { state.renaming = true; });
    auto* dialog = qobject_cast<RenameDialog*>(s.layer->current());
    ASSERT_TRUE(dialog);
    dialog->adjustSize();
    const QImage image = Gallery::render(*dialog);
    // Inside each button's tile, clear of its label.
    const auto fill = [&](const QWidget* button) {
        // The point lies 3 pixels in from the left edge at half height, mapped to the dialog
        // because the image uses the dialog's coordinates.
        return Gallery::at(image, QPointF(button->mapTo(dialog, QPoint(3, button->height() / 2))));
    };
    const QColor save = fill(dialog->saveButton());
    const QColor cancel = fill(dialog->cancelButton());
    EXPECT_NE(save, cancel);
    // Blue minus red measures the tint and not the brightness: any pure grey gives 0. Save must
    // lead Cancel by more than 0.05, so a slight rounding difference is not enough.
    EXPECT_GT(save.blueF() - save.redF(), cancel.blueF() - cancel.redF() + 0.05)
        << save.name(QColor::HexArgb).toStdString() << " " << cancel.name(QColor::HexArgb).toStdString();
}

// Dragging over the window is accepted and shows the overlay whether or not an agent is selected;
// only the drop depends on one. Without an agent the drop is left unaccepted and nothing is
// attached, but the overlay still has to go.
TEST(ConversationDropTarget, ShowsTheOverlayAndAttachesOnlyWithAnAgent)
{
    const QString pdf = TestEnvironment::writeFile(TestEnvironment::path("Invoice.pdf"), "%PDF-1.4\n");
    // Made outside the loop because the drag events keep only a pointer to it, so it has to
    // outlive each event sent.
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(pdf)});
    for (const bool withAgent : {false, true}) {
        SCOPED_TRACE(withAgent);
        Window w;
        HubSources::setAgents(w.hub, {paneWithTerminal()});
        if (withAgent) {
            w.select(paneWithTerminal());
        }
        auto* target = new ConversationDropTarget(*w.panel, &w.host);
        ASSERT_TRUE(target->overlay());
        EXPECT_TRUE(target->overlay()->testAttribute(Qt::WA_TransparentForMouseEvents));
        EXPECT_TRUE(target->overlay()->isHidden());

        QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&w.host, &enter);
        EXPECT_TRUE(enter.isAccepted());
        EXPECT_TRUE(w.panel->state().dropTargeted);
        EXPECT_FALSE(target->overlay()->isHidden());
        EXPECT_EQ(target->overlay()->geometry(), w.host.rect());

        QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&w.host, &drop);
        EXPECT_EQ(drop.isAccepted(), withAgent);
        EXPECT_FALSE(w.panel->state().dropTargeted);
        EXPECT_TRUE(target->overlay()->isHidden());
        QCoreApplication::processEvents();
        EXPECT_EQ(w.panel->attachments(), withAgent ? QList{QUrl::fromLocalFile(pdf)} : QList<QUrl>{});
    }
}

TEST(ConversationDropTarget, TheOverlaysLineIsSevenOnFiveOff)
{
    Window w;
    w.host.resize(526, 596);
    auto* target = new ConversationDropTarget(*w.panel, &w.host);
    w.panel->update([](auto& state) { state.dropTargeted = true; });
    const QImage image = Gallery::render(*target->overlay());
    // Along the straight top edge, the row of pixels inside the line (8 to 10 down): 7 lit, 5 clear.
    QString runs;
    // The 240 columns from 60 to 299 hold 20 periods of 12. Finding three periods in a row, 36
    // columns, proves the pattern wherever in a dash the sampling begins. Starting at 60 keeps
    // clear of the corner.
    for (int x = 60; x < 300; ++x) {
        runs += Gallery::at(image, QPointF(x, 9)).alphaF() > 0.5 ? '#' : '.';
    }
    const QString period = "#######.....";
    EXPECT_TRUE(runs.contains(period + period + period)) << runs.toStdString();
}

// Showing the host installs the monitor and hiding it removes it; asking again while one is
// installed must not add a second. The repeat round proves that hiding leaves the panel able to
// install one again.
TEST(ConversationDropTarget, ShowingAndHidingTwiceKeepsOnePasteMonitor)
{
    Window w;
    new ConversationDropTarget(*w.panel, &w.host);
    for (int round = 0; round < 2; ++round) {
        w.host.show();
        EXPECT_EQ(w.panel->findChildren<PasteMonitor*>().size(), 1);
        w.panel->installPasteMonitor(&w.host);
        EXPECT_EQ(w.panel->findChildren<PasteMonitor*>().size(), 1);
        w.host.hide();
        EXPECT_EQ(w.panel->findChildren<PasteMonitor*>().size(), 0);
    }
}

// ---- Gallery ----

TEST(Gallery, ConversationDropOverlay)
{
    Window w;
    AgentOverlaySurface surface;
    surface.resize(526, 596);
    auto* content = new QWidget;
    surface.setContent(content);
    surface.adjustSize();
    // adjustSize() may have changed the surface to fit its content, so the wanted size is set
    // again.
    surface.resize(526, 596);
    new ConversationDropTarget(*w.panel, &surface);
    const QImage before = Gallery::render(surface);
    w.panel->update([](auto& state) { state.dropTargeted = true; });
    const QImage targeted = Gallery::renderBoth(surface, "conversation-drop-overlay");
    // A drag over the window covers it with the drop overlay, which is gone again once the drag leaves.
    EXPECT_NE(targeted, before);
    EXPECT_GT(Gallery::brightPixels(targeted, targeted.rect()), Gallery::brightPixels(before, before.rect()));
    w.panel->update([](auto& state) { state.dropTargeted = false; });
    // Compared pixel for pixel with the picture taken before the drag, so anything the overlay
    // left behind would show.
    EXPECT_EQ(Gallery::render(surface), before);
}

TEST(Gallery, ConversationRenameDialogAndEndSessionConfirmation)
{
    Window w;
    HerdrAgent agent = paneWithTerminal();
    agent.title = "Fix the parser";
    HubSources::setAgents(w.hub, {agent});
    w.select(agent);
    w.host.resize(510, 580);
    Sheets s(w);
    auto* column = new QVBoxLayout(&w.host);
    column->addWidget(&s.header);
    column->addStretch(1);
    // With this attribute Qt goes through showing and layout without putting a window on the
    // screen.
    w.host.setAttribute(Qt::WA_DontShowOnScreen);
    w.host.show();  // lays the header out
    item(*s.header.optionsMenu(), "Rename in Skelbrune…")->trigger();
    ASSERT_NE(s.layer->current(), nullptr);
    const QImage rename = Gallery::renderBoth(*s.layer->current(), "conversation-rename-dialog");
    (void)Gallery::renderBoth(w.host, "conversation-rename-dialog-in-window");
    EXPECT_GT(Gallery::brightPixels(rename, rename.rect()), 0);
    // The first sheet is closed before the next is opened, so the second picture is of the
    // confirmation alone.
    RenameDialog::cancel(*w.panel);
    item(*s.header.optionsMenu(), "End session…")->trigger();
    ASSERT_NE(s.layer->current(), nullptr);
    const QImage end = Gallery::renderBoth(*s.layer->current(), "conversation-end-session");
    EXPECT_GT(Gallery::brightPixels(end, end.rect()), 0);
    EXPECT_NE(end, rename);
}
