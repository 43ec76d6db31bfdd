#include "platform/UnixListener.h"

#include "platform/Acceptor.h"
#include "platform/UnixSocket.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

namespace {

bool fromThisUser(int fd)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && credentials.uid == ::getuid();
}

sockaddr_un addressOf(const QByteArray& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    return address;
}

bool isSocket(const QByteArray& path)
{
    struct stat status {};
    return ::lstat(path.constData(), &status) == 0 && S_ISSOCK(status.st_mode);
}

// The name the socket is bound under before it takes the path's: the path with this process's id after
// it, its file name shortened where the address has no room for that. Empty when even that does not fit:
// the socket is then bound at the path itself.
QByteArray ownName(const QByteArray& path)
{
    const QByteArray suffix = '.' + QByteArray::number(::getpid());
    const qsizetype keep = std::min(path.size(), UnixSocket::maxPathBytes - suffix.size());
    if (keep <= path.lastIndexOf('/') + 1) {
        return {};
    }
    return path.left(keep) + suffix;
}

} // namespace

UnixListener::UnixListener(std::function<void(UniqueFd)> accepted, QObject* parent)
    : QObject(parent), m_accepted(std::move(accepted))
{
}

UnixListener::~UnixListener() { close(); }

UnixListener::Listen UnixListener::listen(const QByteArray& path)
{
    close();
    if (path.isEmpty() || path.size() > UnixSocket::maxPathBytes || path.contains('\0')) {
        return Listen::invalidPath;
    }
    // Only a socket is replaced: anything else at the path is a mistake, not a stale socket.
    struct stat existing {};
    if (::lstat(path.constData(), &existing) == 0 && !S_ISSOCK(existing.st_mode)) {
        errno = EADDRINUSE;
        return Listen::failed;
    }
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.valid()) {
        return Listen::failed;
    }
    const QByteArray own = ownName(path);
    const QByteArray bound = own.isEmpty() ? path : own;
    if (isSocket(bound)) {
        ::unlink(bound.constData());
    }
    const sockaddr_un address = addressOf(bound);
    struct stat made {};
    // Owner-only from the moment the file exists.
    const mode_t mask = ::umask(077);
    const bool bindOk = ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    const int bindError = errno;
    ::umask(mask);
    errno = bindError;
    if (!bindOk || ::chmod(bound.constData(), S_IRUSR | S_IWUSR) != 0 || ::lstat(bound.constData(), &made) != 0 ||
        ::listen(fd.get(), SOMAXCONN) != 0 || (!own.isEmpty() && ::rename(own.constData(), path.constData()) != 0)) {
        const int error = errno;
        if (bindOk) {
            ::unlink(bound.constData());
        }
        errno = error;
        return Listen::failed;
    }
    m_fd = std::move(fd);
    m_path = path;
    m_device = made.st_dev;
    m_inode = made.st_ino;
    m_acceptor = new Acceptor(
        m_fd.get(), m_path,
        [this](UniqueFd connection) {
            if (fromThisUser(connection.get())) {
                m_accepted(std::move(connection));
            }
        },
        this);
    return Listen::listening;
}

void UnixListener::close()
{
    if (!m_fd.valid()) {
        return;
    }
    // Possibly called from the acceptor's own call: it goes once that has returned.
    m_acceptor->stop();
    m_acceptor->deleteLater();
    m_acceptor = nullptr;
    // A newer copy may have put its own socket at the path meanwhile; that one stays.
    struct stat current {};
    if (::lstat(m_path.constData(), &current) == 0 && current.st_dev == m_device && current.st_ino == m_inode) {
        ::unlink(m_path.constData());
    }
    m_fd.reset();
    m_path.clear();
}

} // namespace platform
