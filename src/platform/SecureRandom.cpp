/*
 * Gathers random bytes from getrandom until the buffer is full, or gives none.
 */
#include "platform/SecureRandom.h"

#include <sys/random.h>

#include <cerrno>

namespace platform {

std::optional<QByteArray> secureRandomBytes(qsizetype count)
{
    QByteArray bytes(count, '\0');
    qsizetype filled = 0;
    while (filled < count) {
        const ssize_t got = ::getrandom(bytes.data() + filled, static_cast<size_t>(count - filled), 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return std::nullopt;
        }
        // One call may supply fewer bytes than asked, so the next continues behind them.
        filled += got;
    }
    return bytes;
}

} // namespace platform
