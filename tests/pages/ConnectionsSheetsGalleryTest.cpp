/*
 * Renders the connections page as it stands on a 1920 by 1080 screen, with its catalogue and
 * saved-conversations sheets opened one at a time by their buttons. One page serves both rounds,
 * so each round closes its sheet with Escape before the next begins. Geometry is checked against
 * SheetWindow's own placing, then page and sheet are painted into one picture.
 */
#include "codex_controls/CodexDailyControls.h"
#include "hub/HerdrClient.h"
#include "pages/HerdrCatalogueView.h"
#include "pages/HerdrSetupView.h"
#include "support/Gallery.h"
#include "ui/CodexDailyButton.h"
#include "ui/SheetWindow.h"

#include <QPainter>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

// The connections page where the agents panel stands on a 1920 by 1080 screen, and each of its two sheets
// in its window where the kit places it: centred over the page, wholly on the screen.
TEST(Gallery, ConnectionsSheetsOnTheScreen)
{
    const QRect screen(0, 0, 1920, 1080);
    HerdrClient hub;
    HerdrSetupView::Services services;
    services.openUrl = [](const QUrl&) { return true; };
    HerdrSetupView page(hub, 400, [] {}, {}, std::nullopt, {}, services);
    page.show();
    // Top left plus size puts the panel's far corner at 1442 + 416 = 1858 and 506 + 406 = 912,
    // inside the screen; the next check pins the size these numbers rest on.
    const QRect panel(QPoint(1442, 506), page.size());
    ASSERT_EQ(panel.size(), QSize(416, 406));
    const struct {
        const char* name;
        CodexDailyButton* button;
        // A function rather than a pointer, because the answer changes: a widget after the click,
        // null after Escape.
        std::function<QWidget*()> sheet;
    } sheets[] = {
        {"connections-catalogue-on-screen", page.catalogueButton(), [&] { return page.catalogueSheet(); }},
        {"connections-saved-conversations-on-screen", page.savedConversationsButton(), [&] { return page.savedSessionsSheet(); }},
    };
    for (const auto& each : sheets) {
        each.button->click();
        QWidget* sheet = each.sheet();
        ASSERT_NE(sheet, nullptr) << each.name;
        ASSERT_NE(qobject_cast<SheetWindow*>(sheet->window()), nullptr) << each.name;
        const QRect frame = SheetWindow::frameFor(SheetWindow::shownSize(*sheet), panel, screen);
        EXPECT_EQ(frame.size(), sheet->size()) << each.name;
        EXPECT_TRUE(screen.contains(frame)) << each.name;
        EXPECT_EQ(frame.center().y(), panel.center().y()) << each.name;

        Gallery::settleAndCheck(page, QString::fromUtf8(each.name));
        QImage image(screen.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(12, 12, 14));
        {
            QPainter painter(&image);
            page.render(&painter, panel.topLeft(), QRegion(), QWidget::DrawChildren);
            sheet->window()->render(&painter, frame.topLeft(), QRegion(), QWidget::DrawChildren);
        }
        Gallery::save(image, QString::fromUtf8(each.name));
        QTest::keyClick(sheet->window(), Qt::Key_Escape);
        EXPECT_EQ(each.sheet(), nullptr) << each.name;
    }
}
