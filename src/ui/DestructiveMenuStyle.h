#pragma once

#include <QProxyStyle>

class QAction;
class QMenu;

// Draws the menu items that destroy something ("Remove…", "End session…") in red, as the desktop's
// menus cannot mark an item so, and items that can't be chosen without the white etch under their text that
// makes them stand out on a dark menu; a checkable item wears the kit's checkbox (CheckBoxStyle), not the
// desktop's dark square that reads as disabled. The style belongs to the menu it is set on.
class DestructiveMenuStyle final : public QProxyStyle {
    Q_OBJECT
public:
    // Marks `action` of `menu` as destructive; gives `menu` this style the first time.
    static void mark(QMenu& menu, QAction& action);
    // Gives `menu` this style, when it has not got it yet.
    static void apply(QMenu& menu);
    [[nodiscard]] static bool isDestructive(const QAction& action);

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returned = nullptr) const override;

private:
    DestructiveMenuStyle() = default;
};
