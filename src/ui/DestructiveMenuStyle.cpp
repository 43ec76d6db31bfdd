/*
 * Recolours menu items through a proxy style. Marking leaves a flag on the action and puts the
 * style on its menu; at paint time the style matches the item being drawn to an action by title,
 * reads the flag and hands the base style a recoloured copy of the option. Whatever it does not
 * handle goes on to QProxyStyle unchanged.
 */
#include "ui/DestructiveMenuStyle.h"

#include "ui/CheckBoxStyle.h"
#include "ui/Theme.h"

#include <QAction>
#include <QMenu>
#include <QStyleOptionMenuItem>

namespace {
const char* const destructiveKey = "skelbrune.destructive";
}

void DestructiveMenuStyle::mark(QMenu& menu, QAction& action)
{
    action.setProperty(destructiveKey, true);
    apply(menu);
}

void DestructiveMenuStyle::apply(QMenu& menu)
{
    if (!qobject_cast<DestructiveMenuStyle*>(menu.style())) {
        auto* style = new DestructiveMenuStyle;
        // QWidget::setStyle takes no ownership, so the menu is made the parent and deletes the
        // style with itself.
        style->setParent(&menu);
        menu.setStyle(style);
    }
}

void DestructiveMenuStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                         const QWidget* widget) const
{
    // A null widget fails the cast too, so outside a QMenu the base style draws the box.
    if ((element == PE_IndicatorCheckBox || element == PE_IndicatorMenuCheckMark) && option && painter &&
        qobject_cast<const QMenu*>(widget)) {
        CheckBoxStyle::paintBox(*option, *painter);
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

// An action never marked gives an invalid QVariant, which toBool turns into false.
bool DestructiveMenuStyle::isDestructive(const QAction& action) { return action.property(destructiveKey).toBool(); }

void DestructiveMenuStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                       const QWidget* widget) const
{
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    const auto* menu = qobject_cast<const QMenu*>(widget);
    if (element != CE_MenuItem || !item || !menu) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // The option carries only the item's text (and its shortcut after a tab): find the action by it.
    const QString title = item->text.section(QLatin1Char('\t'), 0, 0);
    // An item text of "Remove\tDel" gives the title "Remove", which is compared with the whole
    // text of each action.
    for (const QAction* action : menu->actions()) {
        if (action->text() == title && isDestructive(*action)) {
            QStyleOptionMenuItem red(*item);
            const QColor ink = Theme::palette.destructiveText.color();
            // Under the highlight the item stays white, as every item is: no red reads on the blue.
            for (const QPalette::ColorRole role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText}) {
                // The Disabled group is left alone, so a marked item that can't be chosen keeps
                // its usual disabled colour.
                red.palette.setColor(QPalette::Active, role, ink);
                red.palette.setColor(QPalette::Inactive, role, ink);
            }
            QProxyStyle::drawControl(element, &red, painter, widget);
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

int DestructiveMenuStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                                    QStyleHintReturn* returned) const
{
    if (hint == SH_EtchDisabledText) {
        return 0;
    }
    return QProxyStyle::styleHint(hint, option, widget, returned);
}
