#include "platform/UnixListener.h"

#include "platform/Acceptor.h"
#include "platform/UnixSocket.h"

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

} // namespace

UnixListener::UnixListener(std::function<void(UniqueFd)> accepted, QObject* parent)
    : QObject(parent), m_accepted(std::move(accepted))
{
}

UnixListener::~UnixListener() { close(); }

UnixListener::Listen UnixListener::listen(const QByteArray& path)
{
    close();
    // The socket's own name: the path with this process's id after it.
    const QByteArray own = path + '.' + QByteArray::number(::getpid());
    if (path.isEmpty() || own.size() > UnixSocket::maxPathBytes || path.contains('\0')) {
        return Listen::invalidPath;
    }
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.valid()) {
        return Listen::failed;
    }
    ::unlink(own.constData());
    const sockaddr_un address = addressOf(own);
    struct stat made {};
    const bool bound = ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (!bound || ::chmod(own.constData(), S_IRUSR | S_IWUSR) != 0 || ::lstat(own.constData(), &made) != 0 ||
        ::listen(fd.get(), SOMAXCONN) != 0 || ::rename(own.constData(), path.constData()) != 0) {
        const int error = errno;
        if (bound) {
            ::unlink(own.constData());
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
