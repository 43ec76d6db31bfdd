#pragma once

#include "conversation/ConversationTheme.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLayout>
#include <QWidget>

namespace CardLayout {

// The width a card has in the conversation window: the window's column inside its margins.
inline constexpr int windowWidth = ConversationTheme::frame.width - 2 * ConversationTheme::frame.marginH;

// Shows `card` at `width` and as tall as its content wants there, laid out.
inline void layOut(QWidget& card, int width = windowWidth)
{
    card.resize(width, 10);
    card.show();
    card.layout()->activate();
    // Settle the layout requests that nested scroll views post as they fit their content, and the queued
    // calls with which they show or hide their scroll bars.
    for (int pass = 0; pass < 3; ++pass) {
        QCoreApplication::sendPostedEvents();
        const int height = card.hasHeightForWidth() ? card.heightForWidth(width) : card.sizeHint().height();
        card.resize(width, height);
        card.layout()->activate();
    }
}

} // namespace CardLayout
