#pragma once

#include "model/HerdrAgent.h"

#include <QString>

class QLabel;
class QWidget;

// Shared bits of the plain edge views that list agents as text.
namespace PlainViews {

// "title — provider · state · folder", leaving out empty parts; each part prepared as outside text.
[[nodiscard]] QString agentLine(const HerdrAgent& agent);
// Fills `widget` with the translucent dark surface of the edge windows.
void paintSurface(QWidget& widget, double radius);
// White plain text of `pixelSize` on the dark surface; never read as markup.
void styleLabel(QLabel& label, int pixelSize);

} // namespace PlainViews
