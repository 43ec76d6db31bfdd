#include "app/AppDelegate.h"
#include "app/UtilityPanel.h"
#include "bridges/CodexLocalServer.h"
#include "codex_controls/CodexDailyControls.h"
#include "pages/HerdrCatalogueView.h"
#include "pages/HerdrSetupView.h"
#include "platform/WindowSystem.h"
#include "preferences/SkelbrunePreferences.h"
#include "rail/NewSessionView.h"
#include "rail/SkelbruneView.h"
#include "services/SkelbruneModel.h"
#include "settings/SkelbruneSetting.h"
#include "support/FakeCodexServer.h"
#include "support/FakeWindowSystem.h"
#include "support/Gallery.h"
#include "support/ManualClock.h"
#include "support/QuietServices.h"
#include "ui/CodexDailyButton.h"
#include "ui/OverlayTextButton.h"
#include "ui/PanelScrollArea.h"
#include "ui/SheetWindow.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// What a sheet shows the user and must keep in view: its buttons, and the last row its middle scrolls to.
struct Shown {
    QWidget* sheet = nullptr;
    QList<QWidget*> buttons;
};

// The widgets holding no other in `content` that the user reads, lowest last.
QWidget* lowestRow(const QWidget& content)
{
    QWidget* lowest = nullptr;
    for (QWidget* widget : content.findChildren<QWidget*>()) {
        // A window the content opened (a picker's list) is no row of it.
        if (!widget->isVisibleTo(&content) || widget->window() != content.window()
            || !widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty()) {
            continue;
        }
        const int bottom = widget->mapTo(&content, QPoint(0, widget->height())).y();
        if (!lowest || bottom > lowest->mapTo(&content, QPoint(0, lowest->height())).y()) {
            lowest = widget;
        }
    }
    return lowest;
}

// The part of its view a scroll view shows: where its mask ends on whole rows, else all of it.
QRect shownPart(const QAbstractScrollArea& middle)
{
    const QRegion mask = middle.viewport()->mask();
    return mask.isEmpty() ? middle.viewport()->rect() : mask.boundingRect();
}

QJsonArray savedConversations(int count)
{
    QJsonArray list;
    for (int i = 1; i <= count; ++i) {
        list.append(QJsonObject{{"id", QStringLiteral("thread-%1").arg(i)},
                                {"name", QStringLiteral("Saved conversation %1").arg(i)},
                                {"cwd", QStringLiteral("/home/me/project-%1").arg(i)},
                                {"status", QJsonObject{{"type", "idle"}}}});
    }
    return list;
}

} // namespace

// New Session and both sheets of the connections page on short screens: 853 x 480 and 910 x 512 points
// (1280 x 720 and 1366 x 768 at scale 1.5) and 960 x 540 (1920 x 1080 at 2). Each sheet's window stands in
// the screen's room, the sheet is as tall as its window, its buttons are in view, and its middle ends on
// whole rows and scrolls to its last row. The sheets kept their designed 520, 650 and 590 points: New
// Session's buttons stood below the screen's edge, and the catalogue's last provider was out of reach.
TEST(Gallery, SheetsOnShortScreens)
{
    const QSize screens[] = {{853, 480}, {910, 512}, {960, 540}};
    FakeCodexServer codex{CodexLocalServer::socketPath()};
    codex.script("thread/list", {QJsonObject{{"data", savedConversations(14)}}});
    for (const QSize screen : screens) {
        ManualClock clock;
        FakeWindowSystem windows{double(screen.width()), double(screen.height()), 0};
        AppDelegate delegate{{QStringLiteral("skelbrune"), QStringLiteral("--test")}, windows, QuietServices::make()};
        SkelbrunePreferences::shared().registerDefaults(SkelbruneSetting::defaults());
        delegate.applicationDidFinishLaunching();
        SkelbruneModel& model = delegate.model();
        UtilityPanel& panel = *delegate.panel();
        const auto view = [&panel] { return qobject_cast<SkelbruneView*>(panel.content()); };
        const auto setup = [&] { return qobject_cast<HerdrSetupView*>(view()->page()); };
        const struct {
            const char* name;
            std::function<Shown()> open;
            std::function<void()> close;
        } sheets[] = {
            {"new-session",
             [&] {
                 delegate.showPanel(PanelTab::agents);
                 model.setShowingNewSession(true);
                 NewSessionView* form = view()->newSession();
                 return Shown{form, {form->cancelButton(), form->startButton()}};
             },
             [&] { model.setShowingNewSession(false); }},
            {"new-session-error",
             [&] {
                 model.setShowingNewSession(true);
                 NewSessionView* form = view()->newSession();
                 form->startButton()->click();  // no Herdr here: the start fails
                 EXPECT_TRUE(QTest::qWaitFor([form] { return form->error().has_value(); }, 60000));
                 return Shown{form, {form->errorLabel(), form->cancelButton(), form->startButton()}};
             },
             [&] { model.setShowingNewSession(false); }},
            // Each picker of the form open: a dark list beside it, as tall as its entries up to ten rows.
            {"new-session-agent-list",
             [&] {
                 model.setShowingNewSession(true);
                 NewSessionView* form = view()->newSession();
                 QCoreApplication::sendPostedEvents();  // the form laid out at its width, as a click finds it
                 form->agentPicker()->showPopup();
                 return Shown{form, {form->agentPicker()->view()->window(), form->cancelButton(), form->startButton()}};
             },
             [&] {
                 view()->newSession()->agentPicker()->hidePopup();
                 model.setShowingNewSession(false);
             }},
            {"new-session-machine-list",
             [&] {
                 model.setShowingNewSession(true);
                 NewSessionView* form = view()->newSession();
                 QCoreApplication::sendPostedEvents();  // the form laid out at its width, as a click finds it
                 form->machinePicker()->showPopup();
                 return Shown{form, {form->machinePicker()->view()->window(), form->cancelButton(), form->startButton()}};
             },
             [&] {
                 view()->newSession()->machinePicker()->hidePopup();
                 model.setShowingNewSession(false);
             }},
            {"connections-catalogue",
             [&] {
                 delegate.showPanel(PanelTab::connections);
                 setup()->catalogueButton()->click();
                 HerdrCatalogueView* sheet = setup()->catalogueSheet();
                 return Shown{sheet, {sheet->doneButton()}};
             },
             [&] { setup()->catalogueSheet()->doneButton()->click(); }},
            {"connections-saved-conversations",
             [&] {
                 setup()->savedConversationsButton()->click();
                 CodexDailyControls* sheet = setup()->savedSessionsSheet();
                 EXPECT_TRUE(QTest::qWaitFor([sheet] { return !sheet->state().busy(); }, 30000));
                 return Shown{sheet, {sheet->doneButton()}};
             },
             [&] { setup()->savedSessionsSheet()->doneButton()->click(); }},
        };
        for (const auto& each : sheets) {
            const QString name = QStringLiteral("%1-%2x%3").arg(QLatin1String(each.name)).arg(screen.width()).arg(screen.height());
            SCOPED_TRACE(name.toStdString());
            const Shown shown = each.open();
            clock.advance(std::chrono::seconds(1));
            ASSERT_NE(shown.sheet, nullptr);
            auto* window = qobject_cast<SheetWindow*>(shown.sheet->window());
            ASSERT_NE(window, nullptr) << "a sheet taller than the panel stands in a window of its own";
            Gallery::settleAndCheck(panel, name);

            const QRect visible = platform::toQt(windows.mainScreen()->visibleFrame, windows.mainScreen()->frame).toRect();
            EXPECT_TRUE(visible.adjusted(8, 8, -8, -8).contains(window->geometry()));
            EXPECT_EQ(shown.sheet->geometry(), window->rect()) << "the sheet as tall as its window";
            for (const QWidget* part : shown.buttons) {
                // A list opened over the sheet stands in the screen's room beside it.
                const QRect where = part->isWindow() ? part->geometry() : QRect(part->mapTo(window, QPoint(0, 0)), part->size());
                EXPECT_TRUE((part->isWindow() ? visible : window->rect()).contains(where))
                    << part->metaObject()->className() << " in view";
            }
            // Its middle ends on whole rows, and its last row scrolls into view.
            PanelScrollArea* middle = nullptr;
            for (PanelScrollArea* scroll : shown.sheet->findChildren<PanelScrollArea*>()) {
                middle = scroll->isVisibleTo(shown.sheet) && scroll->widget() ? scroll : middle;
            }
            ASSERT_NE(middle, nullptr);
            EXPECT_EQ(Gallery::cutAtTheEdge(*middle).join(QStringLiteral(", ")).toStdString(), "");

            QImage image(screen, QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(0x3a, 0x40, 0x4c));
            {
                QPainter painter(&image);
                panel.render(&painter, panel.geometry().topLeft(), QRegion(), QWidget::DrawChildren);
                window->render(&painter, window->geometry().topLeft(), QRegion(), QWidget::DrawChildren);
                // And what the sheet opened over itself, a picker's list.
                for (QWidget* opened : window->findChildren<QWidget*>()) {
                    if (opened->isWindow() && opened->isVisible()) {
                        // The test's own screen is narrower than the desktop faked here: a list it moved in
                        // from its right edge is drawn where it opens on this desktop, at its picker's left.
                        QPoint at = opened->geometry().topLeft();
                        if (const auto* picker = qobject_cast<const QComboBox*>(opened->parentWidget())) {
                            at.setX(picker->mapToGlobal(QPoint()).x());
                        }
                        opened->render(&painter, at, QRegion(), QWidget::DrawChildren);
                    }
                }
            }
            Gallery::save(image, name);

            middle->verticalScrollBar()->setValue(middle->verticalScrollBar()->maximum());
            QCoreApplication::sendPostedEvents();
            QWidget* last = lowestRow(*middle->widget());
            ASSERT_NE(last, nullptr);
            EXPECT_TRUE(shownPart(*middle).contains(QRect(last->mapTo(middle->viewport(), QPoint(0, 0)), last->size())))
                << "the last row, " << last->metaObject()->className() << ", scrolls into view";
            each.close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}
