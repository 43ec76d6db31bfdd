#include "ColumnBlank.h"
#include "ContentKit.h"
#include "WaitingAgentWindow.h"
#include "cards/CappedScrollArea.h"
#include "cards/CardTheme.h"
#include "cards/PermissionCard.h"
#include "cards/QuestionCard.h"
#include "cards/QuestionOption.h"
#include "conversation/AttachmentChips.h"
#include "conversation/ComposerField.h"
#include "conversation/ConversationArea.h"
#include "conversation/ConversationComposer.h"
#include "conversation/ConversationFooter.h"
#include "conversation/ComposerTheme.h"
#include "conversation/ConversationHeader.h"
#include "conversation/PendingRequestCard.h"
#include "conversation/TerminalControlsPad.h"
#include "WindowSectionKit.h"
#include "support/Gallery.h"
#include "support/ManualEventClock.h"
#include "ui/MessageText.h"
#include "ui/CapsuleButton.h"
#include "ui/OverlayStyle.h"
#include "ui/OverlayTextButton.h"
#include "ui/PanelTextButton.h"
#include "ui/PanelTheme.h"

#include <algorithm>
#include <memory>

#include <QAbstractScrollArea>
#include <QAbstractTextDocumentLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QVBoxLayout>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace WaitingAgentKit;

namespace {

QRect rectIn(const QWidget& widget, const QWidget& ancestor) { return {widget.mapTo(&ancestor, QPoint()), widget.size()}; }

// Where `widget` is cut: the first ancestor up to `top` that does not hold it whole, or none.
const QWidget* cutting(const QWidget& widget, const QWidget& top)
{
    for (const QWidget* child = &widget; child != &top; child = child->parentWidget()) {
        if (!child->parentWidget()->rect().contains(child->geometry())) {
            return child->parentWidget();
        }
    }
    return nullptr;
}

std::string widgetName(const QWidget& widget)
{
    return std::string(widget.metaObject()->className()) + " '" + widget.objectName().toStdString() + "'";
}

// Shown widgets drawn over one another: siblings whose rectangles meet, anywhere under `root`. What a
// scroll view scrolls is looked at, its own frame (viewport and indicators) is not.
QStringList overlapping(const QWidget& root)
{
    QStringList found;
    QList<const QWidget*> shown;
    for (const QObject* child : root.children()) {
        const auto* widget = qobject_cast<const QWidget*>(child);
        if (widget && !widget->isWindow() && widget->isVisibleTo(&root) && !widget->size().isEmpty()) {
            shown << widget;
        }
    }
    if (const auto* scroll = qobject_cast<const QAbstractScrollArea*>(&root)) {
        return scroll->viewport() ? overlapping(*scroll->viewport()) : found;
    }
    for (int i = 0; i < shown.size(); ++i) {
        for (int j = i + 1; j < shown.size(); ++j) {
            if (shown[i]->geometry().intersects(shown[j]->geometry())) {
                found << QString::fromStdString(widgetName(*shown[i]) + " over " + widgetName(*shown[j]));
            }
        }
        found << overlapping(*shown[i]);
    }
    return found;
}

// The conversation given way shows at least a strip, or nothing and its rule with it: two rules never
// stand together with nothing between them.
void expectConversationWholeOrGone(const HerdrOutputView& view)
{
    const QWidget* box = view.findChild<ConversationHeader*>()->parentWidget();
    const QScrollArea& conversation = view.scrollArea();
    if (conversation.isVisibleTo(&view) && conversation.height() > 0) {
        EXPECT_GE(conversation.height(), static_cast<const ConversationArea*>(conversation.widget())->stripHeight());
    }
    const QLayout& sections = *box->layout();
    // The rules are the column's rows one pixel high.
    bool afterRule = false;
    for (int i = 0; i < sections.count(); ++i) {
        const QWidget* widget = sections.itemAt(i)->widget();
        if (!widget || !widget->isVisibleTo(&view) || widget->height() == 0) {
            continue;
        }
        const bool rule = widget->height() == 1;
        EXPECT_FALSE(afterRule && rule) << "two rules together";
        afterRule = rule;
    }
}

// What the layout check finds squeezed: a widget lower than its text needs, or reaching outside the
// section that holds it.
QStringList squeezed(const HerdrOutputView& view)
{
    QStringList faults = Gallery::layoutFaults(view);
    faults.removeIf([](const QString& fault) {
        return !fault.contains(QStringLiteral(" reaches outside ")) && !fault.contains(QStringLiteral(" high and "));
    });
    return faults;
}

// The sections of the column that move when it is fitted once more: a settled window stays as it is, where
// a plan that flips on what it just applied leaves one part at one plan's height beside another's.
QStringList movedByAnotherFit(const HerdrOutputView& view)
{
    QWidget* column = view.findChild<ConversationHeader*>()->parentWidget();
    const auto places = [&] {
        QList<std::pair<QString, QRect>> shown;
        for (const QWidget* section : column->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (section->isVisibleTo(&view)) {
                shown.append({QString::fromStdString(widgetName(*section)), section->geometry()});
            }
        }
        return shown;
    };
    const auto before = places();
    QEvent request(QEvent::LayoutRequest);
    // One fit, in this turn: a plan that flips back at the next would hide the flip.
    QCoreApplication::sendEvent(column, &request);
    const auto after = places();
    QStringList moved;
    for (const auto& [name, place] : after) {
        if (!before.contains(std::pair(name, place))) {
            moved << name;
        }
    }
    return moved;
}

// The rows every waiting window keeps whole: header, composer and footer; no section squeezed below its
// own whole height; and nothing that moves when the window is fitted again.
void expectFrameWhole(const HerdrOutputView& view)
{
    EXPECT_EQ(movedByAnotherFit(view), QStringList());
    expectConversationWholeOrGone(view);
    for (const QWidget* part : {static_cast<const QWidget*>(view.findChild<ConversationHeader*>()),
                                static_cast<const QWidget*>(view.findChild<ConversationComposer*>()),
                                static_cast<const QWidget*>(view.findChild<ConversationFooter*>())}) {
        ASSERT_TRUE(part && part->isVisibleTo(&view));
        const QWidget* cut = cutting(*part, view);
        EXPECT_EQ(cut, nullptr) << widgetName(*part) << " cut by " << (cut ? widgetName(*cut) : "");
    }
    EXPECT_EQ(overlapping(view), QStringList());
    EXPECT_EQ(squeezed(view), QStringList());
}

// The pad as asked: folded to its one line, or open with its keys.
void setPadOpen(WaitingAgent& w, bool open)
{
    auto* pad = w.view->findChild<TerminalControlsPad*>();
    ASSERT_TRUE(pad && pad->isVisibleTo(w.view.get()));
    auto* disclosure = pad->findChild<QAbstractButton*>(QStringLiteral("padDisclosure"));
    const bool isOpen = pad->keyButtons().first()->isVisibleTo(pad);
    if (isOpen != open) {
        ASSERT_TRUE(disclosure) << "the pad cannot fold";
        QTest::mouseClick(disclosure, Qt::LeftButton);
        w.settleLayout();
    }
    ASSERT_EQ(pad->keyButtons().first()->isVisibleTo(pad), open);
    // Open, it shows its first row of keys at least (the arrows, Enter and Esc), each key it shows whole.
    const int firstRow = int(TerminalControlsPad::keyRows().first().size());
    for (int i = 0; i < pad->keyButtons().size(); ++i) {
        const OverlayTextButton& key = *pad->keyButtons()[i];
        if (!open || i < firstRow) {
            EXPECT_EQ(key.isVisibleTo(pad), open);
        }
        if (key.isVisibleTo(pad)) {
            EXPECT_EQ(cutting(key, *w.view), nullptr);
        }
    }
}

// The question card in view and past its first moments there, with "2" typed in the message field: a key
// pressed at `typedAt` is the user's, meant for the reply. None when the card never came into view.
constexpr quint32 typedAt = 1005000;
QuestionCard* typedBesideTheQuestion(WaitingAgent& w, ManualEventClock& server)
{
    auto* card = qobject_cast<QuestionCard*>(w.view->findChild<PendingRequestCard*>()->card());
    if (!card || !QTest::qWaitFor([&] { return card->keys().drawnInView(); })) {
        return nullptr;
    }
    server.set(typedAt);
    w.view->panel().setDraft(QString());
    QTest::keyClicks(w.view->findChild<ComposerField*>(), "2");
    return card;
}

// Claude Code asking to run a short command, in its box.
const QString shortPrompt = QStringLiteral(
    "╭──────────────────────────────────╮\n"
    "│ Bash command                     │\n"
    "│   make test                      │\n"
    "│ Do you want to proceed?          │\n"
    "│ ❯ 1. Yes                         │\n"
    "│   2. No                          │\n"
    "╰──────────────────────────────────╯");

// Whether the excerpt's row that holds `text` stands whole in its view.
bool rowInView(const QPlainTextEdit& excerpt, const QString& text)
{
    const QTextBlock row = excerpt.document()->find(text).block();
    if (!row.isValid()) {
        return false;
    }
    const QRect at = excerpt.cursorRect(QTextCursor(row));
    return at.top() >= 0 && at.bottom() <= excerpt.viewport()->height() - 1;
}

// `widget` whole inside the scroll view's visible part.
bool inScrolledView(const QWidget& widget, const QAbstractScrollArea& scroll)
{
    return scroll.viewport()->rect().contains(rectIn(widget, *scroll.viewport()));
}

// The card's first question shows whole over its options: in its list, within what the list shows, or
// laid over the list's top once it has scrolled out above them.
bool questionInSight(const QuestionCard& card)
{
    if (card.pinned().isVisible()) {
        return card.list().pinnedSection() == card.question(0).parentWidget();
    }
    const QWidget& view = *card.list().viewport();
    const QRect shown = view.mask().isEmpty() ? view.rect() : view.mask().boundingRect() & view.rect();
    return shown.contains(rectIn(card.question(0), view));
}

// The window's full height, a 1920×1080 screen's at scale 2, a 1366×768 screen's at 1.5 and a short screen's.
const int windowHeights[] = {596, 524, 496, 420};

} // namespace

// A Bash permission of a blocked Herdr agent, beside the terminal controls folded or open, at the window's
// full height and at a short screen's: the card's title whole and clear of the tool line, three lines of
// the command, its buttons, and nothing drawn over anything. Only with the pad open in the short window
// is there no room for the three lines: the command scrolls there, below its title, above its buttons.
TEST(WindowGiveWay, APermissionCardKeepsItsTitleThreeCommandLinesAndButtonsBesideThePad)
{
    for (const int height : windowHeights) {
        WaitingAgent w(height);
        w.ask(bashRequest());
        auto* card = qobject_cast<PermissionCard*>(w.view->findChild<PendingRequestCard*>()->card());
        ASSERT_TRUE(card) << height;
        for (const bool open : {false, true}) {
            SCOPED_TRACE(std::to_string(height) + (open ? " pad open" : " pad folded"));
            setPadOpen(w, open);
            ASSERT_TRUE(card->isVisibleTo(w.view.get()));
            EXPECT_EQ(cutting(*card, *w.view), nullptr);
            const QLabel& title = card->title();
            EXPECT_GE(title.height(), title.heightForWidth(title.width()));
            const auto* tool = card->findChild<QLabel*>(QStringLiteral("tool"));
            ASSERT_TRUE(tool);
            EXPECT_LE(rectIn(title, *card).bottom(), rectIn(*tool, *card).top());
            for (const CapsuleButton* button : card->buttons()) {
                EXPECT_TRUE(button->isVisibleTo(card));
                EXPECT_EQ(cutting(*button, *w.view), nullptr);
            }
            const CappedScrollArea* detail = card->detail();
            ASSERT_TRUE(detail);
            const int threeLines = 3 * QFontMetrics(OverlayStyle::output()).lineSpacing()
                + 2 * int(Theme::permissionCard.detail.padding);
            if (height == 596 || !open) {
                EXPECT_GE(detail->viewport()->height(), threeLines);
            }
            EXPECT_EQ(detail->verticalScrollBar()->value(), 0) << "the command's first lines";
            expectFrameWhole(*w.view);
        }
    }
}

// A short conversation beside a card or none, the pad folded or open, under a status line of one to three
// lines: the message field stands whole, at least its one line high with its rounded edge, and the
// conversation gives way first, showing a whole line of its messages or going whole with its rule, the
// room it leaves going to the draft. Where even every part at its last resort leaves the column too tall
// (the pad opened by hand beside a card, in the shortest window), the status line gives way to one line,
// then whole, and no section is squeezed.
TEST(WindowGiveWay, TheMessageFieldStandsWholeUnderAStatusLine)
{
    const QString statuses[] = {
        QStringLiteral("Sent to its tmux pane."),
        QStringLiteral("Couldn't confirm that the agent took the message. Check its tmux pane before sending "
                       "again; your draft is kept."),
        QStringLiteral("Couldn't confirm that the agent took the message. Check its tmux pane before sending "
                       "again; your draft is kept. The agent is suspended in its pane, so the keys were not "
                       "pressed: its shell would have read them.")};
    const QList<AgentTranscriptMessage> shortTranscript{
        AgentTranscriptMessage{"1", "user", "Run the tests and fix what fails.", std::nullopt},
        AgentTranscriptMessage{"2", "assistant", "I'll rebuild and run the tests first.", std::nullopt}};
    const std::pair<QByteArray, const char*> cards[] = {
        {QByteArray(), " no card"}, {bashRequest(), " a permission card"}, {questionRequest(), " a question card"}};
    // 316: collapsed, where a card waits behind "Expand to respond" and the pad is not shown.
    for (const int height : {596, 524, 496, 420, 316}) {
        const bool compact = height == 316;
        for (const auto& [request, card] : cards) {
            WaitingAgent w(height, promptScreen, shortTranscript);
            if (!request.isEmpty()) {
                w.ask(request);
            }
            if (compact) {
                w.view->panel().setCompact(true);
                w.settleLayout();
            }
            for (const bool open : compact ? QList<bool>{false} : QList<bool>{false, true}) {
                if (!compact) {
                    setPadOpen(w, open);
                }
                for (int lines = 1; lines <= 3; ++lines) {
                    SCOPED_TRACE(std::to_string(height) + card + (compact ? " collapsed " : open ? " pad open " : " pad folded ")
                                 + std::to_string(lines) + "-line status");
                    w.hub.sends().setStatus(w.agent.id(), statuses[lines - 1]);
                    w.settleLayout();
                    const auto* field = w.view->findChild<ComposerField*>();
                    ASSERT_TRUE(field && field->isVisibleTo(w.view.get()));
                    EXPECT_EQ(cutting(*field, *w.view), nullptr);
                    EXPECT_GE(field->height(), int(ConversationTheme::composer.field.height));
                    expectFrameWhole(*w.view);
                    // What the strip leaves blank above its whole lines is less than another line would need.
                    const QScrollArea& strip = w.view->scrollArea();
                    EXPECT_LT(tallestBlankInStrip(strip), static_cast<const ConversationArea*>(strip.widget())->stripHeight());
                    EXPECT_LE(tallestBlankInColumn(*w.view), windowLine());
                }
            }
        }
    }
}

// The card's own line ("Nothing was sent…") appearing after a typed draft and Return, staying as the
// draft grows, and going with Down, which also scrolls the card's options to the one it highlights: each
// changes the card's height from inside it. The window fits its sections again from the heights they
// settle at, in the same turn: the message field stands whole, no section squeezed, no room left blank
// where the line was, and once fitted the window asks for nothing more. Beside the pad folded or open,
// under no status line or one of three lines.
TEST(WindowGiveWay, TheCardsLineComingAndGoingRefitsTheWindow)
{
    const QList<AgentTranscriptMessage> shortTranscript{
        AgentTranscriptMessage{"1", "user", "Run the tests and fix what fails.", std::nullopt},
        AgentTranscriptMessage{"2", "assistant", "I'll rebuild and run the tests first.", std::nullopt}};
    const QString threeLines = QStringLiteral(
        "Couldn't confirm that the agent took the message. Check its tmux pane before sending again; your draft "
        "is kept. The agent is suspended in its pane, so the keys were not pressed: its shell would have read them.");
    for (const int height : windowHeights) {
        for (const bool open : {false, true}) {
            for (const QString& status : {QString(), threeLines}) {
                SCOPED_TRACE(std::to_string(height) + (open ? " pad open" : " pad folded")
                             + (status.isEmpty() ? " no status" : " three-line status"));
                ManualEventClock server(1000000);
                WaitingAgent w(height, promptScreen, shortTranscript);
                w.ask(questionRequest());
                setPadOpen(w, open);
                if (!status.isEmpty()) {
                    w.hub.sends().setStatus(w.agent.id(), status);
                    w.settleLayout();
                }
                QuestionCard* card = typedBesideTheQuestion(w, server);
                ASSERT_TRUE(card);
                auto* field = w.view->findChild<ComposerField*>();
                const struct {
                    Qt::Key key;
                    bool line;
                } presses[] = {{Qt::Key_Return, true}, {Qt::Key_X, true}, {Qt::Key_Down, false}};
                for (const auto& [key, line] : presses) {
                    const std::unique_ptr<char[]> name(QTest::toString(key));  // the caller's to free
                    SCOPED_TRACE(name.get());
                    if (key == Qt::Key_X) {
                        QTest::keyClicks(field, "x");
                    } else {
                        ManualEventClock::press(*field, key, typedAt);
                    }
                    w.settleLayout();
                    ASSERT_EQ(card->chooseLine().isVisibleTo(card), line);
                    EXPECT_EQ(cutting(*field, *w.view), nullptr);
                    EXPECT_GE(field->height(), int(ConversationTheme::composer.field.height));
                    EXPECT_TRUE(!line || cutting(card->chooseLine(), *w.view) == nullptr);
                    expectFrameWhole(*w.view);
                    EXPECT_LE(tallestBlankInColumn(*w.view), windowLine());
                    const QScrollArea& strip = w.view->scrollArea();
                    EXPECT_LT(tallestBlankInStrip(strip), static_cast<const ConversationArea*>(strip.widget())->stripHeight());
                    EXPECT_EQ(Gallery::restless(*w.view), QString());
                }
            }
        }
    }
}

// A question card saying "Nothing was sent…" under its options after a typed draft and Return, in the
// window a 960×540 screen gives (drawn at 2×) and a 1280×720 screen's (at 1×): the field below it whole.
TEST(Gallery, AQuestionCardSaysNothingWasSent)
{
    for (const int height : {524, 596}) {
        SCOPED_TRACE(height);
        ManualEventClock server(1000000);
        WaitingAgent w(height, promptScreen, BusyWindowKit::busyTranscript());
        w.ask(questionRequest());
        QuestionCard* card = typedBesideTheQuestion(w, server);
        ASSERT_TRUE(card);
        auto* field = w.view->findChild<ComposerField*>();
        ManualEventClock::press(*field, Qt::Key_Return, typedAt);
        w.settleLayout();
        ASSERT_TRUE(card->chooseLine().isVisibleTo(card));
        (void)Gallery::renderBoth(*w.view, QStringLiteral("conversation-question-nothing-sent-%1").arg(height));
        EXPECT_EQ(cutting(*field, *w.view), nullptr);
        expectFrameWhole(*w.view);
    }
}

// Beside a permission card the pad is folded to its title. "Show terminal controls" in the window's options
// opens it with the card, its keys whole, the card still whole, as a click on its title does; "Show
// conversation" folds it again.
TEST(WindowGiveWay, ShowTerminalControlsOpensThePadBesideACard)
{
    for (const int height : windowHeights) {
        SCOPED_TRACE(height);
        WaitingAgent w(height);
        w.ask(bashRequest());
        auto* card = qobject_cast<PermissionCard*>(w.view->findChild<PendingRequestCard*>()->card());
        ASSERT_TRUE(card);
        auto* pad = w.view->findChild<TerminalControlsPad*>();
        ASSERT_TRUE(pad && pad->isVisibleTo(w.view.get()));
        ASSERT_TRUE(pad->isFolded());
        QMenu& menu = *w.view->findChild<ConversationHeader*>()->optionsMenu();
        ASSERT_TRUE(WindowSectionKit::item(menu, "Show terminal controls"));
        WindowSectionKit::item(menu, "Show terminal controls")->trigger();
        w.settleLayout();
        EXPECT_FALSE(pad->isFolded());
        for (int i = 0; i < int(TerminalControlsPad::keyRows().first().size()); ++i) {
            const OverlayTextButton& key = *pad->keyButtons()[i];
            EXPECT_TRUE(key.isVisibleTo(w.view.get()));
            EXPECT_EQ(cutting(key, *w.view), nullptr);
        }
        EXPECT_TRUE(card->isVisibleTo(w.view.get()));
        EXPECT_EQ(cutting(*card, *w.view), nullptr);
        expectFrameWhole(*w.view);

        ASSERT_TRUE(WindowSectionKit::item(menu, "Show conversation"));
        WindowSectionKit::item(menu, "Show conversation")->trigger();
        w.settleLayout();
        EXPECT_TRUE(pad->isFolded());
    }
}

// The options' terminal item names the view the window does not show, and choosing it changes the
// picture at every height, full and compact, beside a card or none: "Show conversation" gives the
// conversation the pad's room (the pad folds to its title, the strip shows the messages), "Show terminal
// controls" brings the terminal (the pad open with its keys, the strip showing the screen's rows). With the
// pad open and no card the window already shows the terminal, so the item offers the conversation first.
TEST(WindowGiveWay, TheTerminalItemChangesWhatTheWindowShows)
{
    const struct {
        int height;
        bool card;
        bool compact;
    } cases[] = {{596, false, false}, {524, false, false}, {496, false, false}, {420, false, false},
                 {596, true, false},  {420, true, false},  {316, false, true},  {316, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.height) + (c.card ? " card" : " no card") + (c.compact ? " compact" : ""));
        WaitingAgent w(c.height);
        if (c.card) {
            w.ask(bashRequest());
        }
        if (c.compact) {
            w.view->panel().setCompact(true);
            w.settleLayout();
        }
        auto* pad = w.view->findChild<TerminalControlsPad*>();
        QMenu& menu = *w.view->findChild<ConversationHeader*>()->optionsMenu();
        const auto padOpen = [&] { return pad->isVisibleTo(w.view.get()) && pad->keyButtons().first()->isVisibleTo(w.view.get()); };
        const auto offered = [&] {
            return WindowSectionKit::item(menu, "Show conversation") ? QStringLiteral("Show conversation")
                                                                     : QStringLiteral("Show terminal controls");
        };
        // Open with no card, the pad is the terminal view already.
        EXPECT_EQ(offered(), padOpen() ? "Show conversation" : "Show terminal controls");
        for (int choice = 0; choice < 3; ++choice) {
            const QString label = offered();
            SCOPED_TRACE(label.toStdString());
            const QImage before = Gallery::render(*w.view);
            WindowSectionKit::item(menu, label)->trigger();
            w.settleLayout();
            EXPECT_TRUE(Gallery::render(*w.view) != before) << "the picture stayed";
            EXPECT_NE(offered(), label) << "the item did not flip";
            const QScrollArea& strip = w.view->scrollArea();
            const auto* area = static_cast<const ConversationArea*>(strip.widget());
            if (label == "Show conversation") {
                EXPECT_FALSE(padOpen());
                EXPECT_NE(area->content(), ConversationArea::Content::rawText);
                if (!c.card) {
                    EXPECT_TRUE(strip.isVisibleTo(w.view.get())) << "the conversation has no room";
                    EXPECT_EQ(area->content(), ConversationArea::Content::messages);
                }
                if (c.compact) {
                    // Expanded to respond, the pad the compact window hid opens as ever: beside no card.
                    w.view->panel().setCompact(false);
                    w.settleLayout();
                    EXPECT_EQ(padOpen(), !c.card);
                    w.view->panel().setCompact(true);
                    w.settleLayout();
                }
            } else {
                EXPECT_EQ(padOpen(), !c.compact);
                EXPECT_EQ(area->content(), ConversationArea::Content::rawText);
            }
            expectFrameWhole(*w.view);
        }
    }
}

// An AskUserQuestion: the question and at least three options in view, the highlighted one kept in view
// as the arrows move it, its title and "Answer in terminal" above them. In the short window a question of
// two lines with described options does not fit so: its list scrolls, showing the question and the
// highlighted option.
TEST(WindowGiveWay, AQuestionCardKeepsTheQuestionAndThreeOptionsWithTheHighlightInView)
{
    for (const int height : windowHeights) {
        WaitingAgent w(height);
        w.ask(questionRequest());
        auto* card = qobject_cast<QuestionCard*>(w.view->findChild<PendingRequestCard*>()->card());
        ASSERT_TRUE(card) << height;
        for (const bool open : {false, true}) {
            SCOPED_TRACE(std::to_string(height) + (open ? " pad open" : " pad folded"));
            setPadOpen(w, open);
            ASSERT_TRUE(card->isVisibleTo(w.view.get()));
            EXPECT_EQ(cutting(*card, *w.view), nullptr);
            EXPECT_EQ(cutting(card->terminalButton(), *w.view), nullptr);
            const CappedScrollArea& list = card->list();
            EXPECT_TRUE(questionInSight(*card)) << "the question";
            for (int row = 0; row < (height == 596 ? 3 : 1); ++row) {
                EXPECT_TRUE(inScrolledView(card->option(0, row), list)) << "option " << row;
            }
            expectFrameWhole(*w.view);
        }
        // The highlight moves down the options and stays in view, once the card has been in view awhile.
        w.clock.advance(platform::Millis(500));
        for (int step = 1; step <= 3; ++step) {
            QTest::keyClick(w.view->window(), Qt::Key_Down);
            w.settleLayout();
            ASSERT_EQ(card->highlighted(), step);
            EXPECT_TRUE(inScrolledView(card->option(0, step), card->list())) << height << " highlight " << step;
        }
    }
}

// Three chips do not fit the composer's 482-point row: the wheel, turned as a wheel turns, moves the row
// along to the third and back.
TEST(AttachmentChips, TheWheelMovesARowThatGoesOnAlong)
{
    QStringList names{"Screenshot 2026-03-14T09.26.53 4F2A.png", "quarterly-planning-review.pdf", "build-log.txt"};
    QList<QUrl> files;
    for (const QString& name : names) {
        files << QUrl::fromLocalFile(TestEnvironment::writeFile(TestEnvironment::path(name), "x"));
    }
    AttachmentChips chips([](const QUrl&) {});
    chips.setFiles(files);
    chips.resize(482, 34);
    chips.show();
    QScrollBar& along = *chips.horizontalScrollBar();
    ASSERT_GT(along.maximum(), 0) << "the row goes on past the strip";
    const auto turn = [&](int notches) {
        QWheelEvent wheel(QPointF(200, 17), chips.mapToGlobal(QPointF(200, 17)), QPoint(), QPoint(0, notches * 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(chips.viewport(), &wheel);
    };
    turn(-10);
    EXPECT_EQ(along.value(), along.maximum());
    const AttachmentChip& third = *chips.chips()[2];
    EXPECT_TRUE(chips.viewport()->rect().contains(QRect(third.mapTo(chips.viewport(), QPoint()), third.size())));
    turn(10);
    EXPECT_EQ(along.value(), 0);
}

// While the hub knows no screen for the agent (Herdr's read fails, or has not come yet), the excerpt folds
// to one line that says so, above the keys.
TEST(WindowGiveWay, WhileTheScreenIsNotKnownThePadSaysSoInOneLine)
{
    WaitingAgent w(596, QString());
    auto* pad = w.view->findChild<TerminalControlsPad*>();
    ASSERT_TRUE(pad && pad->isVisibleTo(w.view.get()));
    EXPECT_TRUE(w.hub.visibleOutput().isEmpty());
    EXPECT_FALSE(pad->excerpt()->isVisibleTo(pad));
    ASSERT_TRUE(pad->unknownScreen().isVisibleTo(pad));
    EXPECT_EQ(pad->unknownScreen().text(), "The agent's screen is not known yet.");
    EXPECT_LT(pad->unknownScreen().height(), 2 * pad->unknownScreen().fontMetrics().lineSpacing());
    expectFrameWhole(*w.view);
}

// Once laid out, the window of an agent that waits asks for no layout, resize or paint while nothing
// changes: with the pad open and no card, beside a card with the pad folded or open, and compact.
TEST(WindowGiveWay, AWaitingAgentsWindowSettles)
{
    enum class Card { none, permission, question };
    const struct {
        int height;
        Card card;
        bool padOpen;
        bool compact;
    } cases[] = {
        {596, Card::none, true, false},       {420, Card::none, true, false},
        {596, Card::permission, false, false}, {596, Card::permission, true, false},
        {496, Card::permission, true, false}, {496, Card::question, false, false},
        {420, Card::permission, true, false}, {420, Card::question, true, false},
        {316, Card::none, false, true},       {316, Card::permission, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.height) + " card " + std::to_string(int(c.card)) + (c.padOpen ? " pad open" : "")
                     + (c.compact ? " compact" : ""));
        WaitingAgent w(c.height);
        if (c.card != Card::none) {
            w.ask(c.card == Card::permission ? bashRequest() : questionRequest());
        }
        if (c.compact) {
            w.view->panel().setCompact(true);
            w.settleLayout();
        } else {
            setPadOpen(w, c.padOpen);
        }
        EXPECT_EQ(Gallery::restless(*w.view), QString());
        expectFrameWhole(*w.view);
    }
}

// At every height from the shortest window to the tallest, a point apart, the window beside a card fits
// once: fitted again, nothing moves. Near the height where the conversation's strip comes or goes, a plan
// that counted the column two pixels apart with and without the strip flipped at every fit, and left the
// message field at one plan's height beside the strip of the other, which cut the card's highlighted row.
TEST(WindowGiveWay, AtEveryHeightTheWindowBesideACardFitsOnce)
{
    for (const bool question : {false, true}) {
        for (const bool padOpen : {false, true}) {
            WaitingAgent w(596);
            w.ask(question ? questionRequest() : bashRequest());
            setPadOpen(w, padOpen);
            for (int height = 596; height >= 420; --height) {
                SCOPED_TRACE(std::string(question ? "question" : "permission") + (padOpen ? ", pad open, " : ", pad folded, ")
                             + std::to_string(height) + " pt");
                w.view->resize(526, height);
                w.settleLayout();
                ASSERT_EQ(movedByAnotherFit(*w.view), QStringList());
            }
        }
    }
}

// A prompt the user sent, with the agent's output below it, is no question: the excerpt opens on the screen's
// last rows, the agent working or waiting.
TEST(WindowGiveWay, ThePadsExcerptOpensOnTheLastRowsBelowASentPrompt)
{
    QStringList rows{QStringLiteral("❯ fix the build")};
    for (int step = 1; step <= 30; ++step) {
        rows << QStringLiteral("  ⎿ step %1 built").arg(step);
    }
    rows << QStringLiteral("✻ Working…");
    for (const QString& status : {QStringLiteral("working"), QStringLiteral("blocked")}) {
        SCOPED_TRACE(status.toStdString());
        WaitingAgent w(596, rows.join(QLatin1Char('\n')), BusyWindowKit::busyTranscript(), status);
        w.view->panel().update([](auto& state) { state.raw = true; });
        w.settleLayout();
        setPadOpen(w, true);
        const TerminalRows& excerpt = *w.view->findChild<TerminalControlsPad*>()->excerpt();
        ASSERT_TRUE(excerpt.isVisibleTo(w.view.get()));
        EXPECT_TRUE(rowInView(excerpt, QStringLiteral("✻ Working…")));
        EXPECT_FALSE(rowInView(excerpt, QStringLiteral("❯ fix the build")));
    }
}

// Beside a short command's card with the pad opened, the excerpt shows the prompt from its question down to
// the option selected, or gives way whole: never an option without its question, or only the options
// below the selected one. The screen's blank rows at its end are left out, and the excerpt holds no blank
// below its rows. A Claude Code prompt in its box, the same ending in blank rows, and a short one.
TEST(WindowGiveWay, ThePadsExcerptBesideACardShowsThePromptFromItsQuestionOrGivesWay)
{
    for (const QString& screen : {promptScreen, promptScreen + QStringLiteral("\n\n   \n\n\n"), shortPrompt}) {
        for (const int height : windowHeights) {
            SCOPED_TRACE(std::to_string(height) + " " + std::to_string(screen.size()));
            WaitingAgent w(height, screen);
            w.ask(hookLine("Bash", {{"command", "make test"}, {"description", "Run the tests"}}));
            setPadOpen(w, true);
            const TerminalRows& excerpt = *w.view->findChild<TerminalControlsPad*>()->excerpt();
            EXPECT_TRUE(excerpt.document()->lastBlock().text().startsWith(QStringLiteral("╰"))) << "a blank row at the end";
            if (excerpt.isVisibleTo(w.view.get())) {
                EXPECT_TRUE(rowInView(excerpt, QStringLiteral("Do you want to proceed?"))) << "the question out of view";
                EXPECT_TRUE(rowInView(excerpt, QStringLiteral("❯ 1. Yes"))) << "the selected option out of view";
            }
            EXPECT_LE(tallestBlankInPad(*w.view), excerpt.rowHeight() / 2);
            EXPECT_LE(tallestBlankInColumn(*w.view), windowLine());
            expectFrameWhole(*w.view);
        }
    }
}

// Reduced to a strip in the compact window, at heights a few points apart, what the conversation's view
// shows starts on a line's top (the remainder above it is blank): that edge cuts no line of text, the
// last line is in view whole, and it settles.
TEST(WindowGiveWay, AStripShowsWholeLines)
{
    for (const int height : {316, 311, 306, 301}) {
        SCOPED_TRACE(height);
        BusyWindow w;
        w.view->panel().setCompact(true);
        w.view->resize(526, height);
        w.view->panel().attach({QUrl::fromLocalFile(TestEnvironment::writeFile(TestEnvironment::path("notes.txt"), "n"))});
        w.settleLayout();
        const QScrollArea& strip = w.view->scrollArea();
        ASSERT_TRUE(strip.isVisibleTo(w.view.get()));
        const QWidget& port = *strip.viewport();
        QList<QRect> lines;
        for (const MessageText* text : strip.widget()->findChildren<MessageText*>()) {
            if (!text->isVisibleTo(strip.widget())) {
                continue;
            }
            const QPoint at = text->viewport()->mapTo(&port, QPoint());
            for (QTextBlock block = text->document()->begin(); block.isValid(); block = block.next()) {
                for (int i = 0; block.layout() && i < block.layout()->lineCount(); ++i) {
                    QTextCursor cursor(block);
                    cursor.setPosition(block.position() + block.layout()->lineAt(i).textStart());
                    lines.append(text->cursorRect(cursor).translated(at));
                }
            }
        }
        ASSERT_FALSE(lines.isEmpty());
        std::sort(lines.begin(), lines.end(), [](const QRect& a, const QRect& b) { return a.top() < b.top(); });
        const QWidget& content = *strip.widget();
        const int shown = content.mask().isEmpty() ? 0 : content.mapTo(&port, content.mask().boundingRect().topLeft()).y();
        EXPECT_LT(shown, windowLine());
        for (const QRect& line : lines) {
            EXPECT_FALSE(line.top() < shown && line.bottom() >= shown) << "a line cut at " << line.top();
        }
        EXPECT_GE(lines.last().top(), shown);
        EXPECT_LE(lines.last().bottom(), port.height() - 1) << "the last line out of view";
        EXPECT_EQ(Gallery::restless(*w.view), QString());
    }
}

// ---- Gallery ----

// The blocked agent's window with its permission card beside the terminal controls, folded and open, at
// the window's full height and a short screen's; then its question card.
TEST(Gallery, WaitingAgentWindowWithItsCardBesideThePad)
{
    for (const int height : windowHeights) {
        WaitingAgent w(height);
        w.ask(bashRequest());
        for (const bool open : {false, true}) {
            setPadOpen(w, open);
            const QString name = QStringLiteral("conversation-waiting-permission-%1-pad-%2")
                                     .arg(height)
                                     .arg(open ? QStringLiteral("open") : QStringLiteral("folded"));
            const QImage image = Gallery::renderBoth(*w.view, name);
            EXPECT_EQ(image.size(), QSize(526, height));
            EXPECT_LE(tallestBlankInColumn(*w.view), windowLine()) << name.toStdString();
        }
        auto* card = qobject_cast<PermissionCard*>(w.view->findChild<PendingRequestCard*>()->card());
        ASSERT_TRUE(card);
        card->buttons().first()->click();
        ASSERT_TRUE(waitUntil([&] { return w.hub.claudePermissions().requests().isEmpty(); }));
        w.ask(questionRequest());
        for (const bool open : {false, true}) {
            setPadOpen(w, open);
            const QString name = QStringLiteral("conversation-waiting-question-%1-pad-%2")
                                     .arg(height)
                                     .arg(open ? QStringLiteral("open") : QStringLiteral("folded"));
            (void)Gallery::renderBoth(*w.view, name);
            EXPECT_LE(tallestBlankInColumn(*w.view), windowLine()) << name.toStdString();
            auto* question = qobject_cast<QuestionCard*>(w.view->findChild<PendingRequestCard*>()->card());
            ASSERT_TRUE(question);
            EXPECT_LE(Gallery::tallestBlankIn(question->list()), int(Theme::questionCard.sectionRowSpacing))
                << name.toStdString() << ": blank inside the card";
        }
    }
}

// "Which database…" with its four options beside the open pad, at the window's full height, a 1920×1080
// screen's at scale 2, a 1366×768 screen's at 1.5 and a short screen's: the question over its options, the
// list on whole rows with no blank beside a hidden option, and Down bringing each option into view.
TEST(Gallery, WaitingAgentQuestionOfFourOptionsBesideTheOpenPad)
{
    for (const int height : {596, 524, 496, 420}) {
        SCOPED_TRACE(height);
        WaitingAgent w(height);
        w.ask(questionRequest());
        auto* card = qobject_cast<QuestionCard*>(w.view->findChild<PendingRequestCard*>()->card());
        ASSERT_TRUE(card);
        setPadOpen(w, true);
        (void)Gallery::renderBoth(*w.view, QStringLiteral("conversation-waiting-question-four-options-%1-pad-open").arg(height));
        const CappedScrollArea& list = card->list();
        EXPECT_TRUE(questionInSight(*card));
        EXPECT_LE(Gallery::tallestBlankIn(list), int(Theme::questionCard.sectionRowSpacing));
        EXPECT_EQ(Gallery::cutAtTheEdge(list), QStringList());
        w.clock.advance(platform::Millis(500));
        for (int step = 1; step <= 3; ++step) {
            QTest::keyClick(w.view->window(), Qt::Key_Down);
            w.settleLayout();
            EXPECT_TRUE(inScrolledView(card->option(0, step), list)) << "option " << step;
            EXPECT_TRUE(questionInSight(*card)) << "option " << step;
            EXPECT_LE(Gallery::tallestBlankIn(list), int(Theme::questionCard.sectionRowSpacing)) << "option " << step;
        }
    }
}

// A waiting agent with no card, as a user leaves its window: the pad open beside its conversation. The
// excerpt shows the screen's rows as the terminal does, one line each from their left edge, its last rows
// in view, or from the prompt's question down where those would leave it out. Rows wider than the excerpt scroll sideways.
TEST(Gallery, WaitingAgentWindowWithThePadOpenAndNoCard)
{
    // The prompt as an 80-column terminal draws it: wider than the excerpt, which scrolls sideways.
    QStringList wide;
    for (const QString& row : promptScreen.split(QLatin1Char('\n'))) {
        const QChar fill = row.front() == QChar(0x2502) ? QLatin1Char(' ') : QChar(0x2500);
        wide << row.left(row.size() - 1) + QString(20, fill) + row.back();
    }
    for (const auto& [screen, suffix] : {std::pair(promptScreen, QString()), std::pair(wide.join('\n'), QStringLiteral("-80-columns"))}) {
    for (const int height : windowHeights) {
        WaitingAgent w(height, screen);
        setPadOpen(w, true);
        (void)Gallery::renderBoth(*w.view, QStringLiteral("conversation-waiting-%1-pad-open%2").arg(height).arg(suffix));
        // Room the pad's hint lacks enough of goes to its excerpt: none stays blank below the footer.
        EXPECT_LE(tallestBlankInColumn(*w.view), windowLine()) << height;
        const QPlainTextEdit& excerpt = *w.view->findChild<TerminalControlsPad*>()->excerpt();
        EXPECT_EQ(excerpt.horizontalScrollBar()->value(), 0) << height;
        for (QTextBlock row = excerpt.document()->begin(); row.isValid(); row = row.next()) {
            (void)excerpt.document()->documentLayout()->blockBoundingRect(row);  // lays the row out
            EXPECT_EQ(row.layout()->lineCount(), 1) << height << ": a row wrapped, " << row.text().toStdString();
        }
        // The shortest window has room for four rows, three beside the sideways indicator of a wide screen:
        // however few, the prompt's question and its selected option are among them.
        EXPECT_TRUE(rowInView(excerpt, QStringLiteral("Do you want to proceed?"))) << height << ": the question";
        EXPECT_TRUE(rowInView(excerpt, QStringLiteral("❯ 1. Yes"))) << height << ": the selected option";
        EXPECT_EQ(excerpt.horizontalScrollBar()->isVisibleTo(w.view.get()), !suffix.isEmpty()) << height;
    }
    }
}

// A blocked agent whose conversation holds no message yet reads its screen, here one line: the strip shows
// the excerpt's card whole at its bottom, or closed where the strip's top edge would cut it, never cut
// open and never over a blank band.
TEST(Gallery, ABlockedAgentWhoseScreenIsOneLine)
{
    for (const int height : windowHeights) {
        WaitingAgent w(height, QStringLiteral("❯ Allow Bash(cmake --build build --parallel 8)? (y/n)"), {});
        setPadOpen(w, true);
        const QString name = QStringLiteral("conversation-blocked-one-line-screen-%1").arg(height);
        (void)Gallery::renderBoth(*w.view, name);
        EXPECT_LE(tallestBlankInColumn(*w.view), windowLine()) << name.toStdString();
        EXPECT_EQ(boxesCutByTheStrip(w.view->scrollArea()), QStringList()) << name.toStdString();
    }
}

// Whatever the strip shows stands at its bottom, above the composer, as a conversation's end and a
// terminal's last line do, with the blank above it: two messages, the terminal text, a working agent's
// screen of one line or the line that says it could not be read, the sentence of an outside agent with no
// conversation, the list of live Codex conversations and the line of an agent that went. Below it stands
// only the strip's inset, and the placeholder's own inset below the placeholder. In the full window at
// each screen's height and compact.
TEST(WindowGiveWay, AShortStripStandsAtTheBottom)
{
    enum class Shows { messages, terminalText, oneLine, unreadable, noConversation, codexChooser, away };
    const HerdrAgent pane = ContentKit::herdrPane();
    const QList<AgentTranscriptMessage> twoMessages{
        ContentKit::message("u1", "user", "Run the tests and fix what fails.", "2026-03-14T09:20:00Z"),
        ContentKit::message("a1", "assistant", "I'll rebuild and run the tests first.", "2026-03-14T09:20:05Z")};
    const struct {
        Shows shows;
        ConversationArea::Content content;
        const char* name;
    } contents[] = {
        {Shows::messages, ConversationArea::Content::messages, "two messages"},
        {Shows::terminalText, ConversationArea::Content::rawText, "terminal text"},
        {Shows::oneLine, ConversationArea::Content::readingView, "a screen of one line"},
        {Shows::unreadable, ConversationArea::Content::readingView, "an unreadable screen"},
        {Shows::noConversation, ConversationArea::Content::placeholder, "no conversation"},
        {Shows::codexChooser, ConversationArea::Content::codexChooser, "the Codex chooser"},
        {Shows::away, ConversationArea::Content::away, "the agent gone"},
    };
    const auto& inset = ConversationContentTheme::area;
    for (const auto& c : contents) {
        for (const int height : {596, 524, 496, 420, 316}) {
            SCOPED_TRACE(std::to_string(height) + " " + c.name);
            std::optional<WaitingAgent> waiting;
            std::optional<ContentKit::World> world;
            HerdrOutputView* view = nullptr;
            std::unique_ptr<HerdrOutputView> owned;
            if (c.shows == Shows::oneLine || c.shows == Shows::unreadable) {
                waiting.emplace(height, c.shows == Shows::oneLine ? QStringLiteral("Working on it.") : QString(),
                                QList<AgentTranscriptMessage>{}, QStringLiteral("working"));
                view = waiting->view.get();
            } else {
                world.emplace();
                owned = std::make_unique<HerdrOutputView>(world->hub, [] {}, [](bool) {});
                view = owned.get();
                view->resize(526, height);
                view->show();
                switch (c.shows) {
                case Shows::noConversation:
                    world->open(AgentRows::outside(41, "claude"), {});
                    break;
                case Shows::codexChooser:
                    HubSources::setCodexAgents(world->hub, {AgentRows::live("019a0000-0000-7000-8000-000000000001"),
                                                            AgentRows::live("019a0000-0000-7000-8000-000000000002")});
                    world->open(AgentRows::outside(40, "codex"), {});
                    break;
                default:
                    world->open(pane, twoMessages);
                    break;
                }
                if (c.shows == Shows::terminalText) {
                    view->panel().update([](auto& state) { state.raw = true; });
                }
                if (c.shows == Shows::away) {
                    HubSources::setAgents(world->hub, {});
                    world->hub.reconcileSelection();
                }
                endTurn();
            }
            if (height == 316) {
                view->panel().setCompact(true);
            }
            for (int pass = 0; pass < 3; ++pass) {
                endTurn();
                QCoreApplication::sendPostedEvents();
                QCoreApplication::processEvents();
            }
            const QScrollArea& strip = view->scrollArea();
            const auto* area = static_cast<const ConversationArea*>(strip.widget());
            ASSERT_EQ(area->content(), c.content);
            if (!strip.isVisibleTo(view)) {
                // The terminal's controls, open with its text, take the short window's room.
                EXPECT_TRUE(c.shows == Shows::terminalText && height == 420);
                continue;
            }
            // A strip lower than what it shows opens at its end.
            const bool scrolls = area->height() > strip.viewport()->height();
            EXPECT_EQ(strip.verticalScrollBar()->value(), strip.verticalScrollBar()->maximum());
            QRect shown;
            for (const QWidget* entry : area->entries()) {
                if (entry->isVisibleTo(area)) {
                    shown |= QRect(entry->mapTo(strip.viewport(), QPoint()), entry->size());
                }
            }
            ASSERT_FALSE(shown.isEmpty());
            const bool placeholder = c.content == ConversationArea::Content::placeholder
                || c.content == ConversationArea::Content::away;
            const int tail = inset.insetV + (placeholder ? inset.placeholderInsetV : 0);
            const int below = strip.viewport()->height() - 1 - shown.bottom();
            if (scrolls || shown.height() + tail + windowLine() >= strip.viewport()->height()) {
                // No room to spare: the blank below its last line gives way before a line does.
                EXPECT_LE(below, tail) << "blank below what it shows";
                continue;
            }
            EXPECT_EQ(below, tail) << "blank below what it shows";
            EXPECT_GT(shown.top(), windowLine()) << "the blank stands above it";
            EXPECT_LE(tallestBlankInColumn(*view), windowLine());
        }
    }
}

// "Show terminal controls": the strip shows the agent's terminal text as the pad does, each row on one line
// from its left edge, scrolling sideways where a row is wider than the window, its last rows in view.
TEST(Gallery, TheTerminalTextInTheStripKeepsItsRows)
{
    QStringList wide;
    for (const QString& row : promptScreen.split(QLatin1Char('\n'))) {
        const QChar fill = row.front() == QChar(0x2502) ? QLatin1Char(' ') : QChar(0x2500);
        wide << row.left(row.size() - 1) + QString(20, fill) + row.back();
    }
    WaitingAgent w(596, wide.join(QLatin1Char('\n')));
    w.view->panel().update([](auto& state) { state.raw = true; });
    w.settleLayout();
    (void)Gallery::renderBoth(*w.view, QStringLiteral("conversation-terminal-text-80-columns"));
    EXPECT_LE(tallestBlankInColumn(*w.view), windowLine());
    const QPlainTextEdit& rows = *w.view->findChild<ConversationArea*>()->rawText();
    ASSERT_TRUE(rows.isVisibleTo(w.view.get()));
    EXPECT_TRUE(rows.horizontalScrollBar()->isVisibleTo(w.view.get()));
    EXPECT_EQ(rows.horizontalScrollBar()->value(), 0);
    for (QTextBlock row = rows.document()->begin(); row.isValid(); row = row.next()) {
        (void)rows.document()->documentLayout()->blockBoundingRect(row);
        EXPECT_EQ(row.layout()->lineCount(), 1) << "a row wrapped: " << row.text().toStdString();
    }
    // Its last row stands in the strip's view.
    const QWidget& port = *w.view->scrollArea().viewport();
    QTextCursor end(rows.document());
    end.movePosition(QTextCursor::End);
    const QRect last = rows.cursorRect(end).translated(rows.viewport()->mapTo(&port, QPoint()));
    EXPECT_GE(last.top(), 0);
    EXPECT_LE(last.bottom(), port.height() - 1);
}

// A short command's card beside the open pad, at the window's full height and a short screen's: the
// excerpt shows the prompt from its question down, or gives way whole.
TEST(Gallery, WaitingAgentShortCommandBesideTheOpenPad)
{
    for (const int height : windowHeights) {
        WaitingAgent w(height, shortPrompt);
        w.ask(hookLine("Bash", {{"command", "make test"}, {"description", "Run the tests"}}));
        setPadOpen(w, true);
        const QString name = QStringLiteral("conversation-waiting-short-command-%1-pad-open").arg(height);
        (void)Gallery::renderBoth(*w.view, name);
        EXPECT_LE(tallestBlankInColumn(*w.view), windowLine()) << name.toStdString();
    }
}

// A waiting agent's window with no card after "Show conversation": the pad folded to its title, the
// conversation in the room it gave, at the window's full height and a short screen's.
TEST(Gallery, WaitingAgentWindowShowingItsConversation)
{
    for (const int height : windowHeights) {
        WaitingAgent w(height);
        QMenu& menu = *w.view->findChild<ConversationHeader*>()->optionsMenu();
        ASSERT_TRUE(WindowSectionKit::item(menu, "Show conversation"));
        WindowSectionKit::item(menu, "Show conversation")->trigger();
        w.settleLayout();
        const QString name = QStringLiteral("conversation-waiting-%1-conversation-shown").arg(height);
        (void)Gallery::renderBoth(*w.view, name);
        EXPECT_LE(tallestBlankInColumn(*w.view), windowLine()) << name.toStdString();
        EXPECT_EQ(boxesCutByTheStrip(w.view->scrollArea()), QStringList()) << name.toStdString();
    }
}

// A working agent's window reading a terminal of one line: the excerpt at the bottom above the composer, in
// the full window at each screen's height and compact.
TEST(Gallery, AWorkingAgentWhoseScreenIsOneLine)
{
    for (const int height : {596, 524, 496, 316}) {
        WaitingAgent w(height, QStringLiteral("Working on it."), {}, QStringLiteral("working"));
        if (height == 316) {
            w.view->panel().setCompact(true);
            w.settleLayout();
        }
        const QString name = QStringLiteral("conversation-working-one-line-screen-%1").arg(height);
        (void)Gallery::renderBoth(*w.view, name);
        EXPECT_LE(tallestBlankInColumn(*w.view), windowLine()) << name.toStdString();
        EXPECT_EQ(boxesCutByTheStrip(w.view->scrollArea()), QStringList()) << name.toStdString();
    }
}

// A 1920×1080 screen at scale 2: a short conversation, the pad folded, a permission card and then a
// question card under a status line of two lines. The message field stands whole below the card.
TEST(Gallery, AStatusLineOfTwoLinesBesideACard)
{
    const QList<AgentTranscriptMessage> shortTranscript{
        AgentTranscriptMessage{"1", "user", "Run the tests and fix what fails.", QStringLiteral("2026-03-14T09:20:00Z")},
        AgentTranscriptMessage{"2", "assistant", "I'll rebuild and run the tests first.", QStringLiteral("2026-03-14T09:20:05Z")}};
    for (const auto& [request, name] : {std::pair(bashRequest(), "permission"), std::pair(questionRequest(), "question")}) {
        WaitingAgent w(524, promptScreen, shortTranscript);
        w.ask(request);
        setPadOpen(w, false);
        w.hub.sends().setStatus(w.agent.id(), QStringLiteral("Couldn't confirm that the agent took the message. Check "
                                                             "its tmux pane before sending again; your draft is kept."));
        w.settleLayout();
        (void)Gallery::renderBoth(*w.view, QStringLiteral("conversation-two-line-status-%1-524").arg(QLatin1String(name)));
        const auto* field = w.view->findChild<ComposerField*>();
        ASSERT_TRUE(field);
        EXPECT_EQ(cutting(*field, *w.view), nullptr) << name;
    }
}

// A conversation of two messages stands at the bottom of its view, above the composer, in the full window
// and collapsed.
TEST(Gallery, AShortConversationStandsAtTheBottom)
{
    for (const bool compact : {false, true}) {
        ContentKit::World world;
        HerdrOutputView view(world.hub, [] {}, [](bool) {});
        view.resize(526, compact ? 316 : 596);
        view.show();
        world.open(ContentKit::herdrPane(),
                   {ContentKit::message("u1", "user", "Run the tests and fix what fails.", "2026-03-14T09:20:00Z"),
                    ContentKit::message("a1", "assistant", "I'll rebuild and run the tests first.", "2026-03-14T09:20:05Z")});
        view.panel().setCompact(compact);
        for (int pass = 0; pass < 3; ++pass) {
            endTurn();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        (void)Gallery::renderBoth(view, compact ? QStringLiteral("conversation-short-collapsed")
                                               : QStringLiteral("conversation-short"));
    }
}

TEST(Gallery, WaitingAgentWindowWhileItsScreenIsNotKnown)
{
    WaitingAgent w(596, QString());
    (void)Gallery::renderBoth(*w.view, QStringLiteral("conversation-pad-screen-not-known"));
}

// Three files attached in the window's 482-point row: the row fades where it goes on, at its start and
// at its end.
TEST(Gallery, ConversationWindowWithThreeAttachments)
{
    BusyWindow w;
    QList<QUrl> files;
    for (const QString& name : {QStringLiteral("Screenshot 2026-03-14T09.26.53 4F2A.png"),
                                QStringLiteral("quarterly-planning-review.pdf"), QStringLiteral("build-log.txt")}) {
        files << QUrl::fromLocalFile(TestEnvironment::writeFile(TestEnvironment::path(name), "x"));
    }
    w.view->panel().attach(files);
    w.settleLayout();
    auto* chips = w.view->findChild<AttachmentChips*>();
    ASSERT_TRUE(chips && chips->isVisibleTo(w.view.get()));
    EXPECT_EQ(chips->width(), 482);
    EXPECT_TRUE(chips->moreAfter());
    EXPECT_FALSE(chips->moreBefore());
    (void)Gallery::renderBoth(*w.view, QStringLiteral("conversation-three-attachments"));
    chips->horizontalScrollBar()->setValue(chips->horizontalScrollBar()->maximum() / 2);
    EXPECT_TRUE(chips->moreAfter());
    EXPECT_TRUE(chips->moreBefore());
    (void)Gallery::renderBoth(*w.view, QStringLiteral("conversation-three-attachments-scrolled"));
}

// The compact window with files attached: the conversation is reduced to a strip that shows its last
// lines whole; with a draft of five lines too it gives way to nothing, its rule with it, and the draft
// shows its lines whole.
TEST(Gallery, ConversationReducedToAStripAndToNothing)
{
    BusyWindow w;
    w.view->panel().setCompact(true);
    w.view->resize(526, 316);
    w.view->panel().attach({QUrl::fromLocalFile(TestEnvironment::writeFile(TestEnvironment::path("notes.txt"), "n"))});
    w.settleLayout();
    EXPECT_TRUE(w.view->scrollArea().isVisibleTo(w.view.get()));
    expectConversationWholeOrGone(*w.view);
    (void)Gallery::renderBoth(*w.view, QStringLiteral("conversation-compact-strip"));
    w.hub.draftStore()->setDraft(w.agent.id(), "Look at the failing test\nin the parser\nfirst\nthen the lexer\nand its tests");
    w.settleLayout();
    EXPECT_FALSE(w.view->scrollArea().isVisibleTo(w.view.get()));
    expectConversationWholeOrGone(*w.view);
    (void)Gallery::renderBoth(*w.view, QStringLiteral("conversation-compact-given-way"));
    // The room it leaves goes to the draft's field, which stands taller: none stays blank below the footer.
    EXPECT_LE(tallestBlankInColumn(*w.view), windowLine());
    // Typed back to one line, the field gives the room back and the conversation shows again.
    auto* field = w.view->findChild<ComposerField*>();
    ASSERT_TRUE(field);
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, "One line");
    w.settleLayout();
    EXPECT_TRUE(w.view->scrollArea().isVisibleTo(w.view.get()));
    EXPECT_EQ(field->height(), field->naturalHeight());
    expectConversationWholeOrGone(*w.view);
}

// A blocked agent with its pad open and no card: where the conversation lacks room for its strip, the
// pad's excerpt takes what it leaves, so no part of the column stands blank between the sections.
TEST(WindowGiveWay, ThePadOpenWithoutACardLeavesNoRoomBlank)
{
    for (const int height : windowHeights) {
        SCOPED_TRACE(height);
        WaitingAgent w(height);
        setPadOpen(w, true);
        expectFrameWhole(*w.view);
        const auto* pad = w.view->findChild<TerminalControlsPad*>();
        const QWidget* column = pad->parentWidget();
        QList<QRect> shown;
        for (const QObject* child : column->children()) {
            if (const auto* widget = qobject_cast<const QWidget*>(child); widget && widget->isVisible()) {
                shown.append(widget->geometry());
            }
        }
        std::sort(shown.begin(), shown.end(), [](const QRect& a, const QRect& b) { return a.top() < b.top(); });
        // The excerpt shows whole lines: less than one of its lines may stay over.
        const int slack = column->layout()->spacing() + QFontMetrics(OverlayStyle::output()).lineSpacing() - 1;
        for (qsizetype i = 1; i < shown.size(); ++i) {
            EXPECT_LE(shown[i].top() - shown[i - 1].bottom() - 1, slack) << "blank above the section at " << shown[i].top();
        }
    }
}
