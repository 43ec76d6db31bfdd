#pragma once

#include "model/AgentLight.h"

#include <QColor>
#include <QString>

// How a light looks: its colour and the symbol the status line shows for it.
namespace LightStyle {

// Needs you orange, working blue, done green, idle the secondary foreground.
[[nodiscard]] QColor color(AgentLight light);
// The light's colour for its label: working's blue is the kit's lighter blue for text, which reads on
// the panel, a selected row and the window's header, where the system blue does not.
[[nodiscard]] QColor textColor(AgentLight light);
// The status line's symbol; empty for working, which shows the spinner instead.
[[nodiscard]] QString symbol(AgentLight light);

} // namespace LightStyle
