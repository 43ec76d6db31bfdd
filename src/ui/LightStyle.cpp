/*
 * Maps an agent light to its theme colours and symbol name; in both switches idle breaks out to
 * the return below.
 */
#include "ui/LightStyle.h"

#include "ui/Theme.h"

namespace LightStyle {

QColor color(AgentLight light)
{
    switch (light) {
    case AgentLight::needsYou:
        return Theme::palette.systemOrange.color();
    case AgentLight::working:
        return Theme::palette.systemBlue.color();
    case AgentLight::done:
        return Theme::palette.systemGreen.color();
    // That last return also answers a value outside the enum.
    case AgentLight::idle:
        break;
    }
    return Theme::palette.secondary.color();
}

QColor textColor(AgentLight light)
{
    // The other lights reuse `color`, so a change there reaches their labels too.
    return light == AgentLight::working ? Theme::palette.accentText.color() : color(light);
}

QString symbol(AgentLight light)
{
    switch (light) {
    case AgentLight::needsYou:
        return QStringLiteral("exclamationmark.circle.fill");
    case AgentLight::working:
        return {};
    case AgentLight::done:
        return QStringLiteral("checkmark.circle.fill");
    case AgentLight::idle:
        break;
    }
    return QStringLiteral("moon.zzz.fill");
}

} // namespace LightStyle
