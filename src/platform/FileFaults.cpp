#include "platform/FileFaults.h"

#include <atomic>
#include <cerrno>

namespace platform::FileFaults {

namespace {

Injector& current()
{
    static Injector injector;
    return injector;
}

// Spares every file call a look at the injector while none is installed, which is always in the app.
std::atomic<bool> installed = false;

} // namespace

void install(Injector injector)
{
    current() = std::move(injector);
    installed = static_cast<bool>(current());
}

int injected(Call call, const QByteArray& path)
{
    if (!installed.load(std::memory_order_relaxed)) {
        return 0;
    }
    const int failure = current()(call, path);
    if (failure != 0) {
        errno = failure;
    }
    return failure;
}

} // namespace platform::FileFaults
