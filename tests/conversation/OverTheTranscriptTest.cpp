#include "BusyWindow.h"
#include "commands/CommandMenu.h"
#include "commands/ContextSummary.h"
#include "conversation/ConversationPanel.h"
#include "support/Gallery.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Pixels inside `area` that differ between two pictures of one window.
int changedPixels(const QImage& a, const QImage& b, const QRect& area)
{
    int changed = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            changed += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
        }
    }
    return changed;
}

// The window drawn as it is, and drawn with its conversation's text taken away.
std::pair<QImage, QImage> withAndWithoutTranscript(BusyWindow& w)
{
    QWidget* transcript = w.view->scrollArea().widget();
    const QImage with = Gallery::render(*w.view);
    transcript->hide();
    const QImage without = Gallery::render(*w.view);
    transcript->show();
    return {with, without};
}

} // namespace

// What floats over the window's conversation is opaque: the text beneath never runs through its own.
TEST(OverTheTranscript, NothingBeneathShowsThroughWhatFloatsOverIt)
{
    BusyWindow w;
    ConversationPanel& panel = w.view->panel();
    const auto inWindow = [&w](const QWidget* widget, const QRect& box) {
        return QRect(widget->mapTo(w.view.get(), box.topLeft()), box.size());
    };
    const struct {
        const char* name;
        std::function<QRect()> open;  // opens the surface, and gives the part of it to look at
        std::function<void()> close;
    } surfaces[] = {
        {"command menu",
         [&] {
             panel.setDraft(QStringLiteral("/"));
             w.settleLayout();
             const CommandMenu* menu = w.composer().menu();
             return menu && menu->isVisible() ? inWindow(menu, menu->rect()) : QRect();
         },
         [&] { panel.setDraft({}); }},
        {"command card",
         [&] {
             panel.openNative(NativeCommand::context);
             w.settleLayout();
             const QWidget* card = w.composer().nativeCard();
             return card && card->isVisible() ? inWindow(card, card->rect()) : QRect();
         },
         [&] { panel.update([](auto& state) { state.nativeSheet.reset(); }); }},
        {"drop label",
         [&] {
             panel.update([](auto& state) { state.dropTargeted = true; });
             w.settleLayout();
             // The label's capsule stands at the window's centre.
             return QRect(w.view->rect().center() - QPoint(30, 4), QSize(60, 8));
         },
         [&] { panel.update([](auto& state) { state.dropTargeted = false; }); }},
    };
    for (const auto& surface : surfaces) {
        const QRect shape = surface.open();
        ASSERT_TRUE(shape.isValid()) << surface.name;
        // The corners of the pane are rounded off: the inside of its straight edges is what must cover.
        const QRect inside = shape.adjusted(18, 18, -18, -18).intersected(w.view->rect());
        ASSERT_FALSE(inside.isEmpty()) << surface.name;
        const auto [with, without] = withAndWithoutTranscript(w);
        EXPECT_EQ(changedPixels(with, without, inside), 0) << surface.name;
        surface.close();
        w.settleLayout();
        // Text lies there: without the surface, taking it away changes the picture.
        const auto [bare, empty] = withAndWithoutTranscript(w);
        EXPECT_GT(changedPixels(bare, empty, inside), 0) << surface.name;
    }
}

// No layout places a card over the transcript: it is as tall as what it shows at its width, also once what
// it shows has changed (the context card opens reading, then shows the figures and a sentence).
TEST(OverTheTranscript, AFloatingCardKeepsTheHeightOfWhatItShows)
{
    BusyWindow w;
    w.view->panel().openNative(NativeCommand::context);
    w.settleLayout();
    auto* card = qobject_cast<ContextSummary*>(w.composer().nativeCard());
    ASSERT_TRUE(card && card->isVisible());
    QSignalSpy read(card, &ContextSummary::loaded);
    ASSERT_TRUE(card->isLoaded() || read.wait());
    w.settleLayout();
    ASSERT_GT(card->shownTexts().size(), 1) << "the figures are shown";
    EXPECT_GE(card->height(), card->heightForWidth(card->width()));
    for (const QLabel* label : card->findChildren<QLabel*>()) {
        if (label->isVisibleTo(card) && label->hasHeightForWidth()) {
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
        }
    }
}

// The menu and a card hang 6 above the message field's frame, never over its top edge.
TEST(OverTheTranscript, WhatFloatsStandsClearAboveTheFieldsFrame)
{
    BusyWindow w;
    ConversationPanel& panel = w.view->panel();
    const QWidget& field = *w.composer().findChild<QPlainTextEdit*>();
    const struct {
        const char* name;
        std::function<const QWidget*()> open;
    } surfaces[] = {
        {"command menu",
         [&]() -> const QWidget* {
             panel.setDraft(QStringLiteral("/"));
             w.settleLayout();
             return w.composer().menu();
         }},
        {"command card",
         [&]() -> const QWidget* {
             panel.setDraft({});
             panel.openNative(NativeCommand::context);
             w.settleLayout();
             return w.composer().nativeCard();
         }},
    };
    for (const auto& surface : surfaces) {
        const QWidget* shown = surface.open();
        ASSERT_TRUE(shown && shown->isVisible()) << surface.name;
        const int bottom = shown->mapTo(w.view.get(), QPoint(0, shown->height())).y();
        const int frameTop = field.mapTo(w.view.get(), QPoint()).y();
        EXPECT_EQ(frameTop - bottom, 6) << surface.name;
    }
}

// ---- Gallery ----

TEST(Gallery, ConversationCommandMenuAndCardOverTheTranscript)
{
    BusyWindow w;
    w.view->panel().setDraft(QStringLiteral("/"));
    w.settleLayout();
    ASSERT_TRUE(w.composer().menu() && w.composer().menu()->isVisible());
    const QImage menu = Gallery::renderBoth(*w.view, QStringLiteral("conversation-command-menu-over-transcript"));
    EXPECT_EQ(menu.size(), QSize(526, 596));
    w.view->panel().setDraft({});
    w.view->panel().openNative(NativeCommand::context);
    w.settleLayout();
    ASSERT_TRUE(w.composer().nativeCard() && w.composer().nativeCard()->isVisible());
    (void)Gallery::renderBoth(*w.view, QStringLiteral("conversation-command-card-over-transcript"));
    w.view->panel().update([](auto& state) {
        state.nativeSheet.reset();
        state.dropTargeted = true;
    });
    w.settleLayout();
    (void)Gallery::renderBoth(*w.view, QStringLiteral("conversation-drop-label-over-transcript"));
}
