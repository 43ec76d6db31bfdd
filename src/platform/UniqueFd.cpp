#include "platform/UniqueFd.h"

#include <unistd.h>

namespace platform {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept
{
    if (this != &other) {
        reset(other.release());
    }
    return *this;
}

int UniqueFd::release()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

void UniqueFd::reset(int fd)
{
    if (m_fd >= 0 && m_fd != fd) {
        // Not retried on EINTR: on Linux the descriptor is gone either way.
        ::close(m_fd);
    }
    m_fd = fd;
}

} // namespace platform
