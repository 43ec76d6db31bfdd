#pragma once

#include "ui/TextLabel.h"
#include "ui/Theme.h"

#include <QLabel>

// The cards' former label helpers, now the kit's TextLabel: kept only for the conversation area and the
// terminal reading view until they call TextLabel themselves.
namespace CardText {

enum class Wrap { none, lines };
using Select = TextLabel::Select;

[[nodiscard]] inline QLabel* label(const QString& text, const QFont& font, const Theme::Rgba& color,
                                   Wrap wrap = Wrap::lines, Select select = Select::no, QWidget* parent = nullptr)
{
    return TextLabel::paragraph(text, font, color.color(), wrap == Wrap::lines ? TextLabel::Lines::wrapped : TextLabel::Lines::one,
                                select, parent);
}
inline void setColor(QLabel& label, const Theme::Rgba& color) { TextLabel::setParagraphColour(label, color.color()); }

} // namespace CardText
