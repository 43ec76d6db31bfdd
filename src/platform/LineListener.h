#pragma once

#include "platform/Clock.h"
#include "platform/UniqueFd.h"
#include "platform/UnixListener.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>

#include <functional>
#include <map>
#include <optional>

class QSocketNotifier;

namespace platform {

// A `UnixListener` that reads one line from each connection of this user and hands it on with the
// connection, to answer on or keep. No client holds it for long or in numbers: a connection has `deadline`
// of the shared clock from its accept to send its line, and at most `maxConnections` wait at once. Each
// connection is read the moment it is accepted, so a client that writes its line right after connecting is
// served even while others crowd the socket. When a newer connection finds them all waiting, the oldest
// goes if it has waited `grace`, so a client that is about to write is not pushed out unread; while none
// has, the newer one is closed after that first read. Memory grows with what a client sent, not with the
// longest line allowed. Main thread.
class LineListener final : public QObject {
    Q_OBJECT
public:
    struct Limits {
        qsizetype maxLineBytes = 64;  // a longer line is dropped
        Millis deadline{2000};
        int maxConnections = 16;
        Millis grace{200};  // the least a waiting connection keeps its place for
    };
    // Gets each line without its line feed and the blanks around it (a connection that ends before its line
    // feed gives none) and the connection it came on, which closes when let go. It may close or listen
    // again.
    using Received = std::function<void(const QByteArray& line, UniqueFd connection)>;

    LineListener(Limits limits, Received received, QObject* parent = nullptr);
    ~LineListener() override;

    // As `UnixListener::listen`.
    UnixListener::Listen listen(const QByteArray& path);
    // Stops listening and ends the connections still being read.
    void close();
    [[nodiscard]] bool isListening() const { return m_listener.isListening(); }
    // Connections whose line is still awaited.
    [[nodiscard]] int readingCount() const { return static_cast<int>(m_reading.size()); }

private:
    struct Reading {
        UniqueFd fd;
        QSocketNotifier* notifier = nullptr;
        QByteArray bytes;
        QDateTime accepted;
        QDateTime due;
    };
    enum class Outcome { waiting, line, nothing };

    void accepted(UniqueFd fd);
    void readMore(quint64 id);
    [[nodiscard]] Outcome read(Reading& reading, QByteArray& line) const;
    void end(std::map<quint64, Reading>::iterator reading);
    void sweep();
    void armSweep();

    Limits m_limits;
    Received m_received;
    UnixListener m_listener;
    // In order of acceptance: the first is the oldest and the first due.
    std::map<quint64, Reading> m_reading;
    quint64 m_nextID = 0;
    // The clock installation on which a call will end the connections past their deadline.
    std::optional<quint64> m_sweepArmedOn;
};

} // namespace platform
