#include "ui/TextLabel.h"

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

} // namespace TextLabel
