// The hub's share of the Claude Code permission bridge.
#include "hub/HerdrClient.h"

// Matches requests by session id against the agent's migration reference, in the order they are
// held; an agent without a reference gets an empty list.
QList<ClaudePermissionRequest> HerdrClient::permissionRequests(const HerdrAgent& agent) const
{
    const std::optional<QString> key = migrationReference(agent);
    QList<ClaudePermissionRequest> mine;
    if (!key) {
        return mine;
    }
    for (const ClaudePermissionRequest& request : m_claudePermissions->requests()) {
        if (request.sessionID == *key) {
            mine.append(request);
        }
    }
    return mine;
}
