#pragma once

#include "model/HerdrAgent.h"
#include "model/HerdrMachine.h"
#include "model/SshSystem.h"
#include "platform/FileChooser.h"
#include "platform/Result.h"
#include "services/EventSink.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

class HerdrClient;
class HubTask;
struct HerdrProvider;

// The hub's actions that start agents and tie them to conversations: creating an agent program in a new
// Herdr workspace (here or on a saved machine, optionally resuming a conversation), linking an agent to
// its conversation file by hand, and moving an outside terminal's conversation into Herdr. Holds whether
// a creation runs; at most one does at a time. Main thread only; owned by the hub, whose public
// operations it uses.
class AgentCreation final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool creatingAgent READ creatingAgent NOTIFY creatingAgentChanged)
    Q_PROPERTY(std::optional<QString> launchError READ launchError NOTIFY launchErrorChanged)
public:
    static constexpr std::chrono::seconds listTimeout{8};
    static constexpr std::chrono::seconds probeTimeout{15};
    static constexpr std::chrono::seconds statusTimeout{15};
    static constexpr std::chrono::seconds installTimeout{20};
    static constexpr std::chrono::seconds workspaceTimeout{8};
    static constexpr std::chrono::seconds startTimeout{35};

    struct Request {
        QString provider;  // a catalogue id or integration name; Herdr's agent kind as given
        QString project;   // the local project folder
        QString title;     // may be empty
        std::optional<QString> resumeID;
        std::optional<HerdrMachine> machine;            // nothing: this computer
        std::optional<QString> remoteProjectPath;       // used only with a machine
    };

    // `hub` and `events` must outlive this object.
    AgentCreation(HerdrClient& hub, EventSink& events, QObject* parent = nullptr);
    ~AgentCreation() override;

    // Starts the agent and returns its row as Herdr lists it, after adding that list to the hub's. Records
    // "agent_started" first, also when refused. Fails with one sentence; a failure changes no list of
    // the hub. Completes once, on the main thread.
    [[nodiscard]] QCoro::Task<Result<HerdrAgent>> createAgent(Request request);

    // Asks for the selected agent's conversation file and stores it as the agent's link when it resolves,
    // else shows why in the hub's transcript notice. Does nothing without a selected, linkable agent or a
    // chooser. Completes once the choice is handled.
    QCoro::Task<> chooseConversation();

    // Resumes outside agent `agent`'s conversation `conversationID` in a new Herdr pane in `project`, once
    // that agent's process no longer runs. Fails with one sentence, or with createAgent's.
    [[nodiscard]] QCoro::Task<Result<HerdrAgent>> migrate(HerdrAgent agent, QString conversationID, QString project);

    [[nodiscard]] bool creatingAgent() const { return m_creatingAgent; }
    // Cleared when a creation starts; no creation sets it.
    [[nodiscard]] const std::optional<QString>& launchError() const { return m_launchError; }

    // The ssh program that reaches saved machines, and the file chooser of linking (none: linking does
    // nothing). Tests point them at their own.
    void setSshSystem(const SshSystem& system) { m_ssh = system; }
    void setFileChooser(std::shared_ptr<platform::FileChooser> chooser) { m_chooser = std::move(chooser); }

signals:
    void creatingAgentChanged();
    void launchErrorChanged();
    // Any of the above.
    void changed();

private:
    struct Creation;

    static QCoro::Task<Result<HerdrAgent>> create(HubTask task, Request request);
    static QCoro::Task<Result<HerdrAgent>> launch(HubTask task, Creation creation);
    static QCoro::Task<Status> chooseTarget(HubTask task, Creation& creation);
    static QCoro::Task<Status> checkDuplicates(HubTask task, const Creation& creation);
    static QCoro::Task<Status> probeMachine(HubTask task, const Creation& creation);
    static QCoro::Task<Status> ensureIntegration(HubTask task, const Creation& creation);
    static QCoro::Task<Result<QString>> createWorkspace(HubTask task, const Creation& creation);
    static QCoro::Task<Result<HerdrAgent>> startAndDetect(HubTask task, const Creation& creation,
                                                         QString pane);
    static QCoro::Task<> link(HubTask task);
    static QCoro::Task<Result<HerdrAgent>> resumeMigrated(HubTask task, HerdrAgent agent,
                                                         QString conversationID, QString project);
    void publishCreated(const Creation& creation, const QList<HerdrAgent>& listed, const HerdrAgent& created);
    void setCreatingAgent(bool creating);
    void setLaunchError(const std::optional<QString>& error);

    HerdrClient& m_hub;
    EventSink& m_events;
    SshSystem m_ssh;
    std::shared_ptr<platform::FileChooser> m_chooser;
    bool m_creatingAgent = false;
    std::optional<QString> m_launchError;
};
