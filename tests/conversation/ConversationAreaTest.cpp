#include "ColumnBlank.h"
#include "ContentKit.h"

#include "conversation/ActivityEntry.h"
#include "conversation/AgentTerminalReadingView.h"
#include "conversation/ConversationArea.h"
#include "conversation/ConversationContentTheme.h"
#include "conversation/ConversationHeader.h"
#include "conversation/LineClampLabel.h"
#include "conversation/ToolLine.h"
#include "conversation/TranscriptMessageRow.h"
#include "conversation/TypingBubble.h"
#include "conversation/TypingDots.h"
#include "platform/OutsideText.h"
#include "support/CopiedText.h"
#include "support/FakeWindowSystem.h"
#include "support/Gallery.h"
#include "support/HubSources.h"
#include "ui/FrameTicker.h"
#include "ui/OverlayStyle.h"
#include "ui/MessageText.h"
#include "ui/PanelScrollArea.h"
#include "ui/WholeRows.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

using namespace ContentKit;
using namespace HerdrTestKit;
using Content = ConversationArea::Content;

namespace {

QStringList kinds(const ConversationArea& area)
{
    QStringList names;
    for (const QWidget* entry : area.entries()) {
        names << QString::fromLatin1(entry->metaObject()->className());
    }
    return names;
}

QString readKey() { return paneRead("s", "1").join(' '); }

} // namespace

TEST(ConversationArea, ShowsExactlyOneKindOfContent)
{
    const HerdrAgent outsideCodex = AgentRows::outside(40, "codex");
    const HerdrAgent outsideClaude = AgentRows::outside(41, "claude");
    const HerdrAgent first = AgentRows::live("019a0000-0000-7000-8000-000000000001");
    const HerdrAgent second = AgentRows::live("019a0000-0000-7000-8000-000000000002");
    const QList<AgentTranscriptMessage> hello{message("u1", "user", "hello")};
    const QList<AgentTranscriptMessage> activityOnly{message("a1", "activity", "<summary>Checked</summary>")};

    World w;
    ConversationArea area(w.panel);

    // An outside Codex agent with no conversation of its own, while live conversations exist.
    HubSources::setCodexAgents(w.hub, {first, second});
    w.open(outsideCodex, {});
    EXPECT_EQ(area.content(), Content::codexChooser);
    ASSERT_EQ(area.entries().size(), 2);
    // Pressing one opens that conversation, its messages instead of the list.
    w.reader.answerAtOnce(AgentTranscriptSnapshot{hello, {}});
    static_cast<QAbstractButton*>(area.entries()[1])->click();
    endTurn();
    EXPECT_EQ(w.hub.selectedID(), second.id());
    EXPECT_TRUE(w.hub.seenAt().contains(second.id()));
    EXPECT_EQ(area.content(), Content::messages);
    EXPECT_EQ(kinds(area), (QStringList{"TranscriptMessageRow", "TypingBubble"}));  // a live conversation at work

    // An outside agent without a conversation: the hub's sentence, no way to the terminal text.
    HubSources::setCodexAgents(w.hub, {});
    w.open(outsideClaude, {});
    ASSERT_TRUE(w.hub.transcriptNotice());
    EXPECT_EQ(area.content(), Content::placeholder);
    EXPECT_EQ(area.placeholderNotice()->text(), OutsideText::block(*w.hub.transcriptNotice()));
    EXPECT_FALSE(area.viewTerminalButton()->isVisibleTo(&area));

    // A Herdr agent whose conversation is still loading: the loading sentence and the terminal link.
    w.reader.answerAtOnce(std::nullopt);
    w.list(herdrPane());
    w.hub.select(herdrPane(), false);
    EXPECT_EQ(area.content(), Content::placeholder);
    EXPECT_EQ(area.placeholderNotice()->text(), "Loading linked conversation…");
    ASSERT_TRUE(area.viewTerminalButton()->isVisibleTo(&area));
    area.viewTerminalButton()->click();
    EXPECT_TRUE(w.panel.state().raw);
    EXPECT_EQ(area.content(), Content::rawText);
    // No Herdr program here: the read failed, so it is not loading.
    EXPECT_EQ(area.rawText()->toPlainText(), "The terminal output could not be read.");

    // Only activity, hidden: an empty list and no placeholder.
    w.panel.update([](auto& state) { state.raw = false; });
    w.open(AgentRows::pane("s", "2", "claude", QStringLiteral("/c/b.jsonl"), QStringLiteral("t2")), activityOnly);
    EXPECT_EQ(area.content(), Content::messages);
    EXPECT_TRUE(area.entries().isEmpty());
}

// The conversation chosen for an outside Codex terminal stays that run's: the terminal's row becomes the
// conversation's and follows its state. Another run of the program has chosen nothing. Choosing again from
// the window's menu (after "/new" in the terminal) offers the list, the asking conversations first, and
// keeps the current choice until another is picked.
TEST(ConversationArea, AChosenCodexConversationBecomesTheTerminalsRow)
{
    HerdrAgent terminal = AgentRows::outside(4242, "codex");
    terminal.paneID = "4242:Mon Dec 14 09:00:00 2026";
    HerdrAgent first = AgentRows::live("019a0000-0000-7000-8000-000000000011");
    first.title = "First";
    HerdrAgent second = AgentRows::live("019a0000-0000-7000-8000-000000000012");
    second.title = "Second";
    const auto rows = [](const QList<HerdrAgent>& agents) {
        QStringList result;
        for (const HerdrAgent& agent : agents) {
            result << agent.id() + " " + agent.state;
        }
        return result;
    };
    World w;
    ConversationArea area(w.panel);
    ConversationHeader header(w.panel, {});
    HubSources::setCodexAgents(w.hub, {first, second});
    w.open(terminal, {});
    ASSERT_EQ(area.content(), Content::codexChooser);
    EXPECT_EQ(rows(w.hub.inventory().primary), QStringList{terminal.id() + " idle"});

    static_cast<QAbstractButton*>(area.entries()[1])->click();
    endTurn();
    EXPECT_EQ(w.hub.selectedID(), second.id());
    second.state = "blocked";
    HubSources::setCodexAgents(w.hub, {first, second});
    endTurn();
    EXPECT_EQ(rows(w.hub.inventory().primary), QStringList{second.id() + " blocked"});
    EXPECT_EQ(w.panel.snapshot().statusLabel, "Needs your answer");
    // Opening the terminal's row again opens the chosen conversation.
    w.hub.select(terminal, true);
    endTurn();
    EXPECT_EQ(w.hub.selectedID(), second.id());

    // The same process id started anew is another run, which has chosen nothing; it may be running the
    // conversation that asks.
    HerdrAgent rerun = terminal;
    rerun.paneID = "4242:Tue Dec 15 09:00:00 2026";
    HubSources::setExternalAgents(w.hub, {rerun});
    endTurn();
    EXPECT_EQ(rows(w.hub.inventory().primary), QStringList{rerun.id() + " blocked"});
    HubSources::setExternalAgents(w.hub, {terminal});
    endTurn();

    // From the conversation's window the user chooses again: the list shows, the asking one first, while
    // the choice so far holds.
    QAction* again = nullptr;
    emit header.optionsMenu()->aboutToShow();
    for (QAction* action : header.optionsMenu()->actions()) {
        again = action->text() == "Choose another Codex conversation…" ? action : again;
    }
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(again->isVisible());
    again->trigger();
    endTurn();
    EXPECT_EQ(w.hub.selectedID(), second.id());
    ASSERT_EQ(area.content(), Content::codexChooser);
    ASSERT_EQ(area.entries().size(), 2);
    EXPECT_EQ(area.entries()[0]->accessibleName(), "Second");
    EXPECT_EQ(rows(w.hub.inventory().primary), QStringList{second.id() + " blocked"});
    // Looking at another agent ends the choosing.
    w.hub.select(first, true);
    w.hub.select(second, true);
    endTurn();
    EXPECT_EQ(area.content(), Content::placeholder);
    again->trigger();
    endTurn();
    ASSERT_EQ(area.content(), Content::codexChooser);

    static_cast<QAbstractButton*>(area.entries()[1])->click();
    endTurn();
    EXPECT_EQ(w.hub.selectedID(), first.id());
    EXPECT_NE(area.content(), Content::codexChooser);
    // The conversation left behind still asks, and no terminal stands for it now: it lights a row of its own.
    EXPECT_EQ(rows(w.hub.inventory().primary), (QStringList{first.id() + " working", second.id() + " blocked"}));
    EXPECT_EQ(w.hub.openingAgent(terminal), first);
}

TEST(ConversationArea, ChooserToolTipShowsAHostNameAsTextAndTheTitleCapped)
{
    World w;
    ConversationArea area(w.panel);
    // A terminal program's name is whatever its file is called.
    HerdrAgent odd = AgentRows::outside(43, "codex");
    odd.externalProcess->hostApp = QStringLiteral("/opt/<img src=x>Term & co");
    odd.title = QString(100 * 1024, QLatin1Char('t'));  // any program can set its terminal's title
    HubSources::setCodexAgents(w.hub, {odd});
    w.open(AgentRows::outside(42, "codex"), {});
    ASSERT_EQ(area.content(), Content::codexChooser);
    ASSERT_EQ(area.entries().size(), 1);
    // Read as a tooltip reads it: markup when it looks like markup.
    const QString tip = area.entries().first()->toolTip();
    QTextDocument shown;
    if (Qt::mightBeRichText(tip)) {
        shown.setHtml(tip);
    } else {
        shown.setPlainText(tip);
    }
    EXPECT_TRUE(shown.toPlainText().contains(QStringLiteral("<img src=x>Term & co"))) << shown.toPlainText().toStdString();
    EXPECT_EQ(area.entries().first()->accessibleName(), QString(4096, QLatin1Char('t')) + QChar(0x2026));
}

TEST(ConversationArea, TerminalTextComesFromHerdr)
{
    World w;
    HerdrOnPath herdr;
    herdr.fake.setScenario({{readKey(), sequence({QJsonObject{{"stdout", ""}},
                                                  QJsonObject{{"stdout", "Background server has incompatible feature "
                                                                         "settings\n\n    1. Continue"}}})}});
    ConversationArea area(w.panel);
    HerdrAgent pane = herdrPane();
    pane.transcriptReference.reset();  // no conversation: the hub says why, the terminal text shows
    w.open(pane, {});
    ASSERT_TRUE(w.hub.transcriptNotice());
    EXPECT_EQ(area.content(), Content::readingView);
    EXPECT_EQ(area.readingView()->status(), "Loading agent output…");

    ASSERT_TRUE(waitUntil([&] { return w.hub.hasLoadedOutput(); }));
    endTurn();
    EXPECT_EQ(area.readingView()->status(), "No output yet.");
    w.panel.update([](auto& state) { state.raw = true; });
    EXPECT_EQ(area.rawText()->toPlainText(), "This terminal has no output yet.");
    EXPECT_TRUE(area.rawText()->isReadOnly());
    EXPECT_EQ(area.rawText()->font(), OverlayStyle::output());

    w.clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(waitUntil([&] { return !w.hub.output().isEmpty(); }));
    endTurn();
    EXPECT_EQ(copiedText(*area.rawText()), w.hub.output());
    w.panel.update([](auto& state) { state.raw = false; });
    EXPECT_TRUE(w.panel.startupAttention());
    EXPECT_TRUE(area.readingView()->showsSetup());
    ASSERT_EQ(area.readingView()->cards().size(), 2);
    settle();
}

TEST(ConversationArea, ListsMessagesByRole)
{
    const QString fiveLines = "running tests\nline 2\nline 3\nline 4\nline 5";
    World w;
    ConversationArea area(w.panel);
    area.resize(482, 800);
    w.open(herdrPane(), {message("u", "user", "Fix it"), message("a", "assistant", "Done"), message("t", "tool", fiveLines),
                         message("r", "tool-running", "cargo build"), message("x", "activity", "one"),
                         message("y", "activity", "two"), message("o", "system-note", "odd role")});
    EXPECT_EQ(kinds(area), (QStringList{"TranscriptMessageRow", "TranscriptMessageRow", "ToolLine", "ToolLine",
                                        "TranscriptMessageRow"}));
    auto* tool = static_cast<ToolLine*>(area.entries()[2]);
    EXPECT_EQ(tool->textLabel()->shownLines(400).size(), 2);
    EXPECT_EQ(tool->toolTip(), OutsideText::block(fiveLines));
    EXPECT_FALSE(tool->isRunning());
    EXPECT_TRUE(static_cast<ToolLine*>(area.entries()[3])->isRunning());
    EXPECT_FALSE(static_cast<TranscriptMessageRow*>(area.entries()[4])->isUser());

    const QWidget* reply = area.entries()[1];
    w.panel.update([](auto& state) { state.showActivity = true; });
    ASSERT_EQ(kinds(area).count("ActivityEntry"), 2);
    EXPECT_EQ(area.entries()[1], reply);  // the rows stay
    auto* activity = static_cast<ActivityEntry*>(area.entries()[4]);
    EXPECT_FALSE(activity->isExpanded());
    EXPECT_FALSE(activity->body()->isVisibleTo(activity));
    activity->disclosure()->click();
    EXPECT_TRUE(activity->body()->isVisibleTo(activity));
    EXPECT_EQ(activity->body()->text(), "one");
    EXPECT_TRUE(activity->body()->textInteractionFlags() & Qt::TextSelectableByMouse);
}

TEST(ConversationArea, KeepsRowsWhoseIdTextAndTimeStay)
{
    World w;
    ConversationArea area(w.panel);
    // An outside agent's conversation is read again every second.
    w.open(AgentRows::outside(60, "claude", QStringLiteral("/c/x.jsonl")),
           {message("1", "user", "same", "2026-12-14T09:00:00Z"), message("2", "assistant", "old")});
    const QList<QWidget*> before = area.entries();

    w.reader.answerAtOnce(AgentTranscriptSnapshot{{message("1", "assistant", "same", "2026-12-14T09:00:00Z"),
                                                   message("2", "assistant", "new")},
                                                  {}});
    w.clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(waitUntil([&] { return w.hub.transcript().last().text == "new"; }));
    ASSERT_EQ(area.entries().size(), 2);
    EXPECT_EQ(area.entries()[0], before[0]);  // the role changed, nothing else: the same row
    EXPECT_NE(area.entries()[1], before[1]);
}

TEST(ConversationArea, TypingBubbleFollowsTheReplyAndReduceMotion)
{
    FakeWindowSystem windows;
    FrameTicker::shared().setWindowSystem(&windows);
    World w;
    ConversationArea area(w.panel);
    area.show();
    w.open(herdrPane("working"), {message("1", "user", "go")});
    ASSERT_TRUE(w.panel.agentIsReplying());
    ASSERT_TRUE(area.typingBubble());
    EXPECT_EQ(area.entries().last(), area.typingBubble());
    EXPECT_EQ(area.typingBubble()->accessibleName(), "Agent is working");
    EXPECT_TRUE(area.typingBubble()->dots()->isAnimating());
    area.hide();
    EXPECT_FALSE(area.typingBubble()->dots()->isAnimating());  // no frames for a closed window
    area.show();

    w.panel.update([](auto& state) { state.raw = true; });
    EXPECT_FALSE(area.typingBubble());
    windows.setReduceMotion(true);
    w.panel.update([](auto& state) { state.raw = false; });
    ASSERT_TRUE(area.typingBubble());
    const TypingDots* dots = area.typingBubble()->dots();
    EXPECT_FALSE(dots->isAnimating());
    w.clock.advance(std::chrono::milliseconds(700));
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(dots->opacity(i), 0.6);
    }

    // Without Reduce Motion it fades out before it goes.
    windows.setReduceMotion(false);
    HubSources::setAgents(w.hub, {herdrPane("idle")});
    endTurn();
    EXPECT_FALSE(area.typingBubble());
    auto* leaving = qobject_cast<TypingBubble*>(area.entries().last());
    ASSERT_TRUE(leaving);
    w.clock.advance(std::chrono::milliseconds(100));
    EXPECT_GT(leaving->presence(), 0);
    EXPECT_LT(leaving->presence(), 1);
    w.clock.advance(std::chrono::milliseconds(100));
    QCoreApplication::processEvents();
    EXPECT_EQ(kinds(area), QStringList{"TranscriptMessageRow"});
    FrameTicker::shared().setWindowSystem(nullptr);
}

// In the frame's scroll view the area takes its height for the view's width, so long conversations scroll
// and long lines never widen it.
TEST(ConversationArea, FillsTheScrollViewsWidth)
{
    World w;
    QScrollArea scroll;
    scroll.setWidgetResizable(true);
    scroll.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* area = new ConversationArea(w.panel);
    scroll.setWidget(area);
    scroll.resize(482, 300);
    QList<AgentTranscriptMessage> messages;
    for (int i = 0; i < 30; ++i) {
        messages << message(QString::number(i), i % 2 ? "assistant" : "user",
                            QString("A fairly long message that wraps over more than one line, number %1. ").arg(i).repeated(2));
    }
    messages << message("long", "assistant", QString(300, QLatin1Char('x')));
    w.open(herdrPane(), messages);
    scroll.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(area->width(), scroll.viewport()->width());
    EXPECT_GE(area->height(), area->heightForWidth(area->width()));
    EXPECT_GT(scroll.verticalScrollBar()->maximum(), 0);
}

// A view that lacks only the blank below the last line shows everything there is: it has nothing to
// scroll, and no scroll bar over blank. One pixel less and the last line is cut, so it scrolls.
TEST(ConversationArea, AViewShortOfOnlyTheBlankBelowTheLastLineDoesNotScroll)
{
    World w;
    PanelScrollArea scroll;
    auto* area = new ConversationArea(w.panel);
    scroll.setContent(area);
    scroll.resize(472, 400);
    // Its conversation still loading: the loading sentence and the terminal link.
    w.reader.answerAtOnce(std::nullopt);
    w.list(herdrPane());
    w.hub.select(herdrPane(), false);
    ASSERT_EQ(area->content(), Content::placeholder);
    scroll.show();
    QCoreApplication::processEvents();
    const QWidget* last = area->placeholderNotice();
    ASSERT_TRUE(last->isVisibleTo(area));
    if (area->viewTerminalButton()->isVisibleTo(area)) {
        last = area->viewTerminalButton();
    }
    // Where its last line ends laid out at its own height: the blank below it is the same in any view.
    const int full = area->heightForWidth(472);
    const int lastLine = full - (area->height() - last->mapTo(area, QPoint(0, last->height())).y());
    ASSERT_GT(full, lastLine) << "no blank below the last line";
    const struct {
        int view;
        bool scrolls;
    } cases[] = {{full, false}, {full - 1, false}, {lastLine, false}, {lastLine - 1, true}};
    for (const auto& c : cases) {
        scroll.resize(472, c.view);
        QCoreApplication::processEvents();
        EXPECT_EQ(scroll.verticalScrollBar()->maximum() > 0, c.scrolls) << c.view;
        EXPECT_EQ(area->height() > scroll.viewport()->height(), c.scrolls) << c.view;
    }
}

// Scrolled to its end in a view of any height lower than it, the area shows its last lines whole from the
// view's bottom up: no line is cut at the view's top edge (what is left above the first whole line stays
// blank: less than a line, with what its box keeps below it, beside the spacing an entry keeps), no line
// is out of view at its bottom, and a box (a card of the excerpt, the user's bubble) the top edge would
// cut stands closed there.
TEST(ConversationArea, AStripShowsItsLastLinesWholeFromItsBottom)
{
    // Each line of the excerpt's cards and of the messages, in the view's coordinates.
    const auto shownLines = [](const QScrollArea& scroll) {
        QList<QPair<int, int>> lines;
        const QWidget& port = *scroll.viewport();
        for (const ExcerptText* text : scroll.widget()->findChildren<ExcerptText*>()) {
            const int at = text->mapTo(&port, QPoint()).y();
            for (const auto& [top, bottom] : text->lines()) {
                lines.append({at + top, at + bottom});
            }
        }
        for (const MessageText* text : scroll.widget()->findChildren<MessageText*>()) {
            const QPoint at = text->viewport()->mapTo(&port, QPoint());
            for (QTextBlock block = text->document()->begin(); block.isValid(); block = block.next()) {
                for (int i = 0; block.layout() && i < block.layout()->lineCount(); ++i) {
                    QTextCursor cursor(block);
                    cursor.setPosition(block.position() + block.layout()->lineAt(i).textStart());
                    const int top = text->cursorRect(cursor).top() + at.y();
                    lines.append({top, top + int(block.layout()->lineAt(i).height())});
                }
            }
        }
        return lines;
    };
    const QString screen = QStringLiteral(
        "The build failed in the parser's tests after the last change to the way records are read.\n\n"
        "    FAIL parser/records_test.cpp:88\n    expected 12 records, got 11\n    at the end of input\n\n"
        "Do you want me to fix it?");
    const QList<AgentTranscriptMessage> messages{
        message("1", "user", "Why does the parser drop the last record when the input ends without a newline?",
                QString("2026-03-14T09:26:53Z")),
        message("2", "assistant", "It stops at the end of its input before it reads the final record.",
                QString("2026-03-14T09:27:10Z")),
        message("3", "user", "Fix it, and add a test for input without a final newline.", QString("2026-03-14T09:28:02Z")),
    };
    const struct {
        const char* name;
        bool terminal;
    } contents[] = {{"terminal excerpt", true}, {"messages", false}};
    for (const auto& c : contents) {
        World w;
        HerdrOnPath herdr;
        herdr.fake.setScenario({{readKey(), QJsonObject{{"stdout", screen}}}});
        PanelScrollArea scroll;
        auto* area = new ConversationArea(w.panel);
        scroll.setContent(area);
        scroll.resize(472, 600);
        w.open(herdrPane(), c.terminal ? QList<AgentTranscriptMessage>{} : messages);
        if (c.terminal) {
            ASSERT_TRUE(waitUntil([&] { return w.hub.output() == screen; }));
            endTurn();
        }
        ASSERT_EQ(area->content(), c.terminal ? Content::readingView : Content::messages) << c.name;
        scroll.show();
        QCoreApplication::processEvents();
        const int full = area->heightForWidth(472);
        for (int view = area->stripHeight(); view < full - 2; view += 3) {
            scroll.resize(472, view);
            QCoreApplication::processEvents();
            scroll.verticalScrollBar()->setValue(scroll.verticalScrollBar()->maximum());
            QCoreApplication::processEvents();
            const std::string at = std::string(c.name) + " in " + std::to_string(view);
            const int top = area->mask().isEmpty() ? 0 : area->mapTo(scroll.viewport(), area->mask().boundingRect().topLeft()).y();
            const QList<QPair<int, int>> lines = shownLines(scroll);
            ASSERT_FALSE(lines.isEmpty()) << at;
            int lastBottom = 0;
            for (const auto& [lineTop, lineBottom] : lines) {
                EXPECT_FALSE(lineTop < top && lineBottom > top) << at << ": a line cut at the top, " << lineTop;
                lastBottom = std::max(lastBottom, lineBottom);
            }
            EXPECT_LE(lastBottom, view) << at << ": the last line out of view";
            EXPECT_EQ(boxesCutByTheStrip(scroll), QStringList()) << at;
            // A line cut away, with what its box keeps below it, and the spacing between entries.
            EXPECT_LE(tallestBlankInStrip(scroll), windowLine() + int(ConversationContentTheme::reading.card.padding)
                                                       + ConversationContentTheme::area.spacing)
                << at;
        }
    }
}

// A user's message that the strip's top edge cuts to its last lines stands open at the cut, square as a
// scrolled list clips it, never rounded there as though whole; where it fits whole in the room left above
// what stands below it, it shows whole. Under the typing bubble of an agent at work, the gap above the
// bubble and the blank below it give way before the message's last line does, so a strip that holds that
// line and the dots shows both. Every strip height from the least to the full one, drawn at 1, 1.5 and 2.
TEST(ConversationArea, AMessageTheStripCutsIsOpenAtTheCut)
{
    const QString asked = QStringLiteral("The parser drops the last record when the input ends without a newline; ").repeated(4);
    const struct {
        const char* name;
        const char* state;
        QList<AgentTranscriptMessage> messages;
    } cases[] = {
        {"answered", "idle",
         {message("1", "user", asked, QString("2026-03-14T09:26:53Z")),
          message("2", "assistant", "It stops before the final record.", QString("2026-03-14T09:27:10Z"))}},
        {"at work", "working", {message("1", "user", asked, QString("2026-03-14T09:26:53Z"))}},
    };
    const auto& look = ConversationContentTheme::area;
    for (const auto& c : cases) {
        World w;
        PanelScrollArea scroll;
        auto* area = new ConversationArea(w.panel);
        scroll.setContent(area);
        scroll.resize(472, 600);
        w.open(herdrPane(c.state), c.messages);
        scroll.show();
        QCoreApplication::processEvents();
        ASSERT_EQ(area->typingBubble() != nullptr, QByteArray(c.state) == "working") << c.name;
        const auto userRow = [&] {
            const TranscriptMessageRow* row = nullptr;
            for (const TranscriptMessageRow* each : area->findChildren<TranscriptMessageRow*>()) {
                row = each->isVisible() && each->isUser() ? each : row;
            }
            return row;
        };
        ASSERT_NE(userRow(), nullptr) << c.name;
        // The least strip that holds the message's last line with what stands below it, once the gap above
        // the dots and the blank below them have given way.
        const int full = area->heightForWidth(472);
        const int lastLine = full - (area->height() - WholeRows::linesOf(*userRow()->textView(), *area)->last().first);
        const int holdsLine = full - lastLine - (area->typingBubble() ? look.spacing + look.insetV : 0);
        for (int view = area->stripHeight(); view < full; view += 4) {
            scroll.resize(472, view);
            QCoreApplication::processEvents();
            scroll.verticalScrollBar()->setValue(scroll.verticalScrollBar()->maximum());
            QCoreApplication::processEvents();
            const std::string at = std::string(c.name) + " in " + std::to_string(view);
            const TranscriptMessageRow* row = userRow();
            ASSERT_NE(row, nullptr) << at;
            const QWidget& port = *scroll.viewport();
            const int shownTop = area->mask().isEmpty() ? 0 : area->mapTo(&port, area->mask().boundingRect().topLeft()).y();
            const QRect bubble = row->frame().translated(row->mapTo(&port, QPoint()));
            const QList<QPair<int, int>> lines = *WholeRows::linesOf(*row->textView(), port);
            if (view >= holdsLine) {
                EXPECT_GE(lines.last().first, shownTop) << at << ": the message's last line shows";
                EXPECT_LE(lines.last().second, view) << at << ": the message's last line shows";
            }
            if (!row->frameClosedAt()) {
                EXPECT_TRUE(bubble.top() >= shownTop || bubble.bottom() < shownTop) << at << ": a bubble cut, and nothing says so";
                continue;
            }
            const int cut = row->mapTo(&port, QPoint(0, *row->frameClosedAt())).y();
            EXPECT_LT(bubble.top(), cut) << at << ": a bubble that fits whole is cut";
            for (const double scale : {1.0, 1.5, 2.0}) {
                const QImage image = Gallery::render(scroll, scale);
                const QPointF corner = QPointF(port.mapTo(&scroll, QPoint(bubble.left(), cut))) + QPointF(0.5, 0.5);
                EXPECT_EQ(Gallery::at(image, corner).rgb(), ConversationContentTheme::message.bubble.color().rgb())
                    << at << " at " << scale << ": square at the cut, not rounded as a whole message's";
            }
        }
    }
}

TEST(TypingDots, PulseOneAfterAnother)
{
    ManualClock clock;
    TypingDots dots;
    EXPECT_DOUBLE_EQ(dots.opacity(0), 0.3);
    clock.advance(std::chrono::milliseconds(250));
    EXPECT_GT(dots.opacity(0), 0.3);
    EXPECT_GT(dots.opacity(1), 0.3);
    EXPECT_DOUBLE_EQ(dots.opacity(2), 0.3);  // not yet begun
    clock.advance(std::chrono::milliseconds(250));
    EXPECT_NEAR(dots.opacity(0), 1.0, 1e-9);
    clock.advance(std::chrono::milliseconds(500));
    EXPECT_NEAR(dots.opacity(0), 0.3, 1e-9);
}

TEST(ActivityEntry, TitleIsTheFirstSummary)
{
    const struct {
        QString text;
        QString title;
    } cases[] = {
        {"before <summary>Build finished</summary> after", "Build finished"},
        {"<summary>two\nlines</summary>", "two\nlines"},
        {"<SUMMARY>caps</SUMMARY>", "Agent background notification"},
        {"no tags at all", "Agent background notification"},
        {"<summary>first</summary><summary>second</summary>", "first"},
        {"<summary>a <summary>b</summary>", "a b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ActivityEntry::title(c.text), c.title) << c.text.toStdString();
    }
}

TEST(AgentTerminalReadingView, BlankOutputSetupBoxAndCards)
{
    AgentTerminalReadingView view;
    view.setOutput("\n\n\n", true, false);
    EXPECT_EQ(view.status(), "No output yet.");
    EXPECT_FALSE(view.showsSpinner());
    EXPECT_FALSE(view.showsSetup());
    EXPECT_TRUE(view.cards().isEmpty());

    view.setOutput(" \t\n", false, true);
    EXPECT_EQ(view.status(), "Loading agent output…");
    EXPECT_TRUE(view.showsSpinner());
    EXPECT_TRUE(view.showsSetup());

    view.setOutput("Some prose here\n\n    indented code\n\nMore <b>prose</b>", true, false);
    EXPECT_EQ(view.status(), "");
    ASSERT_EQ(view.cards().size(), 3);
    const bool monospaced[] = {false, true, false};
    for (int i = 0; i < 3; ++i) {
        const ExcerptText* card = view.cards()[i];
        EXPECT_EQ(card->font(), monospaced[i] ? OverlayStyle::output() : OverlayStyle::body()) << i;
        EXPECT_EQ(card->focusPolicy(), Qt::NoFocus);  // nothing in it can be selected
    }
    EXPECT_EQ(view.cards()[2]->plainText(), OutsideText::block("More <b>prose</b>"));
}
