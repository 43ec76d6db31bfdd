#pragma once

#include <QSet>
#include <QString>

// What the hub needs of the Codex request controller it owns. Main thread only.
class CodexRequestControllerInterface {
public:
    virtual ~CodexRequestControllerInterface() = default;

    // Starts the request worker on the Codex control socket; nothing when a worker runs.
    virtual void start(const QString& socketPath) = 0;
    // Stops the worker and empties the published request state. Called at quit.
    virtual void stop() = 0;
    // Replaces the conversations the worker keeps joined; nothing while no worker runs.
    virtual void watch(const QSet<QString>& conversationIDs) = 0;
};
