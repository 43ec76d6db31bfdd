/*
 * Copies the key and fallback of each listed PreferenceKeys flag into a map; another switch gets
 * its default here only once it joins the list.
 */
#include "settings/SkelbruneSetting.h"

#include "preferences/PreferenceKeys.h"

namespace SkelbruneSetting {

QVariantMap defaults()
{
    using namespace PreferenceKeys;
    QVariantMap defaults;
    for (const Flag& flag : {openOnHover, notchLights, doubleOptionOpens, notifyNeedsYou, notifyDone, soundFinished,
                             soundNeedsYou, showInDock}) {
        defaults.insert(flag.key, flag.fallback);
    }
    return defaults;
}

} // namespace SkelbruneSetting
