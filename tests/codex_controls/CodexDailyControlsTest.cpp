/*
 * Exercises the conversation controls panel from outside: it clicks its buttons, reads its labels,
 * measures its rows and compares rendered pixels. A test with live data scripts replies on a fake
 * Codex server, builds the panel and shows it, which starts a load, then waits until the state is
 * no longer busy before it checks the result. Replies therefore have to be scripted before the
 * panel is shown. Preview tests pass arguments that fill a tab with sample content, so they need
 * no scripted reply. The gallery tests at the end take the same panel through its idle, busy,
 * failed and confirming states and render each one.
 */
#include "bridges/CodexLocalServer.h"
#include "codex_controls/CodexArchiveConfirmation.h"
#include "ui/CodexDailyButton.h"
#include "codex_controls/CodexDailyControls.h"
#include "ui/LineField.h"
#include "codex_controls/CodexControlsKit.h"
#include "codex_controls/CodexControlsTheme.h"
#include "codex_controls/CodexDailyGroup.h"
#include "codex_controls/CodexHistoryView.h"
#include "codex_state/CodexSessionsState.h"
#include "hub/HerdrClient.h"

#include "CodexTabsKit.h"
#include "support/FakeCodexServer.h"
#include "support/Gallery.h"
#include "support/SentenceCap.h"
#include "support/WidgetText.h"
#include "ui/OverlayStyle.h"
#include "ui/PanelScrollArea.h"

#include <QLabel>
#include <QLayout>
#include <QPainterPath>
#include <QScrollBar>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using namespace CodexTabsKit;

namespace {

QStringList texts(const QList<CodexDailyButton*>& buttons)
{
    QStringList names;
    for (const CodexDailyButton* button : buttons) {
        names.append(button->text());
    }
    return names;
}

// Collects label texts for comparison. On a widget that is on screen, a label hidden inside it is
// left out; on one not yet shown, hidden labels count too, so a test about what the user sees has
// to show the panel first.
QStringList labels(const QWidget& widget)
{
    QStringList found;
    for (const QLabel* label : widget.findChildren<QLabel*>()) {
        if (label->isVisibleTo(&widget) || !widget.isVisible()) {
            // Outside text is shown isolated; compare without the isolation marks.
            found.append(label->text().remove(QChar(0x2068)).remove(QChar(0x2069)));
        }
    }
    return found;
}

// The server listens at the very path the bridge code works out for itself, so the panel connects
// to it without being told. Members are destroyed in reverse order, so the hub goes before the
// server; a panel built in a test body goes before both, which matters because it holds a
// reference to the hub and its close callback writes to `closed`.
class CodexPanel : public testing::Test {
protected:
    // Builds a panel that is not yet shown. The default arguments carry no preview flag, so the
    // panel loads from the fake server; an empty conversation is allowed and leaves the Sessions
    // tab alone.
    std::unique_ptr<CodexDailyControls> make(const QString& tab, const QString& conversation = thread,
                                             QStringList arguments = {"skelbrune"})
    {
        CodexControlsState::Services services;
        services.arguments = std::move(arguments);
        return std::make_unique<CodexDailyControls>(hub, conversation, "/work/project", [this] { ++closed; }, tab,
                                                    std::move(services));
    }

    // Runs the event loop until the load or action ends, for at most 30 seconds. A timeout records
    // a failure but does not stop the test, so the checks after it still run.
    static void settle(const CodexControlsState& state)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !state.busy(); }, 30000));
    }

    FakeCodexServer server{CodexLocalServer::socketPath()};
    HerdrClient hub;
    int closed = 0;
};

// Arguments that put the panel in preview. The tab named here wins over the one given to the
// constructor: a panel made for Queue with preview("Tasks") opens on Tasks.
QStringList preview(const QString& tab)
{
    return {"skelbrune", "--preview-codex-daily", "--daily-tab", tab};
}

} // namespace

TEST_F(CodexPanel, TheFrameHasItsTitleProjectTabsAndDone)
{
    server.script("thread/queue/list", {QJsonObject{{"data", QJsonArray{}}}});
    server.script("thread/turns/list", {QJsonObject{{"data", QJsonArray{}}}});
    auto panel = make("Queue");
    EXPECT_EQ(panel->paneSize(), QSize(620, 590));
    EXPECT_EQ(texts(panel->tabButtons()), (QStringList{"Queue", "Files", "Model", "Sessions", "History", "Tasks"}));
    EXPECT_TRUE(labels(*panel).contains("Conversation controls"));
    EXPECT_TRUE(labels(*panel).contains("/work/project"));

    panel->show();
    // The checks from here to settle() depend on the load being still under way, so the test stops
    // if it is not.
    ASSERT_TRUE(panel->state().busy());
    EXPECT_FALSE(panel->doneButton()->isEnabled());
    EXPECT_FALSE(panel->tabButtons().at(2)->isEnabled());
    // A click on the disabled Model button, third in the row, must leave the tab where it was.
    QTest::mouseClick(panel->tabButtons().at(2), Qt::LeftButton);
    EXPECT_EQ(panel->state().tab(), "Queue");
    settle(panel->state());
    EXPECT_TRUE(panel->doneButton()->isEnabled());
    QTest::mouseClick(panel->doneButton(), Qt::LeftButton);
    EXPECT_EQ(closed, 1);

    // Without a conversation there is nothing to queue, browse or configure, so Sessions is the
    // one tab offered.
    EXPECT_EQ(texts(make("Sessions", "")->tabButtons()), QStringList{"Sessions"});
}

TEST_F(CodexPanel, TheArchiveConfirmationAsksAndOnlyArchiveSends)
{
    server.addThread(QJsonObject{{"id", thread}, {"status", QJsonObject{{"type", "idle"}}}});
    server.script("thread/list", {QJsonObject{{"data", QJsonArray{}}}});
    server.script("thread/archive", {QJsonObject{}});
    auto panel = make("Sessions");
    panel->show();
    settle(panel->state());
    // Taken after the first load has settled, so a message added later can only come from what the
    // test does next.
    const int requestsBefore = int(server.messages().size());

    // Setting the ID is what opens the confirmation; Cancel closes it by clearing the ID again.
    panel->state().sessionsTab().setArchiveID(thread);
    ASSERT_TRUE(panel->confirmation()->isVisible());
    const QStringList shown = labels(*panel->confirmation());
    EXPECT_TRUE(shown.contains("Archive this conversation?"));
    EXPECT_TRUE(shown.contains("Archive removes the conversation from the active list. Stop running work first."));
    QTest::mouseClick(panel->confirmation()->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(panel->confirmation()->isVisible());
    EXPECT_EQ(panel->state().sessionsTab().archiveID(), std::nullopt);
    // Compares the count of every message, not just archive requests, so Cancel may not cause a
    // reload either.
    EXPECT_EQ(server.messages().size(), requestsBefore);

    panel->state().sessionsTab().setArchiveID(thread);
    QTest::mouseClick(panel->confirmation()->archiveButton(), Qt::LeftButton);
    EXPECT_FALSE(panel->confirmation()->isVisible());
    settle(panel->state());
    // The request must go out exactly once, although the confirmation has already closed while the
    // action runs.
    EXPECT_EQ(server.requests("thread/archive").size(), 1);
    EXPECT_TRUE(labels(*panel).contains("Conversation archived. Saved history remains available."));
}

TEST_F(CodexPanel, ClosingThePanelLetsTheRunningActionFinish)
{
    server.script("thread/queue/list", {QJsonObject{{"data", QJsonArray{}}}});
    server.script("thread/turns/list", {QJsonObject{{"data", QJsonArray{}}}});
    auto panel = make("Queue");
    panel->show();
    // The guarded pointer turns null when the state is deleted, which lets the test watch its
    // lifetime without owning it.
    QPointer<CodexControlsState> state = &panel->state();
    ASSERT_TRUE(state->busy());
    panel.reset();
    // The state outlives its panel while it is busy, and deletes itself once the running work is
    // done. Were it destroyed with the panel, this check would fail at once.
    ASSERT_TRUE(state);
    EXPECT_TRUE(QTest::qWaitFor([&] { return state.isNull(); }, 30000));
    EXPECT_EQ(server.requests("thread/turns/list").size(), 1);
}

TEST_F(CodexPanel, PreviewHighlightsTheChosenTabAndAnUnknownNameShowsHistory)
{
    auto tasks = make("Queue", thread, preview("Tasks"));
    tasks->show();
    for (CodexDailyButton* button : tasks->tabButtons()) {
        const bool current = button->text() == "Tasks";
        EXPECT_EQ(button->labelColor(), current ? Theme::codexControls.currentTab : Theme::codexControls.text);
    }
    // A name that matches no tab leaves every button in the plain colour, yet the content falls
    // back to History.
    auto unknown = make("Queue", thread, preview("Elsewhere"));
    unknown->show();
    for (CodexDailyButton* button : unknown->tabButtons()) {
        EXPECT_EQ(button->labelColor(), Theme::codexControls.text) << button->text().toStdString();
    }
    EXPECT_NE(qobject_cast<CodexHistoryView*>(unknown->tabContent()), nullptr);
    EXPECT_TRUE(WidgetText::shown(*unknown->tabContent()).contains("The project is ready for your review."));
    // Neither preview panel may reach the server, even though one is listening.
    EXPECT_EQ(server.connectionsAccepted(), 0);
}

// Each shown row of a tab stands 12 points below the one before, as tall as it asks at the column's width, so
// no text floats in spare height; what room is left lies below the last row.
TEST_F(CodexPanel, EachTabIsALeadingColumnWithItsSpareRoomAtTheEnd)
{
    server.script("thread/queue/list", {QJsonObject{{"data", QJsonArray{}}}});
    server.script("thread/turns/list", {QJsonObject{{"data", QJsonArray{}}}});
    // The first case loads an empty queue from the server; the other six show each tab's sample
    // content.
    const struct {
        QString tab;
        QStringList arguments;
    } cases[] = {
        {"Queue", {"skelbrune"}},  // empty: "No queued messages."
        {"Queue", preview("Queue")},   {"Files", preview("Files")},     {"Model", preview("Model")},
        {"Sessions", preview("Sessions")}, {"History", preview("History")}, {"Tasks", preview("Tasks")},
    };
    for (const auto& c : cases) {
        const std::string name = (c.tab + " " + c.arguments.join(' ')).toStdString();
        auto panel = make(c.tab, thread, c.arguments);
        panel->show();
        settle(panel->state());
        // Delivers the layout requests still waiting in the queue; without this the geometry read
        // below could be out of date.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const QLayout* column = panel->tabContent()->layout();
        ASSERT_NE(column, nullptr) << name;
        int top = 0;
        int rows = 0;
        for (int index = 0; index < column->count(); ++index) {
            QLayoutItem* row = column->itemAt(index);
            // An empty item, such as a hidden widget, takes neither height nor spacing, so it must
            // not move the expected top.
            if (row->isEmpty()) {
                continue;
            }
            const QRect box = row->geometry();
            // Wrapped text has no fixed height, so such a row is asked for its height at the width
            // it was really given.
            const int asked = row->hasHeightForWidth() ? row->heightForWidth(box.width()) : row->sizeHint().height();
            EXPECT_EQ(box.top(), top) << name << ", row " << index;
            // The layout cannot go outside a row's own limits, so the height asked for is held to
            // them before comparing.
            EXPECT_EQ(box.height(), std::clamp(asked, row->minimumSize().height(), row->maximumSize().height()))
                << name << ", row " << index;
            EXPECT_EQ(box.left(), 0) << name << ", row " << index;
            // QRect::bottom() is the last row of pixels inside the box, hence the 1. A row at 0
            // that is 20 high has its bottom at 19, so with a spacing of 12 the next must start at
            // 32.
            top = box.bottom() + 1 + int(Theme::codexControls.spacing);
            ++rows;
        }
        // Keeps the test from passing on a column with hardly any rows, where the loop would have
        // little or nothing to check.
        EXPECT_GT(rows, 2) << name;
    }
}

// The confirmation stands over the tab's text: none of it shows through the card.
TEST_F(CodexPanel, TheArchiveConfirmationHidesTheTextBeneathIt)
{
    auto panel = make("Sessions", thread, preview("Sessions"));
    panel->show();
    panel->state().sessionsTab().setArchiveID(QString("preview"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // The card itself is reached as the parent of its Archive button; the confirmation around it
    // also covers the pane.
    const QWidget* card = panel->confirmation()->archiveButton()->parentWidget();
    const QRect box = QRect(card->mapTo(panel.get(), QPoint(0, 0)), card->size());
    const QImage over = Gallery::render(*panel);
    // Renders the same panel again without the tab's content. If the card is opaque, the two
    // pictures agree everywhere inside it; text showing through would make them differ.
    panel->tabContent()->hide();
    const QImage bare = Gallery::render(*panel);
    const double radius = Theme::codexControls.confirmation.radius;
    QPainterPath shape;
    // Drawn one pixel inside the card, because the smoothed edge mixes with whatever lies behind
    // it and may rightly differ.
    shape.addRoundedRect(QRectF(box).adjusted(1, 1, -1, -1), radius, radius);
    int differing = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            // Tests the pixel's centre, half a pixel in from its corner, so pixels outside the
            // rounded corners are skipped.
            if (!shape.contains(QPointF(x + 0.5, y + 0.5))) {
                continue;
            }
            const QColor a = over.pixelColor(x, y);
            const QColor b = bare.pixelColor(x, y);
            // Adds one for a pixel whose worst colour channel is off by more than 2. Differences
            // of 2, 1 and 0 pass as rounding; 3, 0 and 0 count.
            differing += std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                   std::abs(a.blue() - b.blue())}) > 2;
        }
    }
    EXPECT_EQ(differing, 0);
}

// The confirmation dims the rounded pane and nothing outside it: its corners stay as clear as without it.
TEST_F(CodexPanel, TheArchiveConfirmationDimsOnlyThePane)
{
    auto panel = make("Sessions", thread, preview("Sessions"));
    panel->show();
    // Rendered before the confirmation opens, as the picture to compare with.
    const QImage bare = Gallery::render(*panel);
    panel->state().sessionsTab().setArchiveID(QString("preview"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QImage dimmed = Gallery::render(*panel);
    const QRect pane = panel->confirmation()->geometry();
    // These are the last pixels inside the rectangle but outside the rounded shape. A dimming
    // layer painted as a plain rectangle would raise their alpha.
    for (const QPoint corner : {pane.topLeft(), pane.topRight(), pane.bottomLeft(), pane.bottomRight()}) {
        EXPECT_EQ(Gallery::at(dimmed, corner).alpha(), Gallery::at(bare, corner).alpha()) << corner.x() << ", " << corner.y();
    }
    // A point inside the pane and away from its corners, to prove that the dimming is there at
    // all; without it, a confirmation that dims nothing would pass.
    const QPointF inside(pane.left() + 30, pane.top() + 120);
    EXPECT_LT(Gallery::at(dimmed, inside).lightness(), Gallery::at(bare, inside).lightness()) << "the pane is dimmed";
}

// A failure quoting the server's words, however long and however many lines, shows only its start in the
// notice; many lines make it no taller than a few.
TEST_F(CodexPanel, ALongFailureShowsItsStartInTheNotice)
{
    // One error is long in words and the other in lines; each gets a new panel, so no notice is
    // left over from the first.
    for (const QString& error : {SentenceCap::longWords(), SentenceCap::manyLines()}) {
        server.script("thread/queue/list", {QJsonObject{{"error", error}}});
        auto panel = make("Queue");
        panel->show();
        settle(panel->state());
        ASSERT_TRUE(panel->state().notice().has_value());
        QLabel* notice = panel->noticeLabel();
        ASSERT_TRUE(notice->isVisible());
        SentenceCap::expectStartShown(*notice, error, "notice");
        if (error.count(QLatin1Char('\n')) > TextLabel::sentenceLines) {
            const int lineHeight = QFontMetrics(notice->font()).lineSpacing();
            // Half a line of slack allows for margins but not for another line. With a limit of,
            // say, 3 lines of 16 pixels, the notice may be 56 high, and a fourth line would make
            // it 64.
            EXPECT_LE(notice->height(), TextLabel::sentenceLines * lineHeight + lineHeight / 2);
        }
    }
}

// Where a tab's content fits, the panel's scroll view shows no indicator beside it (a file preview keeps
// its own); where it does not, the indicator shows.
TEST_F(CodexPanel, TheScrollIndicatorShowsOnlyWhenTheTabScrolls)
{
    auto panel = make("Queue", thread, preview("Files"));
    panel->show();
    QCoreApplication::sendPostedEvents();
    auto* scroll = panel->findChild<PanelScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
    // Forces the content to twice the height of the view, so it has to scroll whatever the sample
    // holds. The posted events must then be delivered before the scroll bar can react.
    scroll->widget()->setMinimumHeight(2 * scroll->height());
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
}

// ---- Gallery ----

namespace {

// The gallery tests have no fixture, so the caller passes in a hub, which must outlive the panel,
// and closing does nothing. With preview arguments the tab comes from them and `tab` has no
// effect.
std::unique_ptr<CodexDailyControls> galleryPanel(HerdrClient& hub, const QStringList& arguments,
                                                 const QString& tab = "Queue")
{
    CodexControlsState::Services services;
    services.arguments = arguments;
    return std::make_unique<CodexDailyControls>(hub, thread, "/Users/dev/projects/skelbrune", [] {}, tab,
                                                std::move(services));
}

} // namespace

// While the controls are busy their notes fade with everything else, a selectable note as a plain one; a
// text editor keeps its text well clear of its frame.
TEST(CodexControlsKit, NotesFadeWhileBusyAndEditorsInsetTheirText)
{
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    column->addWidget(CodexControlsKit::block(QStringLiteral("Queued messages run when the agent is free."),
                                              OverlayStyle::body(), Theme::codexControls.text));
    column->addWidget(CodexControlsKit::label(QStringLiteral("No queued messages."), OverlayStyle::body(),
                                              Theme::codexControls.text));
    host.resize(400, 80);
    // Finds the highest alpha inside one note's area of the rendered host. Text is the strongest
    // thing there, so the value falls as the note fades.
    const auto strongest = [&host](const QWidget& part) {
        const QImage image = Gallery::render(host);
        int most = 0;
        const QRect area(part.geometry());
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                most = std::max(most, qAlpha(image.pixel(x, y)));
            }
        }
        return most;
    };
    for (QLabel* note : host.findChildren<QLabel*>()) {
        SCOPED_TRACE(note->text().toStdString());
        // The pass before left the host disabled, so it is enabled again to measure this note at
        // full strength.
        host.setEnabled(true);
        const int shown = strongest(*note);
        host.setEnabled(false);
        // Allows a tenth above the set opacity for rounding and smoothing. If a note peaks at 255
        // and the opacity is 0.4, it may reach 127 while disabled.
        EXPECT_LE(strongest(*note), int(shown * (Theme::codexControls.disabledOpacity + 0.1)));
    }

    QWidget box;
    QPlainTextEdit* editor = CodexControlsKit::editor(QStringLiteral("Instruction"), &box);
    editor->resize(300, 100);
    box.show();
    QCoreApplication::processEvents();
    // Where the first letter goes, from the frame's outer edge.
    const QPoint caret = editor->viewport()->mapTo(editor, editor->cursorRect().topLeft());
    EXPECT_GE(caret.x(), 8);
    EXPECT_GE(caret.y(), 6);
}

TEST(Gallery, CodexControlsPreviewTabs)
{
    HerdrClient hub;
    // Each panel is built for Queue, so the check on tab() also shows that the preview name was
    // followed.
    for (const QString tab : {"Queue", "Files", "Model", "Sessions", "History", "Tasks"}) {
        auto panel = galleryPanel(hub, preview(tab));
        panel->show();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);  // as the event loop would before painting
        EXPECT_EQ(panel->state().tab(), tab);
        Gallery::renderBoth(*panel, "codex-controls-" + tab.toLower());
    }
}

TEST(Gallery, CodexControlsBusyNoticeAndConfirmation)
{
    FakeCodexServer server{CodexLocalServer::socketPath()};
    server.script("thread/queue/list", {QJsonObject{{"error", "Codex returned a different conversation."}}});
    HerdrClient hub;
    auto panel = galleryPanel(hub, {"skelbrune"});
    panel->show();
    // The first picture is of the busy state, so it has to be taken before the event loop runs and
    // the scripted error arrives.
    ASSERT_TRUE(panel->state().busy());
    Gallery::renderBoth(*panel, "codex-controls-busy");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !panel->state().busy(); }, 30000));
    ASSERT_TRUE(panel->state().notice().has_value());
    QCoreApplication::sendPostedEvents();  // the layout the event loop would settle before painting
    Gallery::renderBoth(*panel, "codex-controls-notice");

    // A second panel, in preview, supplies a conversation to archive without a scripted list.
    auto sessions = galleryPanel(hub, preview("Sessions"));
    sessions->show();
    sessions->state().sessionsTab().setArchiveID(QString("preview"));
    Gallery::renderBoth(*sessions, "codex-controls-archive");
}

// While the panel is busy its text fields fade with the rest: none looks ready to type into.
TEST(Gallery, CodexControlsBusySessionsSearch)
{
    FakeCodexServer server{CodexLocalServer::socketPath()};
    server.script("thread/list", {QJsonObject{{"data", QJsonArray{}}}});
    HerdrClient hub;
    auto panel = galleryPanel(hub, {"skelbrune"}, "Sessions");
    panel->show();
    ASSERT_TRUE(panel->state().busy());
    // The field is looked up while the panel is busy, and the same pointer is read after the load,
    // so the field must be enabled again in place, not replaced by a new one.
    auto* search = panel->findChild<LineField*>();
    ASSERT_NE(search, nullptr);
    EXPECT_FALSE(search->isEnabled());
    Gallery::renderBoth(*panel, "codex-controls-busy-sessions");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !panel->state().busy(); }, 30000));
    EXPECT_TRUE(search->isEnabled());
}
