#pragma once

#include "ui/Theme.h"

#include <QFont>
#include <QString>

class QLabel;
class QPainter;
class QRectF;
class QWidget;

// Text and surfaces shared by the cards.
namespace CardText {

enum class Wrap { none, lines };
enum class Select { no, yes };

// A plain-text label (never read as markup) in `font` and `color`; outside text must already be prepared
// with OutsideText, and for a selectable label without isolates (OutsideText::selectableLine/Block).
[[nodiscard]] QLabel* label(const QString& text, const QFont& font, const Theme::Rgba& color, Wrap wrap = Wrap::lines,
                            Select select = Select::no, QWidget* parent = nullptr);
void setColor(QLabel& label, const Theme::Rgba& color);
// A tooltip that shows `text` literally: Qt reads a tooltip as markup when it looks like markup.
[[nodiscard]] QString plainToolTip(const QString& text);
// The command-card container: the glass surface with corners of 18 and a 1-pixel border inside it.
void paintCommandCard(QPainter& painter, const QRectF& box, const Theme::Rgba& border);

} // namespace CardText
