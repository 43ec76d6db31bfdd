#include "ui/TextLabel.h"

#include "platform/OutsideText.h"

#include <QLabel>
#include <QPalette>

namespace TextLabel {

QLabel* plain(const QString& text, const QFont& font, const QColor& colour, Lines lines, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(lines == Lines::wrapped);
    label->setFont(font);
    setColour(*label, colour);
    return label;
}

void setColour(QLabel& label, const QColor& colour)
{
    QPalette shades = label.palette();
    shades.setColor(QPalette::WindowText, colour);
    label.setPalette(shades);
}

void makeSelectable(QLabel& label)
{
    label.setTextInteractionFlags(label.textInteractionFlags() | Qt::TextSelectableByMouse);
    setShown(label, label.text());
}

void setShown(QLabel& label, const QString& shown)
{
    const bool selectable = label.textInteractionFlags().testFlag(Qt::TextSelectableByMouse);
    const QString text = selectable ? OutsideText::selectableBlock(shown) : shown;
    if (label.text() != text) {
        label.setText(text);
    }
    if (selectable) {
        OutsideText::holdLeftToRight(label);
    }
}

} // namespace TextLabel
