#include "conversation/ConversationComposer.h"

#include "bridges/CodexRequestControllerInterface.h"
#include "commands/CardHeader.h"
#include "commands/CardKeys.h"
#include "commands/CardRow.h"
#include "commands/CommandMenu.h"
#include "commands/ResumePicker.h"
#include "conversation/AttachmentChips.h"
#include "conversation/ComposerActionButton.h"
#include "conversation/ComposerField.h"
#include "conversation/ConversationPanel.h"
#include "hub/DraftStore.h"
#include "hub/HerdrClient.h"
#include "slash_commands/ResumeEntries.h"
#include "support/AgentRows.h"
#include "support/AnsweringChooser.h"
#include "support/BridgeStubs.h"
#include "support/Gallery.h"
#include "support/HubSources.h"
#include "support/ManualClock.h"
#include "ui/CircleIconButton.h"
#include "support/DraftKeys.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QPointer>
#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>
#include <QtTest/qtestspontaneevent.h>

#include <gtest/gtest.h>
#include <qcoro/qcorosignal.h>

namespace {

AgentCommand command(const QString& name, AgentCommand::Kind kind = AgentCommand::Kind::runs())
{
    return AgentCommand{name, "does " + name, std::nullopt, kind, AgentCommand::Source::builtIn()};
}

QList<AgentCommand> catalogue()
{
    return {command("model"), command("mobile"), command("remote"), command("compact"), command("cost"), command("exit"),
            command("usage", AgentCommand::Kind::native(NativeCommand::usage)),
            command("resume", AgentCommand::Kind::native(NativeCommand::resume))};
}

HerdrAgent remoteAgentIn(const QString& state = "idle")
{
    HerdrAgent agent = AgentRows::remoteClaude();
    agent.state = state;
    return agent;
}

// A request controller that has joined the given conversations and does nothing else.

// Counts the presses of one key that reach the widget it watches.
struct PressCounter final : QObject {
    explicit PressCounter(int key) : key(key) {}
    int key;
    int presses = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        presses += event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == key;
        return false;
    }
};

// A plain window holding the composer at its bottom over a real panel and hub whose agents the test
// lists; prompts are logged instead of sent. Escape in the window counts as closing it.
struct Host {
    explicit Host(const QList<HerdrAgent>& remote, const QList<HerdrAgent>& live = {}) : hub(joinedServices({"thread-1"}))
    {
        HubSources::setConnectedMachines(hub, {"m1"});
        HubSources::setRemoteAgents(hub, remote);
        HubSources::setCodexAgents(hub, live);
        ConversationHubActions actions;
        actions.sendPrompt = [this](HerdrClient& client) {
            sent << client.draftStore()->draft(*client.selectedID());
            if (delivers) {
                client.draftStore()->setDraft(*client.selectedID(), QString());
            }
        };
        actions.listCommands = [](const QString&, const QString&) { return catalogue(); };
        panel = std::make_unique<ConversationPanel>(hub, nullptr, actions);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(14, 12, 14, 12);
        column->addStretch(1);
        composer = new ConversationComposer(*panel, &window);
        column->addWidget(composer);
        QObject::connect(new QShortcut(QKeySequence(Qt::Key_Escape), &window), &QShortcut::activated,
                         [this] { ++closes; });
        window.resize(510, 420);
    }

    void show()
    {
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        field()->setFocus();
    }

    [[nodiscard]] ComposerField* field() const { return composer->field(); }
    [[nodiscard]] bool menuShown() const { return composer->menu() && composer->menu()->isVisible(); }
    [[nodiscard]] int highlighted() const { return composer->menu()->highlighted(); }
    [[nodiscard]] QString draft() const { return panel->draft(); }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(field(), key, modifiers); }

    ManualClock clock;
    HerdrClient hub;
    QStringList sent;
    bool delivers = true;  // false: a send still under way, or one that failed, keeps the draft
    std::unique_ptr<ConversationPanel> panel;
    QWidget window;
    ConversationComposer* composer = nullptr;
    int closes = 0;
};

} // namespace

TEST(ConversationComposer, KeysWorkTheCommandMenuAndTheDraft)
{
    Host host({remoteAgentIn()});
    host.hub.select(remoteAgentIn(), false);
    host.show();
    const QString id = remoteAgentIn().id();

    QTest::keyClicks(host.field(), "/mo");
    ASSERT_TRUE(host.menuShown());
    EXPECT_EQ(host.composer->menu()->commands().size(), 3);
    // Menu keys never reach the field or the window.
    for (int i = 0; i < 3; ++i) {
        host.key(Qt::Key_Down);
    }
    EXPECT_EQ(host.highlighted(), 2);
    for (int i = 0; i < 3; ++i) {
        host.key(Qt::Key_Up);
    }
    EXPECT_EQ(host.highlighted(), 0);
    host.key(Qt::Key_Down);
    QTest::keyClicks(host.field(), "b");  // a draft change moves the highlight to the first row
    EXPECT_EQ(host.panel->state().commandIndex, 0);
    host.key(Qt::Key_Backspace);
    EXPECT_EQ(host.highlighted(), 0);

    host.key(Qt::Key_Tab);
    EXPECT_EQ(host.draft(), "/model ");
    EXPECT_EQ(host.field()->toPlainText(), "/model ");
    EXPECT_FALSE(host.menuShown());
    EXPECT_TRUE(host.sent.isEmpty());

    for (int i = 0; i < 4; ++i) {
        host.key(Qt::Key_Backspace);
    }
    ASSERT_TRUE(host.menuShown());
    host.key(Qt::Key_Escape);
    EXPECT_FALSE(host.menuShown());
    EXPECT_EQ(host.closes, 0);
    QTest::keyClicks(host.field(), "d");
    EXPECT_TRUE(host.menuShown());
    EXPECT_EQ(host.composer->menu()->commands().size(), 1);
    host.key(Qt::Key_Backspace);
    EXPECT_EQ(host.draft(), "/mo");
    EXPECT_FALSE(host.menuShown());
    host.key(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(host.draft(), "/mo\n");
    EXPECT_TRUE(host.sent.isEmpty());

    // Every edit is stored, the empty text included; Return on nothing sends nothing and stops there.
    for (int i = 0; i < 4; ++i) {
        host.key(Qt::Key_Backspace);
    }
    EXPECT_TRUE(DraftKeys::all(*host.hub.draftStore()).contains(host.hub.draftStore()->keyOf(id)));
    EXPECT_EQ(host.hub.draftStore()->draft(id), "");
    PressCounter window(Qt::Key_Return);
    host.window.installEventFilter(&window);
    host.key(Qt::Key_Return);
    host.window.removeEventFilter(&window);
    EXPECT_EQ(window.presses, 0);
    EXPECT_TRUE(host.sent.isEmpty());

    // Return with the menu chooses the highlighted row; Return and Ctrl+Return send a message.
    QTest::keyClicks(host.field(), "/co");
    host.key(Qt::Key_Down);
    host.key(Qt::Key_Return);
    QTest::keyClicks(host.field(), "Hello");
    host.key(Qt::Key_Return);
    QTest::keyClicks(host.field(), "Again");
    host.key(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(host.sent, (QStringList{"/cost", "Hello", "Again"}));
    host.key(Qt::Key_Escape);
    EXPECT_EQ(host.closes, 1);
}

TEST(ConversationComposer, StopOrSendFollowsTheAgentTheDraftAndTheAttachments)
{
    const HerdrAgent live = AgentRows::live("thread-1");
    const HerdrAgent gone = AgentRows::pane("default", "99");
    const struct {
        const char* name;
        HerdrAgent agent;
        QString draft;
        bool attached;
        ComposerActionButton::Mode mode;
        bool enabled;
        QString label;
        QString placeholder;
    } cases[] = {
        {"no agent row", gone, "hi", false, ComposerActionButton::Mode::send, false, "Send message", "Message agent…"},
        {"idle, blank", remoteAgentIn(), "", false, ComposerActionButton::Mode::send, false, "Send message",
         "Message pane 7…"},
        {"idle, typed", remoteAgentIn(), "hi", false, ComposerActionButton::Mode::send, true, "Send message", {}},
        {"replying, blank", remoteAgentIn("working"), " \n ", false, ComposerActionButton::Mode::stop, true,
         "Stop the agent", {}},
        {"replying, typed", remoteAgentIn("working"), "x", false, ComposerActionButton::Mode::send, false, "Send message", {}},
        {"replying, attached", remoteAgentIn("working"), "", true, ComposerActionButton::Mode::send, false,
         "Send message", {}},
        {"live, blank", live, "", false, ComposerActionButton::Mode::stop, true, "Stop the agent", {}},
        {"live, typed", live, "hi", false, ComposerActionButton::Mode::send, true, "Queue message in Codex",
         "Message live thre…"},
    };
    for (const auto& sample : cases) {
        SCOPED_TRACE(sample.name);
        const bool remote = !sample.agent.isCodexLive() && sample.agent.paneID != "99";
        Host host(remote ? QList<HerdrAgent>{sample.agent} : QList<HerdrAgent>{},
                  sample.agent.isCodexLive() ? QList<HerdrAgent>{sample.agent} : QList<HerdrAgent>{});
        host.hub.select(sample.agent, false);
        host.hub.draftStore()->setDraft(sample.agent.id(), sample.draft);
        if (sample.attached) {
            host.panel->update([&](auto& state) {
                state.attachments[host.hub.draftStore()->keyOf(sample.agent.id())] = {QUrl::fromLocalFile("/tmp/a.pdf")};
            });
        }
        const ComposerActionButton& button = *host.composer->actionButton();
        EXPECT_EQ(button.mode(), sample.mode);
        EXPECT_EQ(button.isEnabled(), sample.enabled);
        EXPECT_EQ(button.accessibleName(), sample.label);
        EXPECT_EQ(button.symbol(), sample.mode == ComposerActionButton::Mode::stop ? "stop.fill" : "arrow.up");
        EXPECT_EQ(button.toolTip(), sample.mode == ComposerActionButton::Mode::stop ? "Stop (Ctrl+.)" : "Send message (Enter)");
        if (!sample.placeholder.isEmpty()) {
            EXPECT_EQ(host.field()->placeholderText().remove(QChar(0x2068)).remove(QChar(0x2069)), sample.placeholder);
        }
    }
}

TEST(ConversationComposer, AttachGoesWhereTheAgentsFilesGo)
{
    const HerdrAgent live = AgentRows::live("thread-1");
    const HerdrAgent outside = AgentRows::outside(12, "claude");
    const HerdrAgent gone = AgentRows::pane("default", "99");
    const struct {
        const char* name;
        HerdrAgent agent;
        bool chooser;
        bool remoteFiles;
        bool dailyFiles;
        int attached;
    } cases[] = {
        {"saved machine", remoteAgentIn(), false, true, false, 0},
        {"live Codex", live, false, false, true, 0},
        {"outside terminal", outside, true, false, false, 1},
        {"no agent row", gone, true, false, false, 0},
    };
    QTemporaryDir folder;
    const QString file = folder.filePath("notes.txt");
    QFile(file).open(QIODevice::WriteOnly);
    for (const auto& sample : cases) {
        SCOPED_TRACE(sample.name);
        Host host({remoteAgentIn()}, {live});
        HubSources::setExternalAgents(host.hub, {outside});
        host.hub.select(sample.agent, false);
        auto chooser = std::make_shared<AnsweringChooser>(QStringList{file});
        host.composer->setChooser(chooser);
        host.composer->attachButton()->click();
        EXPECT_EQ(chooser->requests.size(), sample.chooser ? 1 : 0);
        EXPECT_EQ(host.panel->state().remoteFiles, sample.remoteFiles);
        EXPECT_EQ(host.panel->state().dailyControls, sample.dailyFiles);
        EXPECT_EQ(host.panel->state().dailyTab == "Files", sample.dailyFiles);
        EXPECT_EQ(host.panel->attachments().size(), sample.attached);
    }
}

// What was typed and attached for one agent stays with it when Herdr lists another agent under the same
// id (another terminal in the pane, another program): the other starts with an empty field and no files,
// so Return sends it nothing, and the first one's text and files are back when it is listed again.
TEST(ConversationComposer, ADraftAndItsFilesStayWithTheAgentTheyWereTypedFor)
{
    const HerdrAgent first = remoteAgentIn();
    HerdrAgent otherTerminal = first;
    otherTerminal.terminalID = "t9";
    HerdrAgent otherProgram = first;
    otherProgram.provider = "codex";
    const HerdrAgent pane = AgentRows::pane("default", "3", "claude", std::nullopt, QString("t3"));
    HerdrAgent paneRelisted = pane;
    paneRelisted.terminalID = "t4";
    QTemporaryDir folder;
    const QString file = folder.filePath("notes.txt");
    QFile(file).open(QIODevice::WriteOnly);

    Host host({first});
    HubSources::setAgents(host.hub, {pane});
    host.hub.select(first, false);
    host.show();
    QTest::keyClicks(host.field(), "for the first");
    for (const HerdrAgent& other : {otherTerminal, otherProgram}) {
        SCOPED_TRACE(other.provider.toStdString() + " " + other.terminalID->toStdString());
        HubSources::setRemoteAgents(host.hub, {other});
        QCoreApplication::processEvents();  // the window reads the hub once per turn of the event loop
        ASSERT_EQ(host.hub.selectedID(), first.id());
        EXPECT_EQ(host.field()->toPlainText(), "");
        host.key(Qt::Key_Return);
        EXPECT_TRUE(host.sent.isEmpty()) << host.sent.join(" | ").toStdString();
        HubSources::setRemoteAgents(host.hub, {first});
        QCoreApplication::processEvents();
        EXPECT_EQ(host.field()->toPlainText(), "for the first");
    }

    host.hub.select(pane, false);
    host.panel->attach(pane, {QUrl::fromLocalFile(file)});
    ASSERT_EQ(host.panel->attachments().size(), 1);
    HubSources::setAgents(host.hub, {paneRelisted});
    EXPECT_TRUE(host.panel->attachments().isEmpty());
    HubSources::setAgents(host.hub, {pane});
    EXPECT_EQ(host.panel->attachments(), QList<QUrl>{QUrl::fromLocalFile(file)});
}

namespace {

// A chooser whose dialog stays open until the test names the files chosen.
class HeldChooser final : public platform::FileChooser {
public:
    QCoro::Task<std::optional<QString>> chooseFile(Request) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QStringList>> chooseSeveral(Request) override
    {
        ++open;
        co_await qCoro(&m_gate, &QAction::triggered);
        --open;
        co_return QStringList{m_chosen};
    }
    void choose(const QString& path)
    {
        m_chosen = path;
        m_gate.trigger();
    }
    int open = 0;

private:
    QAction m_gate;
    QString m_chosen;
};

} // namespace

// The file chosen belongs to the agent whose paperclip was pressed, whoever is selected when the dialog
// closes.
TEST(ConversationComposer, AChosenFileGoesToTheAgentWhosePaperclipWasPressed)
{
    const HerdrAgent first = AgentRows::outside(12, "claude");
    const HerdrAgent second = AgentRows::outside(13, "claude");
    QTemporaryDir folder;
    const QString file = folder.filePath("notes.txt");
    QFile(file).open(QIODevice::WriteOnly);
    Host host({});
    HubSources::setExternalAgents(host.hub, {first, second});
    host.hub.select(first, false);
    auto chooser = std::make_shared<HeldChooser>();
    host.composer->setChooser(chooser);
    host.composer->attachButton()->click();
    ASSERT_EQ(chooser->open, 1);

    host.hub.select(second, false);
    chooser->choose(file);
    ASSERT_TRUE(QTest::qWaitFor([&] { return chooser->open == 0; }));
    EXPECT_TRUE(host.panel->attachments().isEmpty());
    host.hub.select(first, false);
    EXPECT_EQ(host.panel->attachments(), QList<QUrl>{QUrl::fromLocalFile(file)});
}

TEST(ConversationComposer, FieldGrowsToFiveLinesAndMenuAndCardFloatAboveIt)
{
    Host host({remoteAgentIn()});
    host.hub.select(remoteAgentIn(), false);
    host.show();
    const int oneLine = host.field()->height();
    EXPECT_GE(oneLine, 38);
    const struct {
        QString draft;
        int lines;
    } cases[] = {{"a", 1}, {"a\nb", 2}, {"1\n2\n3\n4\n5", 5}, {"1\n2\n3\n4\n5\n6\n7", 5}};
    for (const auto& sample : cases) {
        host.hub.draftStore()->setDraft(remoteAgentIn().id(), sample.draft);
        EXPECT_EQ(host.field()->shownLines(), sample.lines) << sample.draft.toStdString();
    }
    EXPECT_EQ(host.field()->height(), 5 * host.field()->fontMetrics().lineSpacing() + 18);

    host.hub.draftStore()->setDraft(remoteAgentIn().id(), "/co");
    ASSERT_TRUE(host.menuShown());
    CommandMenu& menu = *host.composer->menu();
    EXPECT_EQ(menu.parentWidget(), &host.window);
    EXPECT_FALSE(menu.isWindow());
    const QRect text(host.field()->viewport()->mapTo(&host.window, QPoint(0, 0)), host.field()->viewport()->size());
    // 6 above the field's frame, centred on its text.
    EXPECT_EQ(menu.geometry().bottom() + 1 + 6, host.field()->mapTo(&host.window, QPoint(0, 0)).y());
    EXPECT_EQ(menu.geometry().center().x(), text.center().x());
    EXPECT_TRUE(host.field()->hasFocus());
    // Clicking a row chooses its command.
    QTest::mouseClick(menu.row(1), Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(host.sent, QStringList{"/cost"});

    // A native command's card takes the menu's place and its header closes it.
    host.panel->openNative(NativeCommand::usage);
    host.hub.draftStore()->setDraft(remoteAgentIn().id(), "/co");
    EXPECT_FALSE(host.menuShown());
    EXPECT_FALSE(host.composer->keyMonitor().isActive());
    ASSERT_TRUE(host.composer->nativeCard());
    auto* header = host.composer->nativeCard()->findChild<CardHeader*>();
    ASSERT_TRUE(header);
    EXPECT_EQ(header->titleLabel()->text(), "Usage");
    header->closeButton()->click();
    // The card's close waits for the click to be handled before it takes the card away.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !host.panel->state().nativeSheet; }));
    EXPECT_TRUE(host.menuShown());
    host.window.hide();
    EXPECT_FALSE(host.composer->keyMonitor().isActive());
}

// The field's hint names the agent on one line, ended by "…": a title longer than the field is cut short
// there, for a live Codex conversation and a pane alike, and shows whole again in a field wide enough.
TEST(ConversationComposer, TheHintEndsInAnEllipsisOnOneLine)
{
    const QString path = QStringLiteral("RUN: echo tui1 > /home/me/projects/skelbrune/build/tui-checks/first-run/output.txt");
    HerdrAgent live = AgentRows::live("thread-1");
    const struct {
        const char* kind;
        HerdrAgent agent;
        QString title;
    } cases[] = {{"live short", live, "Fix the parser"}, {"live long", live, path},
                 {"pane short", remoteAgentIn(), "Fix the parser"}, {"pane long", remoteAgentIn(), path}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        HerdrAgent agent = c.agent;
        agent.title = c.title;
        Host host(agent.isCodexLive() ? QList<HerdrAgent>{} : QList<HerdrAgent>{agent},
                  agent.isCodexLive() ? QList<HerdrAgent>{agent} : QList<HerdrAgent>{});
        host.hub.select(agent, false);
        host.hub.draftStore()->setDraft(agent.id(), QString());
        host.show();
        for (const int width : {510, 2000}) {
            host.window.resize(width, 420);
            QCoreApplication::processEvents();
            const QString hint = host.field()->placeholderText();
            const QFontMetrics metrics(host.field()->font());
            EXPECT_TRUE(hint.startsWith("Message ")) << hint.toStdString();
            EXPECT_TRUE(hint.endsWith(QStringLiteral("…"))) << hint.toStdString();
            EXPECT_LE(metrics.horizontalAdvance(hint), host.field()->viewport()->width()) << "a second line, hidden";
            if (width == 2000 || c.title.size() < 20) {
                EXPECT_EQ(hint, "Message " + c.title + QStringLiteral("…"));
            }
        }
    }
}

// A command chosen from the list and sent, by Return or a click, leaves no list over the window while
// its draft stays (the send under way, or failed and kept to try again): the list was answered. An edit
// brings it back.
TEST(ConversationComposer, AChosenCommandLeavesNoListWhileItsDraftStays)
{
    for (const bool click : {false, true}) {
        for (const bool delivers : {true, false}) {
            SCOPED_TRACE(std::string(click ? "click" : "Return") + (delivers ? " delivered" : " kept"));
            Host host({remoteAgentIn()});
            host.delivers = delivers;
            host.hub.select(remoteAgentIn(), false);
            host.hub.draftStore()->setDraft(remoteAgentIn().id(), QString());  // drafts are kept on disk
            host.show();
            QTest::keyClicks(host.field(), "/ex");
            ASSERT_TRUE(host.menuShown());
            if (click) {
                QTest::mouseClick(host.composer->menu()->row(0), Qt::LeftButton, {}, QPoint(4, 4));
            } else {
                host.key(Qt::Key_Return);
            }
            EXPECT_EQ(host.sent, QStringList{"/exit"});
            EXPECT_EQ(host.draft(), delivers ? "" : "/exit");
            EXPECT_FALSE(host.menuShown());
            if (!delivers) {
                host.key(Qt::Key_Backspace);
                EXPECT_TRUE(host.menuShown()) << "an edit brings the list back";
            }
        }
    }
}

// Sheets and dialogs are modal over the window: the floating menu and card stand above its content, so
// while one is up they are neither seen nor hit, and they come back as they were once it closes.
TEST(ConversationComposer, TheMenuAndTheCardStepAsideWhileASheetIsUp)
{
    using Flags = ConversationPanel::ViewState;
    const struct {
        const char* name;
        std::function<void(Flags&, bool)> set;
    } sheets[] = {
        {"remote files", [](Flags& flags, bool on) { flags.remoteFiles = on; }},
        {"live terminal", [](Flags& flags, bool on) { flags.interactiveTerminal = on; }},
        {"codex controls", [](Flags& flags, bool on) { flags.dailyControls = on; }},
        {"migration",
         [](Flags& flags, bool on) {
             flags.migration = on ? std::optional(AgentRows::outside(42, "claude")) : std::nullopt;
         }},
        {"rename", [](Flags& flags, bool on) { flags.renaming = on; }},
        {"end session", [](Flags& flags, bool on) { flags.confirmingClose = on; }},
    };
    // Whether a click at `point` of the window lands on `floating`.
    const auto hits = [](QWidget& window, QWidget& floating, QPoint point) {
        QWidget* hit = window.childAt(point);
        return hit && (hit == &floating || floating.isAncestorOf(hit));
    };
    for (const auto& sheet : sheets) {
        SCOPED_TRACE(sheet.name);
        Host host({remoteAgentIn()});
        host.hub.select(remoteAgentIn(), false);
        host.show();
        host.hub.draftStore()->setDraft(remoteAgentIn().id(), "/co");
        ASSERT_TRUE(host.menuShown());
        CommandMenu& menu = *host.composer->menu();
        const QPoint row = menu.row(0)->mapTo(&host.window, QPoint(4, 4));
        ASSERT_TRUE(hits(host.window, menu, row));

        host.panel->update([&](Flags& flags) { sheet.set(flags, true); });
        EXPECT_FALSE(host.menuShown());
        EXPECT_FALSE(hits(host.window, menu, row));
        EXPECT_FALSE(host.composer->keyMonitor().isActive());
        host.panel->update([&](Flags& flags) { sheet.set(flags, false); });
        EXPECT_TRUE(host.menuShown());
        EXPECT_TRUE(hits(host.window, menu, row));
        EXPECT_TRUE(host.composer->keyMonitor().isActive());

        host.panel->openNative(NativeCommand::usage);
        const QPointer<QWidget> card = host.composer->nativeCard();
        ASSERT_TRUE(card && card->isVisible());
        const QPoint inside = card->geometry().center();
        ASSERT_TRUE(hits(host.window, *card, inside));
        host.panel->update([&](Flags& flags) { sheet.set(flags, true); });
        EXPECT_FALSE(card->isVisible());
        EXPECT_FALSE(hits(host.window, *card, inside));
        host.panel->update([&](Flags& flags) { sheet.set(flags, false); });
        EXPECT_EQ(host.composer->nativeCard(), card.data()) << "the same card, with its picks";
        EXPECT_TRUE(card->isVisible());
        EXPECT_TRUE(hits(host.window, *card, inside));
        EXPECT_TRUE(host.sent.isEmpty()) << host.sent.join(" | ").toStdString();
    }
}

namespace {

// A conversation of the folder /work/app, so that the resume card has a row under Return.
void writeEarlierConversation()
{
    const QString earlier = qEnvironmentVariable("CLAUDE_CONFIG_DIR") + "/projects/" +
                            ResumeEntries::folderName("/work/app") + "/earlier.jsonl";
    QDir().mkpath(QFileInfo(earlier).path());
    QFile file(earlier);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"type":"user","sessionId":"earlier","message":{"content":"Earlier work"}})" "\n");
}

// One part of a key press as the window system hands it over: its shortcut override or the press itself.
void deliver(QWidget* target, QEvent::Type type, Qt::Key key, bool repeat = false, quint64 timestamp = 4711)
{
    const QString text = key == Qt::Key_Return ? QStringLiteral("\r") : QString();
    QKeyEvent event(type, key, Qt::NoModifier, text, repeat);
    event.setTimestamp(timestamp);
    QSpontaneKeyEvent::setSpontaneous(&event);
    QApplication::sendEvent(target, &event);
}

// Waits until the window has drawn `card` and lets half a second pass on the test's clock, so that the card
// takes Return.
void seenAwhile(ManualClock& clock, QWidget& card)
{
    ASSERT_TRUE(QTest::qWaitFor([&] { return card.findChild<CardKeys*>()->monitor().drawnInView(); }));
    clock.advance(std::chrono::milliseconds(500));
}

} // namespace

TEST(ConversationComposer, AnotherSelectionTakesAwayTheOpenCard)
{
    writeEarlierConversation();

    HerdrAgent first = remoteAgentIn();
    first.context = "/work/app";
    HerdrAgent second = AgentRows::remote("m1", "8", "claude");
    second.terminalID = "t8";
    const NativeCommand kinds[] = {NativeCommand::model, NativeCommand::context, NativeCommand::usage,
                                   NativeCommand::resume};
    for (const NativeCommand kind : kinds) {
        SCOPED_TRACE(int(kind));
        Host host({first, second});
        host.hub.select(first, false);
        host.show();
        host.panel->openNative(kind);
        ASSERT_TRUE(host.composer->nativeCard());
        if (auto* picker = qobject_cast<ResumePicker*>(host.composer->nativeCard())) {
            QSignalSpy loaded(picker, &ResumePicker::loaded);
            ASSERT_TRUE(picker->conversations() || loaded.wait());
            ASSERT_EQ(picker->shown().size(), 1);
        }

        host.hub.select(second, false);
        EXPECT_EQ(host.panel->state().nativeSheet, std::nullopt);
        EXPECT_EQ(host.composer->nativeCard(), nullptr);
        // Return now belongs to the second agent's empty field: nothing of the card goes to it.
        host.key(Qt::Key_Return);
        QCoreApplication::processEvents();
        EXPECT_TRUE(host.sent.isEmpty()) << host.sent.join(" | ").toStdString();
        EXPECT_EQ(host.draft(), "");
    }
}

// The Return that chooses "/resume" in the menu opens the card and nothing more, even when the card's list
// is ready before that press has been delivered (a quick read ends while the card is being built).
TEST(ConversationComposer, TheReturnThatOpensTheResumeCardChoosesNothingInIt)
{
    writeEarlierConversation();
    HerdrAgent agent = remoteAgentIn();
    agent.context = "/work/app";
    Host host({agent});
    host.hub.select(agent, false);
    host.show();
    QTest::keyClicks(host.field(), "/resume");
    ASSERT_TRUE(host.menuShown());

    deliver(host.field(), QEvent::ShortcutOverride, Qt::Key_Return);
    auto* picker = qobject_cast<ResumePicker*>(host.composer->nativeCard());
    ASSERT_TRUE(picker);
    QSignalSpy loaded(picker, &ResumePicker::loaded);
    ASSERT_TRUE(picker->conversations() || loaded.wait());
    ASSERT_EQ(picker->shown().size(), 1);
    deliver(host.field(), QEvent::KeyPress, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_TRUE(host.sent.isEmpty()) << host.sent.join(" | ").toStdString();
    ASSERT_EQ(host.composer->nativeCard(), picker);
    EXPECT_TRUE(picker->isVisible());

    // The next Return is the user's pick.
    seenAwhile(host.clock, *picker);
    host.key(Qt::Key_Return);
    EXPECT_EQ(host.sent, QStringList{"/resume earlier"});
}

// A Return held after "/resume": its first press opens the card, and the repeats the keyboard sends while
// it stays down choose nothing there and send nothing, whether Qt flags them or they come as X sends them,
// each a release and a press of one stamp. A held arrow still moves the highlight.
TEST(ConversationComposer, AHeldReturnOpensTheResumeCardAndChoosesNothing)
{
    writeEarlierConversation();
    for (const bool flagged : {true, false}) {
        SCOPED_TRACE(flagged ? "flagged" : "release and press");
        HerdrAgent agent = remoteAgentIn();
        agent.context = "/work/app";
        Host host({agent});
        host.hub.select(agent, false);
        host.show();
        QTest::keyClicks(host.field(), "/resume");
        ASSERT_TRUE(host.menuShown());

        quint64 stamp = 100;
        const auto press = [&](Qt::Key key, bool repeat) {
            QWidget* target = QApplication::focusWidget();
            deliver(target, QEvent::ShortcutOverride, key, repeat, ++stamp);
            deliver(target, QEvent::KeyPress, key, repeat, stamp);
        };
        const auto held = [&](Qt::Key key) {
            if (flagged) {
                press(key, true);
                return;
            }
            QWidget* target = QApplication::focusWidget();
            deliver(target, QEvent::KeyRelease, key, false, ++stamp);
            deliver(target, QEvent::ShortcutOverride, key, false, stamp);
            deliver(target, QEvent::KeyPress, key, false, stamp);
        };
        press(Qt::Key_Return, false);
        auto* picker = qobject_cast<ResumePicker*>(host.composer->nativeCard());
        ASSERT_TRUE(picker);
        QSignalSpy loaded(picker, &ResumePicker::loaded);
        ASSERT_TRUE(picker->conversations() || loaded.wait());
        ASSERT_EQ(picker->shown().size(), 1);
        // Held past the card's first half second.
        seenAwhile(host.clock, *picker);
        for (int i = 0; i < 10; ++i) {
            held(Qt::Key_Return);
        }
        QCoreApplication::processEvents();
        EXPECT_TRUE(host.sent.isEmpty()) << host.sent.join(" | ").toStdString();
        ASSERT_EQ(host.composer->nativeCard(), picker);
        EXPECT_TRUE(picker->isVisible());
        EXPECT_EQ(host.draft(), "");

        held(Qt::Key_Down);
        held(Qt::Key_Up);
        EXPECT_EQ(picker->highlighted(), 0);
        press(Qt::Key_Return, false);
        EXPECT_EQ(host.sent, QStringList{"/resume earlier"});
    }
}

// With the resume card open, what the user types narrows its list and never lands in the draft behind it.
TEST(ConversationComposer, TypingWithTheResumeCardOpenSearchesItsList)
{
    writeEarlierConversation();
    HerdrAgent agent = remoteAgentIn();
    agent.context = "/work/app";
    Host host({agent});
    host.hub.select(agent, false);
    host.show();
    QTest::keyClicks(host.field(), "/resume");
    host.key(Qt::Key_Return);
    auto* picker = qobject_cast<ResumePicker*>(host.composer->nativeCard());
    ASSERT_TRUE(picker);
    QSignalSpy loaded(picker, &ResumePicker::loaded);
    ASSERT_TRUE(picker->conversations() || loaded.wait());

    QTest::keyClicks(QApplication::focusWidget(), "nothing like it");
    EXPECT_EQ(picker->searchField()->text(), "nothing like it");
    EXPECT_TRUE(picker->shown().isEmpty());
    for (int i = 0; i < int(QStringLiteral("nothing like it").size()); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    }
    QTest::keyClicks(QApplication::focusWidget(), "earl");
    ASSERT_EQ(picker->shown().size(), 1);
    seenAwhile(host.clock, *picker);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(host.sent, QStringList{"/resume earlier"});
    EXPECT_EQ(host.draft(), "");
    EXPECT_TRUE(QTest::qWaitFor([&] { return host.composer->nativeCard() == nullptr; }));
    EXPECT_EQ(QApplication::focusWidget(), host.field()) << "the keyboard is back in the composer";
}

// A draft given way to one line shows its cursor's; given its room back, it shows all its lines again,
// the first at the top, with no blank line below the last.
TEST(ConversationComposer, AFieldGivenItsRoomBackShowsItsFirstLineAgain)
{
    QWidget window;
    auto* field = new ComposerField({}, &window);
    field->setFixedWidth(400);
    window.show();
    field->setPlainText("Look at the failing test\nin the parser\nfirst");
    field->moveCursor(QTextCursor::End);
    const auto topLine = [&] { return field->cursorForPosition(QPoint(4, field->viewport()->height() / 6)).block().text(); };
    const auto bottomLine = [&] {
        return field->cursorForPosition(QPoint(4, field->viewport()->height() * 5 / 6)).block().text();
    };
    field->setCeiling(38);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(topLine(), "first") << "the cursor's line in view";
    field->setCeiling(QWIDGETSIZE_MAX);
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(field->height(), field->naturalHeight());
    EXPECT_EQ(topLine(), "Look at the failing test");
    EXPECT_EQ(bottomLine(), "first");
}
