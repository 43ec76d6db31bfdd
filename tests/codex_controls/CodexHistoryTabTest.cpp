#include "bridges/CodexLocalServer.h"
#include "bridges/CodexDailyAPI.h"
#include "ui/CodexDailyButton.h"
#include "codex_controls/CodexDailyControls.h"
#include "codex_controls/CodexControlsTheme.h"
#include "codex_controls/CodexHistoryItem.h"
#include "codex_controls/CodexHistoryView.h"
#include "codex_state/CodexHistoryState.h"
#include "hub/HerdrClient.h"
#include "ui/MessageText.h"
#include "ui/OverlayStyle.h"

#include "CodexTabsKit.h"

#include "support/ButtonText.h"
#include "support/CopiedText.h"
#include "support/FakeCodexServer.h"
#include "support/Gallery.h"
#include "support/WidgetText.h"

#include <QJsonArray>
#include <QAbstractButton>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace CodexTabsKit;

namespace {

std::unique_ptr<CodexDailyControls> openHistory(HerdrClient& hub)
{
    CodexControlsState::Services services;
    services.arguments = QStringList{"skelbrune"};
    auto panel = std::make_unique<CodexDailyControls>(hub, thread, "/work/project", [] {}, "History", std::move(services));
    panel->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !panel->state().busy(); }, 30000));
    QCoreApplication::processEvents();
    return panel;
}

const QJsonArray samples{
    QJsonObject{{"item", QJsonObject{{"type", "userMessage"},
                                     {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", "Look at this"}},
                                                            QJsonObject{{"type", "localImage"}, {"path", "/tmp/a.png"}},
                                                            QJsonObject{{"type", "mention"}}}}}}},
    QJsonObject{{"type", "commandExecution"}, {"command", "ls"}, {"aggregatedOutput", "a.txt\n"}},
    QJsonObject{{"type", "fileChange"},
                {"changes", QJsonArray{QJsonObject{{"diff", "+x"}}, QJsonObject{{"path", "b.c"}}}}},
    QJsonObject{{"id", "i-9"}, {"value", 3}},
    QJsonObject{{"type", "agentMessage"}, {"text", "Done."}}};

// Runs the event loop until nothing is left to do now (layout requests, deferred deletes).
void drain()
{
    for (int turn = 0; turn < 5; ++turn) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// `count` replies of 8 KB, newest first, each starting "Reply N:"; every tenth a command with its output.
QJsonArray longReplies(int count)
{
    QJsonArray replies;
    for (int n = 0; n < count; ++n) {
        const QString text = QStringLiteral("Reply %1: ").arg(n)
            + QStringLiteral("the parser drops the last record when the input ends without a line break. ").repeated(110);
        replies.append(n % 10 == 9 ? QJsonObject{{"type", "commandExecution"}, {"command", "make"}, {"aggregatedOutput", text}}
                                   : QJsonObject{{"type", "agentMessage"}, {"text", text}});
    }
    return replies;
}

// Which reply a built item holds in a text it shows, whether or not in view: N of "Reply N:", or -1.
int replyOf(const QWidget& item)
{
    QStringList texts;
    for (const QTextEdit* view : item.findChildren<QTextEdit*>()) {
        texts << (view->isVisibleTo(&item) ? view->toPlainText() : QString());
    }
    for (const QPlainTextEdit* view : item.findChildren<QPlainTextEdit*>()) {
        texts << (view->isVisibleTo(&item) ? view->toPlainText() : QString());
    }
    for (int n = 0; n < 100; ++n) {
        const QString reply = QStringLiteral("Reply %1:").arg(n);
        if (std::any_of(texts.begin(), texts.end(), [&](const QString& text) { return text.contains(reply); })) {
            return n;
        }
    }
    return -1;
}

} // namespace

TEST(CodexHistoryItemText, EachKindHasItsText)
{
    struct Case {
        QJsonObject item;
        QString kind;
        QString text;
    };
    const QList<Case> cases{
        {CodexHistoryItem::itemOf(samples.at(0).toObject()), "userMessage", "Look at this\n/tmp/a.png\nAttachment"},
        {samples.at(1).toObject(), "commandExecution", "ls\n\na.txt\n"},
        {QJsonObject{{"type", "commandExecution"}}, "commandExecution", ""},
        {samples.at(2).toObject(), "fileChange", "File\n+x\n\nb.c\n"},
        {samples.at(3).toObject(), "History item", CodexDailyAPI::pretty(samples.at(3).toObject())},
        {QJsonObject{{"type", "plan"}, {"text", 5}}, "plan", CodexDailyAPI::pretty(QJsonObject{{"type", "plan"}, {"text", 5}})},
        {QJsonObject{{"type", "reasoning"}, {"text", "why"}}, "reasoning", "why"}};
    for (const Case& sample : cases) {
        EXPECT_EQ(CodexHistoryItem::kind(sample.item), sample.kind);
        EXPECT_EQ(CodexHistoryItem::text(sample.item), sample.text) << sample.kind.toStdString();
    }
}

TEST(CodexHistoryItemText, AnAmpersandInAKindIsShownNotAShortcut)
{
    const CodexHistoryItem item(QJsonObject{{"type", "search&replace"}, {"value", 1}});
    ASSERT_TRUE(item.collapsible());
    const QString text = item.toggle()->text();
    EXPECT_TRUE(QKeySequence::mnemonic(text).isEmpty()) << text.toStdString();
    EXPECT_EQ(shownOnButton(text), "search&replace");
}

TEST(CodexHistoryItemText, BodyCopiesAsWrittenLeftToRight)
{
    const QString text = QStringLiteral("\u05e9\u05dc\u05d5\u05dd\nrm -rf build");
    for (const QJsonObject& item : {QJsonObject{{"type", "agentMessage"}, {"text", text}},
                                    QJsonObject{{"type", "commandExecution"}, {"text", text}}}) {
        CodexHistoryItem shown(item);
        if (shown.collapsible()) {
            shown.toggle()->setChecked(true);
        }
        shown.show();  // a label selects only while it is on screen
        EXPECT_EQ(copiedText(*shown.body()), text) << item.value("type").toString().toStdString();
        EXPECT_EQ(firstParagraphDirection(*shown.body()), Qt::LeftToRight);
    }
}

// Output or a diff of megabytes on one line: its start only, unwrapped; a message likewise capped.
TEST(CodexHistoryItemText, HugeTextShowsItsStart)
{
    const QString huge(4 * 1024 * 1024, QLatin1Char('x'));
    const QJsonObject items[] = {
        QJsonObject{{"type", "commandExecution"}, {"command", "cat big"}, {"aggregatedOutput", huge}},
        QJsonObject{{"type", "fileChange"}, {"changes", QJsonArray{QJsonObject{{"path", "a"}, {"diff", huge}}}}},
        QJsonObject{{"type", "agentMessage"}, {"text", huge}},
    };
    for (const QJsonObject& item : items) {
        const CodexHistoryItem shown(item);
        const auto* view = qobject_cast<const QPlainTextEdit*>(shown.body());
        const auto* message = qobject_cast<const MessageText*>(shown.body());
        ASSERT_TRUE(view || message);
        const QString text = view ? view->toPlainText() : message->shown()->toPlainText();
        EXPECT_LE(text.size(), 64 * 1024 + 32) << item.value("type").toString().toStdString();
        EXPECT_TRUE(text.endsWith(QStringLiteral("MB more)")));
        if (view) {
            EXPECT_EQ(view->lineWrapMode(), QPlainTextEdit::NoWrap);
        }
    }
}

TEST(CodexHistoryTab, EmptyHistoryEndsAndOlderPagesAppendKeepingWhatIsOpen)
{
    FakeCodexServer server{CodexLocalServer::socketPath()};
    server.script("thread/items/list", {page({}), page(samples, "older"), page({samples.at(4)})});
    HerdrClient hub;
    auto panel = openHistory(hub);
    auto* view = qobject_cast<CodexHistoryView*>(panel->tabContent());
    ASSERT_NE(view, nullptr);
    auto end = [&]() -> const QLabel* {
        for (const QLabel* label : view->findChildren<QLabel*>()) {
            if (label->text() == "End of saved history.") {
                return label;
            }
        }
        return nullptr;
    };
    auto endShown = [&] { return end() && end()->isVisibleTo(view); };
    EXPECT_TRUE(endShown());
    // Nothing between the header and the end: one gap, not two around an empty list.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_EQ(end()->y(), view->layout()->itemAt(0)->geometry().bottom() + 1 + int(Theme::codexControls.spacing));

    panel->state().refresh();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !panel->state().busy(); }, 30000));
    QList<CodexHistoryItem*> items = view->findChildren<CodexHistoryItem*>();
    ASSERT_EQ(items.size(), 5);
    EXPECT_FALSE(items.at(0)->collapsible());
    ASSERT_TRUE(items.at(3)->collapsible());
    EXPECT_EQ(items.at(3)->toggle()->text().remove(QChar(0x2068)).remove(QChar(0x2069)), "History item");
    EXPECT_FALSE(items.at(3)->body()->isVisibleTo(view));
    items.at(3)->toggle()->click();
    EXPECT_TRUE(items.at(3)->body()->isVisibleTo(view));
    EXPECT_FALSE(endShown());

    for (CodexDailyButton* button : view->findChildren<CodexDailyButton*>()) {
        if (button->text() == "Load older history") {
            button->click();
        }
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return !panel->state().busy(); }, 30000));
    items = view->findChildren<CodexHistoryItem*>();
    EXPECT_EQ(items.size(), 6);
    EXPECT_TRUE(items.at(3)->body()->isVisibleTo(view));
    EXPECT_TRUE(endShown());
}

// A long history builds only the items in or near the view, newest first from the top; scrolling builds
// what comes near and lets go of what leaves, and an item opened there is open again when it comes back.
TEST(CodexHistoryTab, BuildsOnlyTheItemsNearTheView)
{
    FakeCodexServer server{CodexLocalServer::socketPath()};
    server.script("thread/items/list", {page(longReplies(100), "older")});
    HerdrClient hub;
    auto panel = openHistory(hub);
    drain();
    auto* view = qobject_cast<CodexHistoryView*>(panel->tabContent());
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(panel->state().historyTab().entries().size(), 100);
    auto* scroll = panel->findChild<QScrollArea*>();
    QScrollBar* bar = scroll->verticalScrollBar();
    // The items standing now, top to bottom.
    const auto built = [&] {
        QList<CodexHistoryItem*> items = view->findChildren<CodexHistoryItem*>();
        std::sort(items.begin(), items.end(), [](const QWidget* a, const QWidget* b) { return a->y() < b->y(); });
        return items;
    };
    const auto inView = [&](const QWidget& widget) {
        const QRect shown(widget.mapTo(scroll->viewport(), QPoint(0, 0)), widget.size());
        return shown.intersects(scroll->viewport()->rect());
    };
    // Each built item is as wide as the tab and as tall as it is at that width; a message's text was laid
    // out at most once for each width it stood at (with and without the scroll bar), not for a layout's probes.
    const auto placed = [&] {
        for (CodexHistoryItem* item : built()) {
            EXPECT_EQ(item->height(), item->hasHeightForWidth() ? item->heightForWidth(item->width()) : item->sizeHint().height());
            EXPECT_EQ(item->width(), view->width());
            if (const auto* text = qobject_cast<const MessageText*>(item->body())) {
                EXPECT_LE(text->layouts(), 2);
            }
        }
    };

    EXPECT_EQ(bar->value(), 0);
    EXPECT_GT(bar->maximum(), 20 * scroll->viewport()->height());
    ASSERT_FALSE(built().isEmpty());
    EXPECT_LT(built().size(), 10);
    EXPECT_EQ(replyOf(*built().first()), 0);
    EXPECT_TRUE(inView(*built().first()));
    placed();

    // The oldest loaded reply at the bottom, "Load older history" below it, and the first ones let go.
    bar->setValue(bar->maximum());
    drain();
    bar->setValue(bar->maximum());
    drain();
    EXPECT_LT(built().size(), 10);
    ASSERT_FALSE(built().isEmpty());
    CodexHistoryItem* last = built().last();
    ASSERT_TRUE(last->collapsible());
    EXPECT_EQ(replyOf(*last), -1);  // still closed: its output is not shown
    EXPECT_TRUE(inView(*last));
    EXPECT_TRUE(inView(*button(*view, "Load older history")));
    last->toggle()->click();
    drain();
    EXPECT_EQ(replyOf(*last), 99);
    placed();

    bar->setValue(0);
    drain();
    EXPECT_EQ(replyOf(*built().first()), 0);
    EXPECT_LT(built().size(), 10);
    bar->setValue(bar->maximum());
    drain();
    bar->setValue(bar->maximum());
    drain();
    last = built().last();
    ASSERT_TRUE(last->collapsible());
    EXPECT_TRUE(last->toggle()->isChecked());
    EXPECT_EQ(replyOf(*last), 99);
    placed();
}

TEST(Gallery, CodexControlsHistoryTab)
{
    FakeCodexServer server{CodexLocalServer::socketPath()};
    server.script("thread/items/list", {page(samples, "older")});
    HerdrClient hub;
    auto panel = openHistory(hub);
    QAbstractButton* opened = panel->tabContent()->findChildren<CodexHistoryItem*>().at(1)->toggle();
    // Opened, only its chevron turns: the title is not drawn as a pressed button.
    const QRect title(opened->height(), 0, opened->width() - opened->height(), opened->height());
    const QImage shut = opened->grab(title).toImage();
    opened->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(opened->grab(title).toImage() == shut);
    drain();  // what opened pushed down settles as the event loop would before painting
    const QStringList closed = WidgetText::shown(*panel->tabContent());
    Gallery::renderBoth(*panel, "codex-controls-history-tab");
    EXPECT_FALSE(closed.isEmpty());
    EXPECT_TRUE(panel->tabContent()->findChildren<CodexHistoryItem*>().at(1)->toggle()->isChecked())
        << closed.join(" | ").toStdString();
}

// A long history at the panel's size, scrolled to its end: the oldest items loaded stand 12 points apart,
// "Load older history" below them, and above them the end of the long reply the view's top cuts: its last
// lines, between which the view's edge falls, in their box closed at the cut.
TEST(Gallery, CodexControlsLongHistoryAtItsEnd)
{
    FakeCodexServer server{CodexLocalServer::socketPath()};
    server.script("thread/items/list", {page(longReplies(100), "older")});
    HerdrClient hub;
    auto panel = openHistory(hub);
    drain();
    auto* scroll = panel->findChild<QScrollArea*>();
    QScrollBar* bar = scroll->verticalScrollBar();
    for (int settled = 0; settled < 2; ++settled) {  // the heights met on the way change the end
        bar->setValue(bar->maximum());
        drain();
    }
    Gallery::renderBoth(*panel, "codex-controls-history-long-end");
    const QList<CodexHistoryItem*> items = panel->tabContent()->findChildren<CodexHistoryItem*>();
    const auto reply = std::find_if(items.begin(), items.end(), [](const QWidget* item) { return replyOf(*item) == 98; });
    ASSERT_NE(reply, items.end());
    const QStringList shown = WidgetText::shown(**reply);
    EXPECT_TRUE(shown.join(' ').contains("the parser drops the last record")) << shown.join(" | ").toStdString();
    // Less than a line, and the 12 points between two items.
    EXPECT_LE(Gallery::tallestBlankIn(*scroll), QFontMetrics(OverlayStyle::body()).lineSpacing() + 12);
}

// Long replies straddle the view's edges wherever it is scrolled: each shows the lines it holds in view,
// the edge falling between two of them, and the view leaves no blank taller than a line and the spacing.
TEST(CodexHistoryTab, AReplyCutAtAnEdgeShowsItsLinesInView)
{
    FakeCodexServer server{CodexLocalServer::socketPath()};
    server.script("thread/items/list", {page(longReplies(100), "older")});
    HerdrClient hub;
    auto panel = openHistory(hub);
    drain();
    auto* scroll = panel->findChild<QScrollArea*>();
    QScrollBar* bar = scroll->verticalScrollBar();
    const int line = QFontMetrics(OverlayStyle::body()).lineSpacing();
    for (const double at : {0.0, 0.013, 0.5, 0.77, 1.0}) {
        for (int settled = 0; settled < 2; ++settled) {
            bar->setValue(int(bar->maximum() * at));
            drain();
        }
        SCOPED_TRACE(testing::Message() << "scrolled to " << bar->value() << " of " << bar->maximum());
        EXPECT_EQ(Gallery::blanksWhereMasked(*scroll).join(", ").toStdString(), "");
        EXPECT_EQ(Gallery::cutAtTheEdge(*scroll).join(", ").toStdString(), "");
        EXPECT_LE(Gallery::tallestBlankIn(*scroll), line + 12);
        const QWidget& view = *scroll->viewport();
        for (const CodexHistoryItem* item : panel->tabContent()->findChildren<CodexHistoryItem*>()) {
            const auto* text = qobject_cast<const MessageText*>(item->body());
            const QRect box(item->mapTo(&view, QPoint()), item->size());
            if (text && box.top() < view.height() - 2 * line && box.bottom() > 2 * line) {
                EXPECT_FALSE(WidgetText::shown(*item).join(QString()).isEmpty()) << "reply " << replyOf(*item);
            }
        }
    }
}
