#pragma once

#include "platform/UniqueFd.h"

#include <QByteArray>
#include <QObject>

#include <sys/types.h>

#include <functional>

namespace platform {

class Acceptor;

// A listening Unix-domain stream socket at a path that takes connections of this user only. The socket is
// bound, owner-only, under a name of its own beside the path and then renamed over it, so a stale socket,
// or the socket of a copy that is still quitting, is replaced at once (a path too long for such a name
// beside it is bound in place, once a stale socket there is removed). Anything at the path that is not
// a socket is left alone, and the listener does not start. Costs nothing while idle: one descriptor watched
// for reading. Out of descriptors, it waits and tries again: it never closes by itself. Main thread.
class UnixListener final : public QObject {
    Q_OBJECT
public:
    enum class Listen { listening, invalidPath, failed };

    // `accepted` gets each connection of this user: connected, non-blocking, close-on-exec. Connections of
    // other users are closed unseen. Holding on to connections is the receiver's cost: it bounds them.
    explicit UnixListener(std::function<void(UniqueFd)> accepted, QObject* parent = nullptr);
    ~UnixListener() override;

    // Starts listening at `path` (owner-only), replacing whatever socket is there. Listening again first
    // closes the earlier socket. When it fails, errno tells why.
    Listen listen(const QByteArray& path);
    // Stops listening; removes the path only while it still names this listener's socket.
    void close();
    [[nodiscard]] bool isListening() const { return m_fd.valid(); }

private:
    std::function<void(UniqueFd)> m_accepted;
    UniqueFd m_fd;
    QByteArray m_path;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    Acceptor* m_acceptor = nullptr;
};

} // namespace platform
