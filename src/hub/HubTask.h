#pragma once

#include "platform/TaskHandle.h"

#include <QPointer>
#include <QUuid>

#include <optional>

class HerdrClient;

// The one stale check of the hub's coroutines. A task holds the hub weakly; after every co_await it
// goes on only while stale() is false: the hub still exists (and is not being torn down), the task's
// handle has not been cancelled and, for work of one connection, that connection's generation is still
// the current one. Owners cancel the handle to make a task stale; nothing else is compared.
class HubTask final {
public:
    HubTask(HerdrClient& hub, platform::TaskHandle task, std::optional<QUuid> generation = std::nullopt);

    [[nodiscard]] bool stale() const;
    // The hub; only while the task is not stale.
    [[nodiscard]] HerdrClient& hub() const { return *m_hub; }
    // The hub while it exists, also once the task is stale (to undo what the task had set).
    [[nodiscard]] HerdrClient* existingHub() const { return m_hub.data(); }
    [[nodiscard]] const platform::TaskHandle& handle() const { return m_task; }
    [[nodiscard]] const platform::CancelToken& token() const { return m_task.token(); }
    [[nodiscard]] platform::CancellableSleep sleep(platform::Millis delay) const { return m_task.sleep(delay); }
    void markFinished() const { m_task.markFinished(); }

private:
    QPointer<HerdrClient> m_hub;
    platform::TaskHandle m_task;
    std::optional<QUuid> m_generation;
};
