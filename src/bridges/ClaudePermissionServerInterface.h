#pragma once

#include "bridges/ClaudePermissionRequest.h"

#include <QJsonObject>
#include <QList>

#include <optional>

// What the hub needs of the Claude Code permission server it owns. Main thread only.
class ClaudePermissionServerInterface {
public:
    virtual ~ClaudePermissionServerInterface() = default;

    // The pending requests, in arrival order.
    [[nodiscard]] virtual QList<ClaudePermissionRequest> requests() const = 0;
    // Removes the request and answers its hook with `decision` (an empty line when none). Never fails.
    virtual void finish(const ClaudePermissionRequest& request, const std::optional<QJsonObject>& decision) = 0;
    // Starts listening on the permission socket; nothing when already listening.
    virtual void start() = 0;
    // Answers every pending request with no decision and closes the socket. Called at quit.
    virtual void stop() = 0;
};
