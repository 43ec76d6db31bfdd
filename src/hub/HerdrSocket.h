#pragma once

#include "platform/Result.h"
#include "platform/Cancellation.h"
#include "platform/Clock.h"
#include "platform/UnixSocket.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

// Client of a Herdr session's socket: newline-delimited JSON over a Unix-domain stream socket.
// Every call opens its own connection and closes it when it ends; nothing is retried here.
// Main thread only: the waits are event-driven on the caller's event loop, no thread blocks.
namespace HerdrSocket {

// Longest accepted socket path in UTF-8 bytes.
inline constexpr qsizetype maxPathBytes = 103;
// A reply must arrive within this long after its request was written; a blocked write gives up after it too.
inline constexpr platform::Millis replyTimeout{3000};
inline constexpr qsizetype receiveChunk = 16384;
inline constexpr qsizetype bufferLimit = 8'000'000;

// One open connection. Made, used and released inside one call; never shared.
class Wire final {
public:
    // Fails with "Invalid Herdr socket path." (relative, longer than maxPathBytes, or holding a NUL)
    // before any socket is made, "Cannot open Herdr socket." or "Herdr socket is unavailable.".
    [[nodiscard]] static Result<std::unique_ptr<Wire>> open(const QString& path);

    // Writes one compact request line. Fails with "Herdr socket write failed." when the peer is gone or
    // the write stays blocked for replyTimeout, or with cancelledFailure().
    [[nodiscard]] QCoro::Task<Status> send(QString id, QString method, QJsonObject params,
                                           platform::CancelToken cancel = {});

    // The next line without its line feed. Bytes after it stay for the next call. Fails with
    // "Herdr socket timed out." once `deadline` (of the shared clock) has come without a complete line,
    // "Herdr disconnected.", "Herdr response exceeded its size limit." (more than bufferLimit bytes
    // without a line feed), or cancelledFailure(). A complete line is returned even past the deadline.
    [[nodiscard]] QCoro::Task<Result<QByteArray>> next(std::optional<QDateTime> deadline,
                                                       platform::CancelToken cancel = {});

    explicit Wire(platform::UnixSocket socket) : m_socket(std::move(socket)) {}

private:
    [[nodiscard]] std::optional<QByteArray> takeLine();

    platform::UnixSocket m_socket;
    QByteArray m_buffer;
    // Bytes at the front of m_buffer known to hold no line feed.
    qsizetype m_scanned = 0;
};

// Takes the first line (without its line feed) off `buffer`; nothing while no line feed has come.
// `scanned` counts the bytes at the front known to hold none, so that each byte is searched once. Pure.
[[nodiscard]] std::optional<QByteArray> takeLine(QByteArray& buffer, qsizetype& scanned);

// Whether one event-stream line is an event (an object with "event"); other JSON is passed over. A line
// that is not JSON fails with the reply's own error or "Herdr returned invalid JSON.". Pure.
[[nodiscard]] Result<bool> isEvent(const QByteArray& line);

// The text of pane `pane` (200 lines, ANSI stripped) read from the session at `path`; `source` is
// passed through ("visible" for the selected agent). Fails with the Wire's failures, the reply's own
// error, or HerdrProtocol::output's.
[[nodiscard]] QCoro::Task<Result<QString>> read(QString path, QString pane, QString source,
                                                platform::CancelToken cancel = {});

// Checks the session's protocol version, subscribes to its pane events (and to the status changes of
// `panes`, in the order given), then calls `receive` once and again for every event line, on the
// caller's thread, until `cancel` fires or the connection fails. Ends with Done when it finds itself
// cancelled between lines, cancelledFailure() when cancelled inside a wait, "Herdr API version changed."
// on a protocol mismatch, the subscription reply's error, the Wire's failures, or the JSON parser's
// error for a line that is not an object or array. `receive` may cancel the stream.
[[nodiscard]] QCoro::Task<Status> events(QString path, int protocolVersion, QStringList panes,
                                         std::function<void()> receive, platform::CancelToken cancel = {});

} // namespace HerdrSocket
