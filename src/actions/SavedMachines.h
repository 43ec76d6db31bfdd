#pragma once

#include "model/HerdrAgent.h"
#include "model/HerdrMachine.h"
#include "platform/Clock.h"
#include "platform/Result.h"
#include "platform/TaskHandle.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

class HerdrClient;
class HubTask;

// The polling of the SSH machines saved in Herdr. Each cycle lists the machines through the local herdr,
// asks for the agents of every enabled one, and publishes the machines, each machine's last error and
// the list's own error here, and the remote agents and the machines that answered on the hub. Cycles
// follow each other 8 seconds apart while a machine is enabled or fast polling was asked for, else 60.
// Main thread only; owned by the hub, whose public operations it uses.
class SavedMachines final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<HerdrMachine> machines READ machines NOTIFY machinesChanged)
    Q_PROPERTY(QHash<QString, QString> machineErrors READ machineErrors NOTIFY machineErrorsChanged)
    Q_PROPERTY(std::optional<QString> machineListError READ machineListError NOTIFY machineListErrorChanged)
public:
    static constexpr std::chrono::seconds fastPeriod{8};
    static constexpr std::chrono::seconds slowPeriod{60};
    static constexpr std::chrono::seconds fastSpan{300};
    static constexpr std::chrono::seconds listTimeout{8};
    static constexpr std::chrono::seconds agentListTimeout{12};
    static constexpr std::chrono::seconds changeTimeout{20};

    // What the user may change about a saved machine through Herdr.
    enum class Change { pause, resume, remove };

    // `hub` must outlive this object.
    explicit SavedMachines(HerdrClient& hub, QObject* parent = nullptr);
    // Ends the loop and its wait.
    ~SavedMachines() override;

    // Starts the loop with a cycle at once; later calls do nothing.
    void startMachineDiscovery();
    // Polls fast for the next 300 seconds; a loop waiting between cycles starts the next one at once.
    void refreshMachines();
    // Succeeds for a local agent at once; for an agent of a saved machine, after listing the machines,
    // only when the machine is still listed with the same id, target and session and is enabled.
    // Completes once, on the main thread; safe to await after this object is gone.
    [[nodiscard]] QCoro::Task<Status> validateMachine(const HerdrAgent& agent) const;
    // Runs Herdr's "machine disable", "machine enable" or "machine remove" with saved machine `id`
    // (20 s). Fails with one sentence: no Herdr program, an id that could be read as an option (nothing
    // runs), or the run's own. Starts no poll. Completes once, on the main thread; safe to await after
    // this object is gone.
    [[nodiscard]] QCoro::Task<Status> changeMachine(Change change, const QString& id) const;

    // The saved machines of the last good list, in Herdr's order.
    [[nodiscard]] const QList<HerdrMachine>& machines() const { return m_machines; }
    // Machine id to the description of its last failed agent list.
    [[nodiscard]] const QHash<QString, QString>& machineErrors() const { return m_machineErrors; }
    // Why the last machine list failed, or which of its records were left out; nothing after a good one.
    [[nodiscard]] const std::optional<QString>& machineListError() const { return m_machineListError; }

signals:
    void machinesChanged();
    void machineErrorsChanged();
    void machineListErrorChanged();
    // Any of the above.
    void changed();
    // A cycle has ended (published or not) and the wait before the next one begins.
    void cycleFinished();

private:
    struct Cycle;

    static QCoro::Task<> loop(HubTask task);
    // False when the loop must end: its owner is gone or it was cancelled.
    static QCoro::Task<bool> runCycle(HubTask task);
    static QCoro::Task<Status> validate(std::optional<HerdrMachine> machine, std::optional<QString> program);
    static QCoro::Task<Status> runChange(QString program, QStringList arguments);
    [[nodiscard]] Cycle prepare(const QList<HerdrMachine>& listed) const;
    void publish(const Cycle& cycle);
    void publishListFailure(const QString& description);
    [[nodiscard]] platform::Millis nextWait() const;

    template <typename T>
    void assign(T& field, const T& value, void (SavedMachines::*signal)())
    {
        if (field == value) {
            return;
        }
        field = value;
        emit(this->*signal)();
        emit changed();
    }

    HerdrClient& m_hub;
    QList<HerdrMachine> m_machines;
    QHash<QString, QString> m_machineErrors;
    std::optional<QString> m_machineListError;
    std::optional<platform::TaskHandle> m_machineTask;
    std::optional<platform::TaskHandle> m_machineWake;
    std::optional<QDateTime> m_machineFastUntil;
};
