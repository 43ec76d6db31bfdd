#pragma once

#include "platform/TaskHandle.h"

#include <QObject>
#include <QPointer>
#include <QUuid>

#include <optional>

class HerdrClient;

// The one task of the engine: a coroutine whose work outlives its call. It holds its owner weakly (the
// hub, a machine list, a terminal session, a tab's state…) and the handle the owner cancels; after every
// co_await it goes on only while stale() is false: the owner still exists, the handle has not been
// cancelled and, when the owner is the hub, the hub is not being torn down and, for work of one
// connection, that connection's generation is still the current one. Owners that start new work in
// place of old cancel the old handle; nothing else is compared.
class HubTask final {
public:
    // `generation` only for the hub's work of one connection.
    HubTask(QObject& owner, platform::TaskHandle task, std::optional<QUuid> generation = std::nullopt);

    [[nodiscard]] bool stale() const;
    // The owner; only while the task is not stale.
    template <typename Owner>
    [[nodiscard]] Owner& owner() const
    {
        return static_cast<Owner&>(*m_owner);
    }
    // The owner while it exists, also once the task is stale (to undo what the task had set).
    template <typename Owner>
    [[nodiscard]] Owner* existingOwner() const
    {
        return static_cast<Owner*>(m_owner.data());
    }
    // The owner when it is the hub; only while the task is not stale.
    [[nodiscard]] HerdrClient& hub() const { return *m_hub; }
    // The hub while it exists, also once the task is stale.
    [[nodiscard]] HerdrClient* existingHub() const { return m_owner ? m_hub : nullptr; }
    [[nodiscard]] const platform::TaskHandle& handle() const { return m_task; }
    [[nodiscard]] const platform::CancelToken& token() const { return m_task.token(); }
    [[nodiscard]] platform::CancellableSleep sleep(platform::Millis delay) const { return m_task.sleep(delay); }
    void markFinished() const { m_task.markFinished(); }

private:
    QPointer<QObject> m_owner;
    // The owner when it is the hub; read only while m_owner lives.
    HerdrClient* m_hub = nullptr;
    platform::TaskHandle m_task;
    std::optional<QUuid> m_generation;
};
