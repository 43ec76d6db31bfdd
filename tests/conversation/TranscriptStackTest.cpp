#include "ContentKit.h"

#include "conversation/ActivityEntry.h"
#include "conversation/ConversationArea.h"
#include "conversation/HerdrOutputView.h"
#include "conversation/TranscriptMessageRow.h"
#include "conversation/TranscriptStack.h"
#include "support/CopiedText.h"
#include "ui/MessageText.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace ContentKit;
using namespace HerdrTestKit;

namespace {

const QString conversationPath = QStringLiteral("/c/long.jsonl");

// `count` messages of about three wrapped lines each, user and reply in turn, ids "0", "1", …
QList<AgentTranscriptMessage> messages(int count, int first = 0)
{
    QList<AgentTranscriptMessage> result;
    for (int i = first; i < first + count; ++i) {
        result << message(QString::number(i), i % 2 ? "assistant" : "user",
                          QString("Message %1 says a little more than fits on one line. ").arg(i).repeated(3));
    }
    return result;
}

// Runs the event loop until nothing is left to do now (layout requests, deferred deletes).
void drain()
{
    for (int turn = 0; turn < 5; ++turn) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// The outside agent whose conversation the hub reads again every second: a new snapshot comes in as
// a new message would.
struct Reading {
    World w;
    HerdrAgent agent = AgentRows::outside(70, "claude", conversationPath);

    void open(const QList<AgentTranscriptMessage>& list) { w.open(agent, list); }
    void arrive(const QList<AgentTranscriptMessage>& list)
    {
        w.reader.answerAtOnce(AgentTranscriptSnapshot{list, {}});
        w.clock.advance(std::chrono::seconds(1));
        ASSERT_TRUE(waitUntil([&] { return w.hub.transcript().size() == list.size() && w.hub.transcript().last().id == list.last().id; }));
        drain();
    }
};

// The conversation area in a scroll view of the window's width and a third of its height; the scroll bar
// always takes its place, so the width stays while the content grows.
struct Scrolled : Reading {
    QScrollArea scroll;
    ConversationArea* area = new ConversationArea(w.panel);

    Scrolled()
    {
        scroll.setWidgetResizable(true);
        scroll.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        scroll.setWidget(area);
        scroll.resize(482, 200);
        scroll.show();
    }
    TranscriptStack& stack() const { return *area->messageStack(); }
    QScrollBar& bar() { return *scroll.verticalScrollBar(); }
    // Each built entry sits where its measured height puts it, as wide as the view.
    void expectMeasured()
    {
        const int width = stack().width();
        EXPECT_EQ(width, scroll.viewport()->width());
        for (QWidget* entry : stack().built()) {
            EXPECT_EQ(entry->geometry().size(), QSize(width, entry->heightForWidth(width))) << entry->metaObject()->className();
        }
    }
};

QStringList ids(const ConversationArea& area)
{
    QStringList result;
    for (const QWidget* entry : area.entries()) {
        if (const auto* row = qobject_cast<const TranscriptMessageRow*>(entry)) {
            result << row->message().id;
        }
    }
    return result;
}

bool inView(const QScrollArea& scroll, const QWidget& entry)
{
    const QRect shown(entry.mapTo(scroll.viewport(), QPoint(0, 0)), entry.size());
    return scroll.viewport()->rect().contains(shown);
}

} // namespace

// Only entries in or near the view are built; each is measured once for its width, a width change
// measures the built ones again, and a message that arrives is the one entry measured.
TEST(TranscriptStack, MeasuresOnlyWhatIsInViewOncePerWidth)
{
    Scrolled s;
    s.open(messages(60));
    drain();
    const QStringList first = ids(*s.area);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(first.first(), "0");
    EXPECT_LT(first.size(), 20);
    EXPECT_LT(s.stack().measurements(), 30);  // nor were the others built and measured on the way
    EXPECT_GT(s.bar().maximum(), 10 * s.scroll.viewport()->height());
    s.expectMeasured();

    // Far below the view, a new message is neither built nor measured.
    int measured = s.stack().measurements();
    s.arrive(messages(61));
    EXPECT_EQ(s.stack().measurements(), measured);
    EXPECT_EQ(ids(*s.area), first);

    // At the end, the new message is the only entry laid out; the rest stay as they were.
    s.bar().setValue(s.bar().maximum());
    drain();
    s.bar().setValue(s.bar().maximum());
    drain();
    const QList<QWidget*> before = s.area->entries();
    ASSERT_TRUE(ids(*s.area).contains("60"));
    measured = s.stack().measurements();
    s.arrive(messages(62));
    EXPECT_EQ(s.stack().measurements(), measured + 1);
    EXPECT_TRUE(ids(*s.area).contains("61"));
    for (QWidget* entry : s.area->entries()) {
        EXPECT_TRUE(before.contains(entry) || static_cast<TranscriptMessageRow*>(entry)->message().id == "61");
    }
    s.expectMeasured();

    // Narrower: every built entry is measured again for the new width.
    measured = s.stack().measurements();
    s.scroll.resize(360, 200);
    drain();
    EXPECT_GE(s.stack().measurements(), measured + int(s.area->entries().size()));
    s.expectMeasured();
}

// The wheel over a message's text is left to what holds it, so the conversation scrolls: the text never
// scrolls by itself.
TEST(ConversationArea, WheelOverAMessageIsLeftToTheConversation)
{
    Scrolled s;
    s.open(messages(40));
    drain();
    auto* row = qobject_cast<TranscriptMessageRow*>(s.area->entries().first());
    ASSERT_TRUE(row);
    QWidget* text = row->textView()->viewport();
    for (const int delta : {-120, 120}) {
        const QPoint at(4, 4);
        QWheelEvent wheel(at, text->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(text, &wheel);
        EXPECT_FALSE(wheel.isAccepted()) << delta;  // a real wheel goes on to the scroll view
    }
    EXPECT_EQ(row->textView()->verticalScrollBar()->value(), 0);
}

// An activity entry that opens pushes what follows down, and stays open when it is built again after
// scrolling far away and back.
TEST(TranscriptStack, ActivityKeepsItsPlaceAndOpenness)
{
    Scrolled s;
    s.w.panel.update([](auto& state) { state.showActivity = true; });
    QList<AgentTranscriptMessage> list{message("x", "activity", "<summary>Indexed</summary>\none\ntwo\nthree\nfour")};
    list << messages(40);
    s.open(list);
    drain();
    auto* activity = qobject_cast<ActivityEntry*>(s.area->entries().first());
    ASSERT_TRUE(activity);
    QWidget* next = s.area->entries()[1];
    const int before = next->y();
    activity->disclosure()->click();
    drain();
    EXPECT_GT(next->y(), before);
    s.expectMeasured();

    s.bar().setValue(s.bar().maximum());
    drain();
    ASSERT_FALSE(s.area->entries().contains(activity));
    s.bar().setValue(0);
    drain();
    activity = qobject_cast<ActivityEntry*>(s.area->entries().first());
    ASSERT_TRUE(activity);
    EXPECT_TRUE(activity->isExpanded());
    s.expectMeasured();
}

// In the window, a long conversation opens at its end, follows new messages while there, and stays put
// while the user reads further up.
TEST(ConversationArea, OpensAtTheEndAndFollowsNewMessages)
{
    Reading r;
    HerdrOutputView view(r.w.hub, [] {}, [](bool) {});
    view.resize(view.sizeHint());
    view.show();
    r.open(messages(60));
    drain();
    QScrollArea& scroll = view.scrollArea();  // one for each agent chosen
    QScrollBar* bar = scroll.verticalScrollBar();
    const auto area = [&] { return qobject_cast<ConversationArea*>(scroll.widget()); };
    const auto last = [&]() -> QWidget* {
        for (QWidget* entry : area()->entries()) {
            if (auto* row = qobject_cast<TranscriptMessageRow*>(entry); row && row->message().id == r.w.hub.transcript().last().id) {
                return row;
            }
        }
        return nullptr;
    };
    ASSERT_TRUE(last());
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(inView(scroll, *last()));
    EXPECT_FALSE(ids(*area()).contains("0"));

    r.arrive(messages(61));
    ASSERT_TRUE(last());
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(inView(scroll, *last()));

    // Scrolled up a page: the entry at the top of the view stays there as messages arrive.
    bar->setValue(bar->value() - 3 * bar->pageStep());
    drain();
    const QList<QWidget*> shown = area()->entries();
    QWidget* top = nullptr;
    for (QWidget* entry : shown) {
        if (entry->mapTo(scroll.viewport(), QPoint(0, entry->height())).y() > 0) {
            top = entry;
            break;
        }
    }
    ASSERT_TRUE(top);
    const int at = top->mapTo(scroll.viewport(), QPoint(0, 0)).y();
    r.arrive(messages(62));
    ASSERT_TRUE(area()->entries().contains(top));
    EXPECT_EQ(top->mapTo(scroll.viewport(), QPoint(0, 0)).y(), at);
    EXPECT_LT(bar->value(), bar->maximum());
}

// A row built as it scrolls into view selects and copies like any other: plain text, no isolates; its
// "Copy" gives the text as stored.
TEST(ConversationArea, RowsBuiltOnScrollingCopyPlainText)
{
    Scrolled s;
    QList<AgentTranscriptMessage> list = messages(40);
    const QString stored = QStringLiteral("**Done**: \u05e9\u05dc\u05d5\u05dd and `make`");
    list << message("end", "assistant", stored);
    s.open(list);
    drain();
    ASSERT_FALSE(ids(*s.area).contains("end"));
    s.bar().setValue(s.bar().maximum());
    drain();
    TranscriptMessageRow* row = nullptr;
    for (QWidget* entry : s.area->entries()) {
        if (auto* found = qobject_cast<TranscriptMessageRow*>(entry); found && found->message().id == "end") {
            row = found;
        }
    }
    ASSERT_TRUE(row);
    const QString copied = copiedText(*row->textView());
    EXPECT_EQ(copied, QStringLiteral("Done: \u05e9\u05dc\u05d5\u05dd and make"));
    for (const QChar isolate : {QChar(0x2066), QChar(0x2067), QChar(0x2068), QChar(0x2069)}) {
        EXPECT_FALSE(copied.contains(isolate));
    }

    QContextMenuEvent press(QContextMenuEvent::Mouse, QPoint(4, 4), row->mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(row, &press);
    auto* menu = row->findChild<QMenu*>();
    ASSERT_TRUE(menu);
    menu->actions().first()->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), stored);
    menu->close();
}
