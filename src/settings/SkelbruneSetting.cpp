#include "settings/SkelbruneSetting.h"

namespace SkelbruneSetting {

QVariantMap defaults()
{
    return {
        {QStringLiteral("settings.openOnHover"), true},
        {QStringLiteral("settings.notchLights"), true},
        {QStringLiteral("settings.doubleOptionOpens"), false},
        {QStringLiteral("settings.notifyNeedsYou"), true},
        {QStringLiteral("settings.notifyDone"), false},
        {QStringLiteral("settings.soundFinished"), true},
        {QStringLiteral("settings.soundNeedsYou"), true},
        {QStringLiteral("settings.showInDock"), true},
    };
}

} // namespace SkelbruneSetting
