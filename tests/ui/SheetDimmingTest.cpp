#include "support/Gallery.h"
#include "ui/AgentOverlaySurface.h"
#include "ui/PanelTheme.h"
#include "ui/SheetLayer.h"

#include <QVBoxLayout>

#include <gtest/gtest.h>

// A sheet dims only the rounded pane it stands over: the window's clear margin around the pane and the
// corners outside its rounding stay as they are without the sheet. The layer stands over a page that holds
// its pane with the margin (the panel's pages), or over the content inside a pane (the conversation window).
TEST(SheetLayer, DimsOnlyThePanesOwnShape)
{
    for (const bool overContent : {false, true}) {
        SCOPED_TRACE(overContent ? "over the content inside the pane" : "over a page holding the pane");
        QWidget page;
        page.setAttribute(Qt::WA_TranslucentBackground);
        page.resize(416, 436);
        auto* surface = new AgentOverlaySurface(&page);
        surface->setGeometry(page.rect());
        auto* content = new QWidget;
        surface->setContent(content);
        auto* layer = new SheetLayer(overContent ? content : &page);
        const QImage bare = Gallery::render(page);

        auto* sheet = new QWidget;
        sheet->setFixedSize(200, 100);
        layer->present(sheet);
        const QImage dimmed = Gallery::render(page);

        const double margin = AgentOverlaySurface::margin();
        const double w = page.width();
        const double h = page.height();
        for (const QPointF corner : {QPointF(2, 2), QPointF(w - 3, h - 3), QPointF(margin + 1, margin + 1),
                                     QPointF(w - margin - 2, margin + 1), QPointF(margin + 1, h - margin - 2)}) {
            EXPECT_EQ(Gallery::at(dimmed, corner).alpha(), Gallery::at(bare, corner).alpha())
                << corner.x() << ", " << corner.y();
        }
        const QPointF inside(margin + 30, h / 2);
        EXPECT_LT(Gallery::at(dimmed, inside).lightness(), Gallery::at(bare, inside).lightness()) << "the pane is dimmed";
        EXPECT_GT(Gallery::at(dimmed, inside).alpha(), 200);
    }
}
