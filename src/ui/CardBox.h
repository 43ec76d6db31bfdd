#pragma once

#include "ui/ComponentLooks.h"

#include <QWidget>

class QPainter;

// The rounded fill that cards, sections and lists stand on. A view that only needs the box uses the widget
// and lays its content into it; one that paints more than the box calls paint() in its own paintEvent.
class CardBox : public QWidget {
    Q_OBJECT
public:
    // A box in `look`'s fill and radius; its padding is the caller's to apply to the layout it sets.
    explicit CardBox(const Theme::CardLook& look, QWidget* parent = nullptr);

    // Fills `box` with `look`'s fill, rounded by its radius.
    static void paint(QPainter& painter, const QRectF& box, const Theme::CardLook& look);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Theme::CardLook m_look;
};
