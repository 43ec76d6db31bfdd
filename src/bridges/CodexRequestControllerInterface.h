#pragma once

#include "model/CodexRequest.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

// What the hub, the conversation window and the request cards need of the Codex request controller the
// hub owns. Main thread only. `changed` fires after any of the published state changed.
class CodexRequestControllerInterface : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Starts the request worker on the Codex control socket; nothing when a worker runs.
    virtual void start(const QString& socketPath) = 0;
    // Stops the worker and empties the published request state (the error and reply errors stay).
    // Called at quit.
    virtual void stop() = 0;
    // The conversations to keep joined, each with what its latest listing said of it (`CodexLive::watched`).
    using Watched = QHash<QString, QString>;
    // Replaces the conversations the worker keeps joined; nothing while no worker runs. A conversation whose
    // join the server refused is tried again at once when its listing changes (a new conversation's first
    // message makes it joinable).
    virtual void watch(const Watched& conversations) = 0;

    // Answers `request` with `result` (JSON) when it is listed, its conversation joined and it was not
    // answered yet; otherwise does nothing.
    virtual void answer(const CodexRequest& /*request*/, const QByteArray& /*result*/) {}

    // The pending requests of joined conversations, in arrival order.
    [[nodiscard]] virtual QList<CodexRequest> requests() const { return {}; }
    // Keys of the requests whose answer went out (or is on its way).
    [[nodiscard]] virtual QSet<QString> sent() const { return {}; }
    // The conversations joined on the worker's current connection.
    [[nodiscard]] virtual QSet<QString> connectedThreads() const { return {}; }
    // Conversations the server would not let be joined yet (tried again), with its reason.
    [[nodiscard]] virtual QHash<QString, QString> refusedThreads() const { return {}; }
    // The latest JSON of command and file-change items, keyed "<conversation id>:<item id>".
    [[nodiscard]] virtual QHash<QString, QByteArray> details() const { return {}; }
    // The last connection failure ("Codex controls reconnecting: …"), or nothing.
    [[nodiscard]] virtual std::optional<QString> error() const { return std::nullopt; }
    // Request key to the message of a refused answer, or of an answer the user gave that request before,
    // which never reached the server (the connection that carried it went, and the server sent the request
    // again).
    [[nodiscard]] virtual QHash<QString, QString> replyErrors() const { return {}; }

signals:
    void changed();
};
