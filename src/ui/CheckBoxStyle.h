#pragma once

#include <QProxyStyle>

class QCheckBox;

// The kit's checkbox on the dark panes: a box with a visible edge, so that an unchecked box reads as a
// control and not as a disabled swatch (a desktop style edges it in a shade of the window's colour, which
// the panes' dark material leaves unseen), filled with the accent and ticked while checked.
class CheckBoxStyle final : public QProxyStyle {
    Q_OBJECT
public:
    // Gives `box` the kit's look; the style lives as long as the box.
    static void apply(QCheckBox& box);
    // Paints the kit's box for `option` (its rect, and whether it is on and enabled): a checkbox's, or a
    // checkable menu item's.
    static void paintBox(const QStyleOption& option, QPainter& painter);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;

private:
    CheckBoxStyle();
};
