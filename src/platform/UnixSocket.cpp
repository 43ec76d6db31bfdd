/*
 * Connects Unix stream sockets without waiting and moves bytes over them, turning system results
 * into small outcome values. connect() creates the descriptor and leaves the connecting to
 * connectAtOnce(), which also serves descriptors made elsewhere and reports its cause through
 * errno. send() and receive() share one mapping of return counts.
 */
#include "platform/UnixSocket.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>

namespace platform {

// One byte is kept for the terminating null: a 108-byte sun_path, as on Linux, allows 107 bytes of
// path.
const qsizetype UnixSocket::maxPathBytes = sizeof(sockaddr_un::sun_path) - 1;

std::pair<UnixSocket, UnixSocket::Open> UnixSocket::connect(const QByteArray& path)
{
    if (path.isEmpty() || path.size() > maxPathBytes || path.contains('\0')) {
        return {UnixSocket(), Open::InvalidPath};
    }
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.valid()) {
        return {UnixSocket(), Open::CannotCreate};
    }
    if (!connectAtOnce(fd.get(), path)) {
        // errno still comes from connectAtOnce() here; fd is closed only after it has been read.
        // EAGAIN means the listener's queue is full.
        return {UnixSocket(), errno == EAGAIN || errno == EWOULDBLOCK ? Open::Busy : Open::Unavailable};
    }
    return {UnixSocket(std::move(fd)), Open::Connected};
}

bool UnixSocket::connectAtOnce(int fd, const QByteArray& path)
{
    if (path.isEmpty() || path.size() > maxPathBytes || path.contains('\0')) {
        return false;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    // A blocking connect waits for the listener to accept while its queue is full, for as long as the
    // socket's send time-out, or for ever; without blocking a Unix socket connects or fails at once.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ((flags & O_NONBLOCK) == 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0)) {
        return false;
    }
    int result = 0;
    do {
        result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    } while (result != 0 && errno == EINTR);
    // The fcntl below may change errno, so the connect's own error is kept and put back for the
    // caller.
    const int error = errno;
    if ((flags & O_NONBLOCK) == 0 && ::fcntl(fd, F_SETFL, flags) != 0) {
        return false;
    }
    errno = error;
    return result == 0;
}

std::optional<UnixSocket::Peer> UnixSocket::peer() const
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (!isOpen() || ::getsockopt(m_fd.get(), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
        return std::nullopt;
    }
    return Peer{static_cast<int>(credentials.pid), credentials.uid};
}

namespace {
// A count of zero means end of stream when receiving but no progress when sending, so the caller
// says which. An interrupted call counts as WouldBlock, leaving the retry to the caller.
UnixSocket::Transfer outcome(ssize_t count, bool zeroIsClosed)
{
    if (count > 0) {
        return {UnixSocket::Io::Transferred, static_cast<qsizetype>(count)};
    }
    if (count == 0) {
        return {zeroIsClosed ? UnixSocket::Io::Closed : UnixSocket::Io::Failed, 0};
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        return {UnixSocket::Io::WouldBlock, 0};
    }
    return {UnixSocket::Io::Failed, 0};
}
} // namespace

UnixSocket::Transfer UnixSocket::send(const char* data, qsizetype size)
{
    if (!isOpen()) {
        return {Io::Failed, 0};
    }
    // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE failure instead of a SIGPIPE that
    // could end the process.
    return outcome(::send(m_fd.get(), data, static_cast<std::size_t>(size), MSG_NOSIGNAL), false);
}

UnixSocket::Transfer UnixSocket::receive(char* data, qsizetype size)
{
    if (!isOpen()) {
        return {Io::Failed, 0};
    }
    // size must be above zero: a zero-byte read also returns 0 and would be reported as Closed.
    return outcome(::recv(m_fd.get(), data, static_cast<std::size_t>(size), 0), true);
}

} // namespace platform
