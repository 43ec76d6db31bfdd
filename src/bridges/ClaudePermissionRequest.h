#pragma once

#include <QDateTime>
#include <QString>

// One pending Claude Code permission request, as the hub reads it. Requests are the same when their ids are.
struct ClaudePermissionRequest {
    QString id;
    QString sessionID;  // the Claude Code session the request comes from
    QDateTime arrived;

    bool operator==(const ClaudePermissionRequest& other) const { return id == other.id; }
};
