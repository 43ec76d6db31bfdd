#pragma once

#include "local_agents/ExternalTerminalListings.h"
#include "local_agents/TerminalPrograms.h"
#include "model/ExternalProcess.h"
#include "platform/Cancellation.h"
#include "platform/ProcessTable.h"
#include "platform/Result.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

// Typing into the tmux pane an outside agent runs in. A reply goes in as one paste of a buffer tmux reads from
// standard input, so no reply text is ever on a command line, where tmux would take a final ";" for the end of
// a command. Enter follows once the pane shows the reply in the program's input line, and the reply counts as
// sent only once the pane shows it has left that line. Every run and every wait ends on the token it was
// found with. Main thread.
class TmuxDelivery final {
public:
    // The pane on the process's terminal, asked of the tmux server named in the process's environment. For
    // `typing`, only while the process still runs and is the one discovery found.
    [[nodiscard]] static QCoro::Task<Result<TmuxDelivery>> find(ExternalProcess process, bool typing,
                                                                const platform::ProcessTable& table,
                                                                platform::CancelToken cancel);

    // Takes the pane out of any tmux mode, pastes `text` (one line, no control characters) and submits it.
    // With `again`, the second try after a paste that was never seen in the input line: a line that holds
    // the text already gets only its Enter. Fails as `unconfirmed` when the text was not seen in the input
    // line (Enter not pressed), as `unconfirmedSubmit` when it was not seen to leave it once Enter was.
    [[nodiscard]] QCoro::Task<Status> type(QString text, bool again) const;
    // Presses one key by its tmux name ("Enter", "C-c"), from any tmux mode left first.
    [[nodiscard]] QCoro::Task<Status> press(QString key) const;
    // Makes the pane the active one of its window, and the window its session's.
    [[nodiscard]] QCoro::Task<Status> focus() const;
    // The process ids of the tmux clients that show the pane's session; nothing when tmux cannot say.
    [[nodiscard]] QCoro::Task<std::optional<QList<int>>> clients() const;

    // Said instead of a second try of a reply whose first try was submitted but not confirmed: it may have
    // reached the agent, so the choice to type it again is the user's.
    [[nodiscard]] static QString notTypedAgain();

    // tmux's name of a key name ("up" is "Up"), or of a key with modifiers ("c" with "control" is "C-c");
    // nothing for a key tmux has no name for.
    [[nodiscard]] static std::optional<QString> keyName(const QString& key);
    [[nodiscard]] static std::optional<QString> chord(const QString& key, const QString& modifiers);

private:
    TmuxDelivery(QString program, QString socket, QString pane, platform::CancelToken cancel);

    [[nodiscard]] QCoro::Task<Result<TerminalPrograms::Run>> tmux(QStringList arguments,
                                                                  std::optional<QByteArray> input = std::nullopt) const;
    [[nodiscard]] QCoro::Task<std::optional<ExternalTerminalListings::PaneView>> readPane() const;
    [[nodiscard]] QCoro::Task<Result<ExternalTerminalListings::PaneView>> paneForKeys() const;
    [[nodiscard]] QCoro::Task<Status> paste(QString text) const;
    [[nodiscard]] QCoro::Task<Status> submit(QString text, ExternalTerminalListings::PaneView landed,
                                             std::optional<QString> emptyInput) const;
    [[nodiscard]] QCoro::Task<Status> pressEnter() const;

    QString m_program;
    QString m_socket;
    QString m_pane;
    platform::CancelToken m_cancel;
};
