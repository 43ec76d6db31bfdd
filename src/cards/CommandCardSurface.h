#pragma once

#include "ui/Theme.h"

class QPainter;
class QRectF;
class QWidget;

// The command-card container the Claude Code cards stand on.
namespace CommandCardSurface {

// The glass surface with corners of 18 and a 1-pixel border inside it, in `border`, painted in `card`.
void paint(QPainter& painter, const QRectF& box, const Theme::Rgba& border, const QWidget& card);

} // namespace CommandCardSurface
