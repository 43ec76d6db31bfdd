/*
 * Shows a symbol centred in a fixed frame and runs the given action on a click. Whether it is
 * active is kept only as the base button's selected state, which symbolColor reads at each paint.
 */
#include "ui/RailButton.h"

#include "ui/OverlayStyle.h"
#include "ui/RailTheme.h"
#include "ui/Symbols.h"
#include "ui/TextLabel.h"

#include <QPainter>
#include <QTextDocument>

namespace {
}

RailButton::RailButton(const QString& symbol, const QString& title, bool active, std::function<void()> action,
                       QWidget* parent) :
      SkelbruneButton(Theme::railButtons.radius, parent),
      m_symbol(symbol)
{
    setFixedSize(sizeHint());
    setSelected(active);
    // Escapes the title, so a "<" in it shows as written, and keeps the tooltip from wrapping.
    setToolTip(Qt::convertFromPlainText(title, Qt::WhiteSpaceNoWrap));
    TextLabel::setAccessibleName(*this, title);
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        // Calling an empty std::function throws, so a button without an action ignores the click.
        if (action) {
            action();
        }
    });
}

void RailButton::setActive(bool active) { setSelected(active); }

QColor RailButton::symbolColor() const
{
    return (isSelected() ? Theme::palette.accent : Theme::palette.primary).color();
}

QSize RailButton::sizeHint() const
{
    return Theme::railButtons.frame.toSize();
}

void RailButton::paintLabel(QPainter& painter, const QRectF& box)
{
    const double side = Symbols::side(OverlayStyle::label().pixelSize());
    Symbols::draw(painter, m_symbol, QRectF(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side)),
                  symbolColor());
}
