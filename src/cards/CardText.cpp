/*
 * Makes and recolours card labels through TextLabel, and paints the glass container of a command
 * card with its border. label() finishes by calling setColor(), so a new label and a recoloured
 * one end up with the same palette.
 */
#include "cards/CardText.h"

#include "cards/CardTheme.h"
#include "ui/GlassSurface.h"
#include "ui/TextLabel.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>

namespace CardText {

QLabel* label(const QString& text, const QFont& font, const Theme::Rgba& color, Wrap wrap, Select select, QWidget* parent)
{
    const auto lines = wrap == Wrap::lines ? TextLabel::Lines::wrapped : TextLabel::Lines::one;
    QLabel* shown = TextLabel::plain(text, font, color.color(), lines, parent);
    shown->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (select == Select::yes) {
        TextLabel::makeSelectable(*shown);
    }
    setColor(*shown, color);
    return shown;
}

void setColor(QLabel& label, const Theme::Rgba& color)
{
    TextLabel::setColour(label, color.color());
    // Selectable text is drawn in the Text role.
    QPalette colours = label.palette();
    colours.setColor(QPalette::Text, color.color());
    label.setPalette(colours);
}

QString plainToolTip(const QString& text) { return TextLabel::plainToolTip(text); }

void paintCommandCard(QPainter& painter, const QRectF& box, const Theme::Rgba& border)
{
    const Theme::CommandCard& look = Theme::commandCard;
    GlassSurface::paint(painter, box, look.box.radius);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is centred on its path, so the path moves in by half the border to keep the whole
    // stroke inside the box. With a border of 1 and a radius of 18, the path is inset 0.5 with a
    // radius of 17.5, and the stroke's outer edge follows the box's own corners.
    const double half = look.border / 2;
    QPainterPath line;
    line.addRoundedRect(box.adjusted(half, half, -half, -half), look.box.radius - half, look.box.radius - half);
    painter.setPen(QPen(border.opacity(look.borderOpacity).color(), look.border));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(line);
    painter.restore();
}

} // namespace CardText
