#pragma once

#include <signal.h>
#include <spawn.h>

namespace platform {

// A spawned child starts with every signal at its default action and none blocked, whatever the app
// ignores or blocks itself (the quit signals, SIGPIPE). Adds the flags for that to `extraFlags`.
inline void resetChildSignals(posix_spawnattr_t& attributes, short extraFlags)
{
    posix_spawnattr_setflags(&attributes, static_cast<short>(extraFlags | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK));
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attributes, &all);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
}

} // namespace platform
