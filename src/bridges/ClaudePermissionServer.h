#pragma once

#include "bridges/ClaudePermissionServerInterface.h"
#include "platform/Clock.h"
#include "platform/UniqueFd.h"
#include "services/EventSink.h"

#include <QPointer>
#include <QSocketNotifier>

#include <qcoro/qcorotask.h>

#include <map>
#include <memory>

namespace platform {
class LineListener;
}

// The running copy's side of Claude Code's permission hook: listens on the permission socket, reads one
// request line per connection (a `LineListener`, as every listening socket of the app), keeps the pending
// requests and writes each one's decision line. All of it runs on the main thread without blocking; each
// connection reads against its own deadline, so a slow client holds up nobody else. Only connections from
// this user's processes are taken.
class ClaudePermissionServer final : public ClaudePermissionServerInterface {
    Q_OBJECT
public:
    using Answer = ClaudePermissionAnswer;

    // A request line longer than this is refused.
    static constexpr qsizetype maxRequestBytes = 3'999'999;
    // The whole request line must arrive within this; the decision line must leave within it too.
    static constexpr platform::Millis lineDeadline{5000};
    // Connections still sending their request line. Each may hold a whole line. When more come, the one
    // that has waited longest goes once it has had `readingGrace`; until then the newest is closed.
    static constexpr int maxReading = 16;
    static constexpr platform::Millis readingGrace{200};
    // Requests waiting for the user; a request beyond them is closed without a reply.
    static constexpr qsizetype maxPending = 32;
    // Bytes a waiting hook may send after its line before its request is ended with no decision.
    static constexpr qsizetype extraBytesLimit = 16'384;

    // Answers are recorded in `events`, which must outlive the server.
    explicit ClaudePermissionServer(EventSink& events = EventSink::none(), QObject* parent = nullptr);
    // Closes what is still open without answering; stop() is the orderly end.
    ~ClaudePermissionServer() override;

    [[nodiscard]] QList<ClaudePermissionRequest> requests() const override { return m_requests; }
    void answer(const ClaudePermissionRequest& request, const Answer& answer) override;
    void finish(const ClaudePermissionRequest& request, const std::optional<QJsonObject>& decision) override;
    // Makes the data folder owner-only (unless the environment names the socket), binds the socket path
    // (owner-only) and listens. On a failure it stays not listening, keeps the reason in `failure` and
    // writes it to the log.
    void start() override;
    // Finishes every pending request with no decision, stops listening and removes the socket file this
    // server bound (and no other file).
    void stop() override;

    [[nodiscard]] bool isListening() const;
    // Why the last start is not listening, as one sentence; empty while listening or before a start.
    [[nodiscard]] const QString& failure() const { return m_failure; }
    // Connections whose request line is still being read.
    [[nodiscard]] int readingCount() const;

private:
    struct Pending {
        platform::UniqueFd fd;
        QPointer<QSocketNotifier> watcher;  // end of stream on the hook's connection
        qsizetype extraBytes = 0;           // sent after the request line
    };

    void failToListen(const QString& reason);
    void received(const QByteArray& line, platform::UniqueFd fd);
    void watchedActivity(const QString& id);
    void dropped(const QString& id);
    static QCoro::Task<> deliver(platform::UniqueFd fd, QByteArray bytes);

    EventSink& m_events;
    QList<ClaudePermissionRequest> m_requests;
    std::map<QString, Pending> m_pending;
    std::unique_ptr<platform::LineListener> m_lines;
    QString m_failure;
};
