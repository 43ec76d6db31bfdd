#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QLayout>
#include <QWidget>

namespace CardLayout {

// Shows `card` at `width` and as tall as its content wants there, laid out.
inline void layOut(QWidget& card, int width = 420)
{
    card.resize(width, 10);
    card.show();
    card.layout()->activate();
    // Settle the layout requests that nested scroll views post as they fit their content.
    for (int pass = 0; pass < 3; ++pass) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const int height = card.hasHeightForWidth() ? card.heightForWidth(width) : card.sizeHint().height();
        card.resize(width, height);
        card.layout()->activate();
    }
}

} // namespace CardLayout
