#include "ui/OverlayTextButton.h"

#include "ui/OverlayStyle.h"
#include "ui/RailTheme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
const Theme::RailButtons& look = Theme::railButtons;
}

OverlayTextButton::OverlayTextButton(const QString& title, std::function<void()> action, QWidget* parent)
    : SkelbruneButton(look.text.radius, parent), m_title(title)
{
    setFixedSize(sizeHint());
    setAccessibleName(title);
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action) {
            action();
        }
    });
}

void OverlayTextButton::setTitle(const QString& title)
{
    if (title == m_title) {
        return;
    }
    m_title = title;
    setAccessibleName(title);
    setFixedSize(sizeHint());
    update();
}

QSize OverlayTextButton::sizeHint() const
{
    const QFontMetricsF metrics(OverlayStyle::label());
    return QSize(int(std::ceil(metrics.horizontalAdvance(m_title) + 2 * look.text.paddingX)),
                 int(std::ceil(metrics.height() + 2 * look.text.paddingY)));
}

void OverlayTextButton::paintTile(QPainter& painter, const QRectF& box)
{
    QPainterPath tile;
    tile.addRoundedRect(box, look.text.radius, look.text.radius);
    painter.fillPath(tile, look.text.fill.color());
    const double inset = look.textEdgeWidth / 2;
    QPen edge(look.text.border.color());
    edge.setWidthF(look.textEdgeWidth);
    painter.setPen(edge);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), look.text.radius - inset,
                            look.text.radius - inset);
}

void OverlayTextButton::paintLabel(QPainter& painter, const QRectF& box)
{
    painter.setFont(OverlayStyle::label());
    painter.setPen(m_labelColour.isValid() ? m_labelColour : Theme::palette.primary.color());
    // Drawn as given: no mnemonic, no markup, no lookup.
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, m_title);
}

void OverlayTextButton::setLabelColour(const QColor& colour)
{
    m_labelColour = colour;
    update();
}
