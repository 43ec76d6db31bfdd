#pragma once

#include "bridges/CodexLocalServer.h"
#include "bridges/CodexRequestEvent.h"
#include "model/CodexRequest.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// A conversation whose join the server refused is tried again after the first wait, doubled at each
// further refusal up to the longest, or at once when its listing changes; the others go on meanwhile.
struct CodexRefusedWaits {
    std::chrono::seconds first{5};
    std::chrono::seconds longest{60};
};

// The background loop through which Skelbrune takes part in live Codex conversations: one connection to
// the app server's control socket on a thread of its own, joining the conversations it is asked to
// watch, collecting their requests for the user and sending the answers back. It reports everything
// through its `report` callback, on its own thread. After a failure it reports it, pauses two seconds
// and connects again, until it is stopped.
class CodexRequestWorker final {
public:
    struct Reply {
        CodexRequest request;
        QByteArray result;
    };
    using Emit = std::function<void(const CodexRequestEvent&)>;

    static constexpr std::chrono::milliseconds waitLimit{1000};
    static constexpr std::chrono::milliseconds joinInterval{1000};
    static constexpr int readsPerWake = 100;
    static constexpr int pauseSteps = 20;
    static constexpr std::chrono::milliseconds pauseStep{100};
    using RefusedWaits = CodexRefusedWaits;
    // Pending requests kept per connection; a server that sends more is not followed further.
    static constexpr qsizetype pendingLimit = 1000;

    // Makes the worker and its wake pipe; starts nothing.
    CodexRequestWorker(QString socket, Emit report, RefusedWaits refusedWaits = {});
    // Stops and joins the loop when it still runs.
    ~CodexRequestWorker();
    CodexRequestWorker(const CodexRequestWorker&) = delete;
    CodexRequestWorker& operator=(const CodexRequestWorker&) = delete;

    // Starts the loop on its own thread. Once, right after creation.
    void start();
    // Any thread: the conversations that should be joined, each with what its listing said of it; wakes
    // the loop only when that changed.
    void watch(const QHash<QString, QString>& conversations);
    // Any thread: queues an answer and wakes the loop. The loop sends it or reports `Failed`.
    void reply(const CodexRequest& request, const QByteArray& result);
    // Ends the loop promptly (also inside a blocking call) and waits for its thread; queued answers are
    // dropped without events and nothing more is emitted. Later calls do nothing.
    void stop();

    // The conversations to be joined, each with what its listing said of it.
    [[nodiscard]] QHash<QString, QString> desired() const;

    static const QString refusal;

private:
    struct Session;

    void run();
    // Serves one connection until stopped (nothing) or until it fails (the failure's description).
    [[nodiscard]] std::optional<QString> serve(const QUuid& epoch, bool& connected);
    [[nodiscard]] Status pass(Session& session);
    [[nodiscard]] Status joinAndLeave(Session& session);
    [[nodiscard]] Status join(Session& session, const QString& threadID);
    void leave(Session& session, const QString& threadID);
    void resolveWhere(Session& session, const QString& threadID, const std::function<bool(const CodexRequest&)>& matches);
    void handle(Session& session, const QByteArray& message);
    [[nodiscard]] Status answer(Session& session, const Reply& reply);
    // Waits up to `limit` for the connection (when given) or the wake pipe; true when the connection is ready.
    [[nodiscard]] bool waitForWork(int connectionFd, std::chrono::milliseconds limit);
    void wake();
    [[nodiscard]] bool isStopping() const;

    mutable std::mutex m_lock;  // guards m_desired, m_replies, m_stopping and m_currentFd only
    QHash<QString, QString> m_desired;  // conversation id -> its listing's revision
    QList<Reply> m_replies;
    bool m_stopping = false;
    int m_currentFd = -1;

    const QString m_socket;
    const Emit m_emit;
    const RefusedWaits m_refusedWaits;
    const CodexLocalServer::CancelFlag m_cancel;
    int m_wakePipe[2] = {-1, -1};
    std::thread m_thread;
};
