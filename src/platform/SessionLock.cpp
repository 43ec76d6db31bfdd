/*
 * Stores the new state before announcing it; setting the same state is silent.
 */
#include "platform/SessionLock.h"

namespace platform {

void SessionLock::setLocked(bool locked)
{
    if (locked == m_locked) {
        return;
    }
    m_locked = locked;
    emit lockedChanged(locked);
}

} // namespace platform
