#pragma once

#include "hub/HerdrClient.h"
#include "hub/HubTask.h"
#include "model/AgentTranscriptSnapshot.h"
#include "platform/TaskHandle.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <optional>

// The selected agent: its terminal text, read every 0.5 s through the session socket or every second
// through the Herdr program, and its conversation, loaded by the transcript readers, with a small cache
// of both per agent. Every result is applied only while its task is not stale (HubTask) and the agent is
// still the selected one; starting a new load or read cancels the one before. Main thread only; part of HerdrClient.
class AgentSelection final {
public:
    explicit AgentSelection(HerdrClient& hub);
    ~AgentSelection();
    AgentSelection(const AgentSelection&) = delete;
    AgentSelection& operator=(const AgentSelection&) = delete;

    void select(const HerdrAgent& agent, bool markSeen);
    void reconcile();
    void stopOutput();
    // After a published pass: follows a new terminal of the selected pane, or clears a selection whose
    // agent is gone. `remembered` is the selected pane's row before the pass.
    void followPass(const std::optional<HerdrAgent>& remembered);
    // The selection's part of a disconnect: the loads end and the caches go; then, in the order the
    // views expect, the conversation and (after the hub empties the panes) the output are cleared.
    void dropHistory();
    void clearConversation();
    void clearOutput();
    // Reads the agent's conversation again (after a new link); shows `notice` in its place.
    void refreshHistory(const HerdrAgent& agent);
    void setTranscriptNotice(const std::optional<QString>& notice);
    // Shows `screen` as the selected agent's visible terminal text (an action read it afresh).
    void showScreen(const QString& screen);
    // After the pane of `agentID` was closed: stops following output; when it was the selected agent,
    // clears the selection, its conversation and its terminal text.
    void forgetClosed(const QString& agentID);

    [[nodiscard]] const std::optional<QString>& selectedID() const { return m_selectedID; }
    [[nodiscard]] const QList<AgentTranscriptMessage>& transcript() const { return m_transcript; }
    [[nodiscard]] const std::optional<QString>& transcriptNotice() const { return m_transcriptNotice; }
    [[nodiscard]] const AgentSessionDetails& sessionDetails() const { return m_sessionDetails; }
    [[nodiscard]] const QString& visibleOutput() const { return m_visibleOutput; }
    [[nodiscard]] const QString& output() const { return m_output; }
    [[nodiscard]] bool hasLoadedOutput() const { return m_hasLoadedOutput; }
    [[nodiscard]] const std::optional<QString>& outputError() const { return m_outputError; }

private:
    [[nodiscard]] static AgentSelection& of(const HubTask& task);
    [[nodiscard]] static QString historyKey(const HerdrAgent& agent);

    void clearContent();
    void refreshSelectedOutput(const HerdrAgent& agent);
    void showHistory(const QString& key);
    void applyHistory(const QString& key, const Result<AgentTranscriptSnapshot>& snapshot);
    void showOutput(const HerdrAgent& agent, const QString& text);
    void showOutputError(const QString& description);
    [[nodiscard]] bool followsTerminal(const HerdrAgent& agent) const;
    static QCoro::Task<> historyLoop(HubTask task, QString agentID);
    static QCoro::Task<> paneLoop(HubTask task, HerdrAgent agent);
    static QCoro::Task<> loadHistory(HubTask task, HerdrAgent agent, QString key, std::optional<QString> reference,
                                     std::optional<QString> kind);

    HerdrClient& m_hub;
    std::optional<QString> m_selectedID;
    QList<AgentTranscriptMessage> m_transcript;
    std::optional<QString> m_transcriptNotice;
    AgentSessionDetails m_sessionDetails;
    QString m_visibleOutput;
    QString m_output;
    bool m_hasLoadedOutput = false;
    std::optional<QString> m_outputError;
    std::optional<platform::TaskHandle> m_outputTask;
    std::optional<platform::TaskHandle> m_historyTask;
    std::optional<QString> m_displayedHistoryKey;
    std::optional<QString> m_historyInFlight;
    QHash<QString, QString> m_outputCache;
    QHash<QString, AgentTranscriptSnapshot> m_historyCache;
};
