#pragma once

#include "bridges/CodexRequestControllerInterface.h"
#include "bridges/CodexRequestEvent.h"
#include "bridges/CodexRequestWorker.h"
#include "services/EventSink.h"

#include <QUuid>

#include <memory>

// The main-thread face of the Codex request machinery: owns the request worker, turns its events into
// the published state the cards and the conversation window draw, and is the only way to answer a
// request. Every published value is replaced only when it differs; then `changed` fires.
class CodexRequestController final : public CodexRequestControllerInterface {
    Q_OBJECT
public:
    // Answers are recorded in `events`, which must outlive the controller.
    explicit CodexRequestController(EventSink& events = EventSink::none(), QObject* parent = nullptr);
    // Stops a running worker: no thread outlives its controller.
    ~CodexRequestController() override;

    void start(const QString& socketPath) override;
    void stop() override;
    void watch(const Watched& conversations) override;
    // Lets an answer through only when it can still be delivered; marks it sent at once, records
    // "prompt_answered" and hands it to the worker.
    void answer(const CodexRequest& request, const QByteArray& result) override;
    // Applies one worker event. Reached only through the worker's callback, on the main thread.
    void receive(const CodexRequestEvent& event);

    [[nodiscard]] QList<CodexRequest> requests() const override { return m_requests; }
    [[nodiscard]] QSet<QString> sent() const override { return m_sent; }
    [[nodiscard]] QSet<QString> connectedThreads() const override { return m_connectedThreads; }
    [[nodiscard]] QHash<QString, QString> refusedThreads() const override { return m_refusedThreads; }
    [[nodiscard]] QHash<QString, QByteArray> details() const override { return m_details; }
    [[nodiscard]] std::optional<QString> error() const override { return m_error; }
    [[nodiscard]] QHash<QString, QString> replyErrors() const override { return m_replyErrors; }
    [[nodiscard]] bool isRunning() const { return m_worker != nullptr; }

    static constexpr qsizetype detailsLimit = 200;
    // On the card of a request the server sends again after it lost the connection that carried the
    // user's answer (it hung, say): the answer never reached it.
    static const QString undelivered;
    // Answered requests remembered so, at most.
    static constexpr qsizetype undeliveredLimit = 100;

private:
    template <typename T>
    void publish(T& field, const T& value)
    {
        if (!(field == value)) {
            field = value;
            m_changed = true;
        }
    }
    void apply(const CodexRequestEvents::Reset& event);
    void apply(const CodexRequestEvents::Received& event);
    void apply(const CodexRequestEvents::Resolved& event);
    void apply(const CodexRequestEvents::Sent& event);
    void apply(const CodexRequestEvents::Connected& event);
    void apply(const CodexRequestEvents::Disconnected& event);
    void apply(const CodexRequestEvents::Failed& event);
    void apply(const CodexRequestEvents::Item& event);
    void apply(const CodexRequestEvents::Refused& event);
    [[nodiscard]] bool isListed(const QString& key) const;
    // Remembers the answered ones among `dropped`, listed requests the connection lost before the server
    // resolved them.
    void rememberAnswered(const QList<CodexRequest>& dropped);
    // What identifies a request across connections: the server sends a pending one again, under a new
    // epoch, with the same conversation, method and params.
    [[nodiscard]] static QString sameRequest(const CodexRequest& request);
    void announce();

    EventSink& m_events;
    QList<CodexRequest> m_requests;
    QSet<QString> m_sent;
    QSet<QString> m_connectedThreads;
    QHash<QString, QString> m_refusedThreads;
    QHash<QString, QByteArray> m_details;
    std::optional<QString> m_error;
    QHash<QString, QString> m_replyErrors;
    // Requests answered here whose connection went before the server resolved them (`sameRequest`), oldest first.
    QStringList m_answeredAndLost;
    QUuid m_epoch;
    QUuid m_runID;
    std::unique_ptr<CodexRequestWorker> m_worker;
    bool m_changed = false;
};
