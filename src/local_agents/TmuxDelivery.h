#pragma once

#include "local_agents/ExternalTerminalListings.h"
#include "local_agents/TerminalReach.h"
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
// a command. Keys go in only while the agent itself reads them one by one (TerminalReach::hold), checked before
// the paste and again right before every Enter and every key, so neither a shell that took the terminal back
// nor a program the agent opened ever reads them; and a reply goes only onto an input line that holds nothing
// yet. Enter follows once the pane's lines show the reply in the program's input line, compared with the lines
// before the paste, and the reply counts as sent only once the pane shows it has left that line. Every run and
// every wait ends on the token it was found with. Main thread.
class TmuxDelivery final {
public:
    using PaneView = ExternalTerminalListings::PaneView;

    // An earlier try of a reply that went unconfirmed, as the next try needs it.
    struct Earlier {
        QString text;           // what it typed
        bool submitted = false; // Enter went with it
        PaneView before;        // the whole pane, cursor and all, before its paste
        bool taken = false;     // the program took it as keys and showed another screen
    };
    // What typing a reply did; `before` is the pane before the paste its text stands on, once one was made.
    struct Typed {
        Status status;
        std::optional<PaneView> before;
    };

    // The pane on the process's terminal, asked of the tmux server named in the process's environment. For
    // `typing`, only while the process still runs and is the one discovery found. `table` outlives the
    // delivery.
    [[nodiscard]] static QCoro::Task<Result<TmuxDelivery>> find(ExternalProcess process, bool typing,
                                                                const platform::ProcessTable& table,
                                                                platform::CancelToken cancel);

    // Takes the pane out of any tmux mode and, onto an input line that holds nothing yet (dim cells, blanks, box
    // edges and one leading prompt mark aside), pastes `text` (one line, no control characters) and submits it.
    // An input line that holds anything fails as `paneChanged`, quoting it (saying that it is the stopped
    // message when `afterStop`: the user stopped the agent since the last reply). Fails as `unconfirmed` when
    // the text was not seen in the input line or the agent lost its terminal after the paste (Enter not pressed),
    // as `unconfirmedSubmit` when it was not seen to leave it once Enter was, as `keysTaken` when the program
    // took the keys and showed another screen instead (no Enter), and as `terminalNotHeld` (or `placeNotFound`
    // for an agent gone) when nothing was typed. With `earlier`, the next try after an unconfirmed or taken
    // one: an input line that holds exactly the text gets only Enter; an empty one the paste only while the
    // whole pane is as it was before that paste, else nothing (`paneChanged`, saying the next Send types it).
    [[nodiscard]] QCoro::Task<Typed> type(QString text, std::optional<Earlier> earlier, bool afterStop) const;
    // Presses one key by its tmux name ("Enter", "C-c"), from any tmux mode left first, while the agent holds
    // its terminal.
    [[nodiscard]] QCoro::Task<Status> press(QString key) const;
    // Makes the pane the active one of its window, and the window its session's.
    [[nodiscard]] QCoro::Task<Status> focus() const;
    // The process ids of the tmux clients that show the pane's session; nothing when tmux cannot say.
    [[nodiscard]] QCoro::Task<std::optional<QList<int>>> clients() const;

    // Said instead of a second try of a reply whose first try was submitted but not confirmed: it may have
    // reached the agent, so the choice to type it again is the user's.
    [[nodiscard]] static QString notTypedAgain();
    // Said instead of typing a reply the program already took as keys onto the screen it showed next.
    [[nodiscard]] static Failure takenAlready();
    // Why nothing was typed onto an input line that shows `shown` (the stopped message, `afterStop`).
    [[nodiscard]] static Failure lineHolds(const QString& shown, bool afterStop);
    // Why nothing was typed onto an empty input line whose screen changed since the earlier try's paste.
    [[nodiscard]] static Failure lineEmptied();

    // tmux's name of a key name ("up" is "Up"), or of a key with modifiers ("c" with "control" is "C-c");
    // nothing for a key tmux has no name for.
    [[nodiscard]] static std::optional<QString> keyName(const QString& key);
    [[nodiscard]] static std::optional<QString> chord(const QString& key, const QString& modifiers);

private:
    TmuxDelivery(QString program, QString socket, ExternalProcess process, const platform::ProcessTable& table,
                 platform::CancelToken cancel);

    [[nodiscard]] QCoro::Task<Result<TerminalPrograms::Run>> tmux(QStringList arguments,
                                                                  std::optional<QByteArray> input = std::nullopt) const;
    [[nodiscard]] QCoro::Task<std::optional<PaneView>> readPane() const;
    [[nodiscard]] QCoro::Task<Result<PaneView>> paneForKeys() const;
    // Who reads the keys typed into the pane now, read off the main thread.
    [[nodiscard]] QCoro::Task<TerminalReach::Hold> hold() const;
    [[nodiscard]] QCoro::Task<Status> paste(QString text) const;
    [[nodiscard]] QCoro::Task<Status> pasteAndSubmit(QString text, PaneView before) const;
    [[nodiscard]] QCoro::Task<Status> submit(QString text, PaneView landed, QString emptyInput) const;
    [[nodiscard]] QCoro::Task<Status> pressEnter() const;

    QString m_program;
    QString m_socket;
    QString m_pane;
    ExternalProcess m_process;
    const platform::ProcessTable* m_table;
    platform::CancelToken m_cancel;
};
