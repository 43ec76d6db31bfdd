#pragma once

#include "ui/ComponentLooks.h"

#include <QWidget>

#include <optional>

class QPainter;

// The rounded fill that cards, sections and lists stand on. A view that only needs the box uses the widget
// and lays its content into it; one that paints more than the box calls paint() in its own paintEvent.
// Where a scroll view ending on whole rows cuts the widget, its box closes at the cut.
class CardBox : public QWidget {
    Q_OBJECT
public:
    // A box in `look`'s fill and radius; its padding is the caller's to apply to the layout it sets.
    explicit CardBox(const Theme::CardLook& look, QWidget* parent = nullptr);

    // Fills `box` with `look`'s fill, rounded by its radius.
    static void paint(QPainter& painter, const QRectF& box, const Theme::CardLook& look);

    // The hairlines of a list of rows: one above every shown row (a child widget) but the first, `left` and
    // `right` in from the box's sides. A row marked with withoutDivider() (a note under a row) gets none.
    struct Dividers {
        Theme::Rgba colour;
        double left = 0;
        double right = 0;
    };
    void setDividers(std::optional<Dividers> dividers);
    static void withoutDivider(QWidget& row);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Theme::CardLook m_look;
    std::optional<Dividers> m_dividers;
};
