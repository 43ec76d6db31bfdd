#pragma once

#include "platform/UniqueFd.h"

#include <QByteArray>

#include <optional>
#include <utility>

namespace platform {

// A connected, non-blocking Unix-domain stream socket (client side). Closed when released.
class UnixSocket final {
public:
    // Busy: a listener is there, but its queue of connections not yet taken is full.
    enum class Open { Connected, InvalidPath, CannotCreate, Unavailable, Busy };
    // A transfer moved `bytes` (> 0) or says why it moved nothing.
    enum class Io { Transferred, WouldBlock, Closed, Failed };
    struct Transfer {
        Io io = Io::Failed;
        qsizetype bytes = 0;
    };

    // Longest path the socket address holds, without its terminating NUL.
    static const qsizetype maxPathBytes;

    UnixSocket() = default;

    // Connects to `path` without blocking. A path that does not fit the address or holds a NUL byte
    // is refused before any socket is made. A listener whose queue is full is busy.
    [[nodiscard]] static std::pair<UnixSocket, Open> connect(const QByteArray& path);
    // Connects the stream socket `fd`, blocking or not, to `path` without waiting: a listener whose queue
    // is full refuses at once instead of holding the caller until it accepts. The socket keeps its mode
    // for what follows. False for a path as `connect` refuses it and for any failure to connect.
    [[nodiscard]] static bool connectAtOnce(int fd, const QByteArray& path);

    // The process at the other end, as the kernel recorded it when the connection (or its listener) was made.
    struct Peer {
        int pid = 0;
        quint32 uid = 0;
    };
    [[nodiscard]] std::optional<Peer> peer() const;

    [[nodiscard]] int fd() const { return m_fd.get(); }
    [[nodiscard]] bool isOpen() const { return m_fd.valid(); }

    // Never raises SIGPIPE: a closed peer is Failed.
    Transfer send(const char* data, qsizetype size);
    // Zero bytes from the peer is Closed.
    Transfer receive(char* data, qsizetype size);

private:
    explicit UnixSocket(UniqueFd fd) : m_fd(std::move(fd)) {}
    UniqueFd m_fd;
};

} // namespace platform
