#pragma once

#include "conversation/ConversationHubActions.h"
#include "conversation/ConversationRules.h"
#include "conversation/ConversationSnapshot.h"
#include "model/AgentCommand.h"
#include "model/HerdrAgent.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class HerdrClient;
class PasteMonitor;
class QWidget;

// The conversation window's state and actions: it always shows the hub's selected agent, decides what
// the window offers for it, and carries the composer's draft, slash commands, attachments and sending.
// The window's widgets read it and call it. Main thread only.
class ConversationPanel final : public QObject {
    Q_OBJECT
public:
    using ViewState = ConversationViewState;

    // `resize(true)` asks the shell for the compact height, `resize(false)` for the full one.
    ConversationPanel(HerdrClient& hub, std::function<void(bool compact)> resize, ConversationHubActions actions = {},
                      QObject* parent = nullptr);
    ~ConversationPanel() override;

    [[nodiscard]] HerdrClient& hub() const { return m_hub; }
    [[nodiscard]] const ConversationHubActions& actions() const { return m_actions; }
    [[nodiscard]] const ViewState& state() const { return m_state; }
    // Changes the view state, emits stateChanged and publishes a new snapshot at once.
    void update(const std::function<void(ViewState&)>& change);

    // What the sections show, as last published: the hub's changes are read once per event-loop turn
    // (the window's own changes at once). Immutable; a new reading replaces it.
    [[nodiscard]] const ConversationSnapshot& snapshot() const { return *m_snapshot; }

    // ---- Derived from the hub on every read ----

    // The selected agent as the hub lists it; none when nothing is selected or it left the list.
    [[nodiscard]] std::optional<HerdrAgent> agent() const;
    [[nodiscard]] ConversationRules::Facts facts() const;
    [[nodiscard]] bool canSend() const;
    [[nodiscard]] bool hookReview() const;
    [[nodiscard]] bool startupAttention() const;
    [[nodiscard]] bool canSubmit() const;
    [[nodiscard]] bool agentIsReplying() const;
    [[nodiscard]] bool showTerminal() const;
    [[nodiscard]] bool choosingCodex() const;
    [[nodiscard]] QString statusLabel() const;
    [[nodiscard]] QString displayTitle() const;

    // A command opened a screen in `agent`'s terminal: an outside agent gets the notice, any other
    // agent's terminal text is shown, at the full height.
    void showScreen(const QString& name, const HerdrAgent& agent);

    // ---- Composer ----

    // The selected agent's draft; empty without one. Setting writes the hub's draft store.
    [[nodiscard]] QString draft() const;
    void setDraft(const QString& text);
    [[nodiscard]] QList<AgentCommand> commands() const;
    // What the slash-command menu offers for the draft: at most `commandLimit`.
    [[nodiscard]] QList<AgentCommand> commandMatches() const;
    [[nodiscard]] bool hasNative(NativeCommand command) const;
    void openNative(NativeCommand command);
    // A row of the slash-command menu was picked.
    void choose(const AgentCommand& command);
    // Attaches files to the selected agent's next message (or hands them to where its files go).
    void attach(const QList<QUrl>& urls);
    // The same for `to`, the agent the files were given to when the giving began: a dialog or a drop
    // may end while another agent is selected.
    void attach(const HerdrAgent& to, const QList<QUrl>& urls);
    // Drops one attachment of the selected agent.
    void removeAttachment(const QUrl& url);
    // The selected agent's attachments.
    [[nodiscard]] QList<QUrl> attachments() const;
    // Sends the draft; inert while `canSubmit` is false.
    void submitDraft();

    // Ctrl+V in `host`'s window with files or an image on the clipboard attaches them. At most one.
    void installPasteMonitor(QWidget* host);
    void removePasteMonitor();

    // The picked files of a live Codex conversation's Files tab.
    [[nodiscard]] static QString pickedFilesKey(const QString& thread);
    [[nodiscard]] static QStringList pickedFiles(const QString& thread);

    static constexpr qsizetype commandLimit = 60;

    // The card that answers `command` for the selected agent, built afresh; it sends through the composer's
    // path (without the attachments, which stay) and closes by clearing `nativeSheet` once the event that
    // closed it has been handled.
    [[nodiscard]] QWidget* nativeScreen(NativeCommand command, QWidget* parent);
    // Sets `compact` and asks the shell for the matching height, once per change.
    void setCompact(bool compact);

signals:
    // The view state changed.
    void stateChanged();
    // A snapshot that differs from `before` was published; `now` is `snapshot()`. Not emitted again while
    // its receivers run: a change they make is published right after them.
    void snapshotChanged(const ConversationSnapshot& now, const ConversationSnapshot& before);

private:
    [[nodiscard]] ConversationSnapshot read() const;
    // One reading at the end of this event-loop turn, however many hub changes come before it.
    void schedule();
    void publish();
    [[nodiscard]] bool noticeApplies(const HerdrAgent& shown) const;
    // Ends the notice of a question handed back to an agent's terminal once the agent answered it there.
    void followQuestionNotice();
    void openDailyControls(const QString& tab);
    bool pasteFromClipboard();
    // The slash command's own effect; false when the submission stops here.
    bool routeSlashCommand(const HerdrAgent& agent, const QString& text);

    HerdrClient& m_hub;
    std::function<void(bool)> m_resize;
    ConversationHubActions m_actions;
    ViewState m_state;
    PasteMonitor* m_pasteMonitor = nullptr;
    std::shared_ptr<const ConversationSnapshot> m_snapshot;
    bool m_scheduled = false;
    bool m_publishing = false;
    bool m_again = false;
    // The question notice whose agent has been seen asking in its terminal.
    std::optional<std::pair<QString, HerdrAgent>> m_askedNotice;
};
