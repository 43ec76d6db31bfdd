/*
 * Holds the one shared notification object, built on first use.
 */
#include "platform/NotificationCenter.h"

namespace platform {

NotificationCenter& NotificationCenter::shared()
{
    static NotificationCenter center;
    return center;
}

} // namespace platform
