#pragma once

#include "model/ClaudePermissionAnswer.h"
#include "model/ClaudePermissionRequest.h"

#include <QJsonObject>
#include <QList>
#include <QObject>

#include <optional>

// What the hub and the cards need of the Claude Code permission server the hub owns. Main thread only.
class ClaudePermissionServerInterface : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ClaudePermissionServerInterface() override = default;

    // The pending requests, in arrival order.
    [[nodiscard]] virtual QList<ClaudePermissionRequest> requests() const = 0;
    // Records the answer and finishes the request with its decision; a request no longer pending is
    // left alone (the answer is still recorded).
    virtual void answer(const ClaudePermissionRequest& request, const ClaudePermissionAnswer& answer) = 0;
    // Removes the request and answers its hook with `decision` (an empty line when none). Never fails;
    // nothing for a request no longer pending.
    virtual void finish(const ClaudePermissionRequest& request, const std::optional<QJsonObject>& decision) = 0;
    // Starts listening on the permission socket; nothing when already listening.
    virtual void start() = 0;
    // Answers every pending request with no decision and closes the socket. Called at quit.
    virtual void stop() = 0;

signals:
    // `requests` changed.
    void requestsChanged();
};
