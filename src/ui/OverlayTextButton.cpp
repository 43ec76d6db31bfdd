/*
 * Keeps a button's fixed size in step with its title and draws its tile and label. The title,
 * measured in the label font, decides the size, and the same font draws it, so the two must change
 * together. Clicks reach the owner's action through a connection made once in the constructor.
 */
#include "ui/OverlayTextButton.h"

#include "ui/OverlayStyle.h"
#include "ui/RailTheme.h"
#include "ui/TextLabel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
}

OverlayTextButton::OverlayTextButton(const QString& title, std::function<void()> action, QWidget* parent) :
      SkelbruneButton(Theme::railButtons.text.radius, parent), m_title(title)
{
    setFixedSize(sizeHint());
    TextLabel::setAccessibleName(*this, title);
    // The action moves into the connection and lives as long as it does; an empty one makes a
    // click do nothing.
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
    // Stored before the resize below, because sizeHint() measures the stored title.
    m_title = title;
    TextLabel::setAccessibleName(*this, title);
    setFixedSize(sizeHint());
    update();
}

QSize OverlayTextButton::sizeHint() const
{
    const QFontMetricsF metrics(OverlayStyle::label());
    // Rounded up so that no fraction of the text is lost: a padded width of 60.2 becomes 61.
    return QSize(int(std::ceil(metrics.horizontalAdvance(m_title) + 2 * Theme::railButtons.text.paddingX)),
                 int(std::ceil(metrics.height() + 2 * Theme::railButtons.text.paddingY)));
}

void OverlayTextButton::paintTile(QPainter& painter, const QRectF& box)
{
    QPainterPath tile;
    tile.addRoundedRect(box, Theme::railButtons.text.radius, Theme::railButtons.text.radius);
    painter.fillPath(tile, Theme::railButtons.text.fill.color());
    // A pen straddles its path, so the path moves in by half the pen's width to keep the stroke
    // inside the box, and the radius shrinks equally to keep the corners concentric.
    const double inset = Theme::railButtons.textEdgeWidth / 2;
    QPen edge(Theme::railButtons.text.border.color());
    edge.setWidthF(Theme::railButtons.textEdgeWidth);
    painter.setPen(edge);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), Theme::railButtons.text.radius - inset,
                            Theme::railButtons.text.radius - inset);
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
