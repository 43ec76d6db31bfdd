#include "local_agents/TmuxDelivery.h"

#include "hub/CommandLineTools.h"
#include "model/HerdrProtocol.h"
#include "platform/Background.h"
#include "platform/TaskHandle.h"

#include <QHash>
#include <QRegularExpression>

#include <unistd.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;
using ExternalTerminalListings::Landing;
using ExternalTerminalListings::PaneView;
using TerminalPrograms::Run;
using TerminalReach::Hold;

constexpr platform::Millis tmuxTimeout = 8s;
// How often the pane is read while a reply goes in, and how many reads it waits for the text to show in
// the program's input line and, once Enter was pressed, to leave it.
constexpr platform::Millis paneReadStep{50};
constexpr int landingReads = 200;
constexpr int leavingReads = 200;
// Reads of an unchanged screen, the text still in the input line, before Enter is pressed again: a
// program that took the text for a burst of typing may have taken the Enter as part of it.
constexpr int unchangedReads = 12;
constexpr int extraEnters = 2;

constexpr TerminalHost tmuxHost = TerminalHost::tmux;

Failure couldNotType(const QString& why, FailureKind kind = FailureKind::other)
{
    Failure failure = TerminalReach::couldNotType(tmuxHost, why);
    failure.kind = kind;
    return failure;
}

// Nobody reads it: the task that asked has ended, so it fails as work called off does.
Failure stopped() { return cancelledFailure(); }

// A run that failed: a program that never started keeps its kind, so the caller knows nothing reached the
// pane; one called off fails as such.
Failure failedRun(const Result<Run>& run)
{
    if (!run && run.failure().kind == FailureKind::cancelled) {
        return run.failure();
    }
    return run ? couldNotType(run->output) : couldNotType(run.error(), run.failure().kind);
}

bool succeeded(const Result<Run>& run) { return run && run->status == 0; }

Failure unconfirmed(FailureKind kind)
{
    return HerdrProtocol::failure(QStringLiteral("Couldn't confirm that the agent took the message. Check its tmux pane "
                                                 "before sending again; your draft is kept."),
                                  kind);
}

Failure keysTaken()
{
    return HerdrProtocol::failure(QStringLiteral("The agent took the message as keys without Enter and showed another "
                                                 "screen, so Skelbrune pressed none. Check its tmux pane; your draft is "
                                                 "kept."),
                                  FailureKind::keysTaken);
}

// Quoted as the pane shows it; a row is at most a screen wide, but a sentence is read at a glance.
QString quoted(const QString& shown)
{
    constexpr qsizetype longest = 80;
    return QLatin1Char('"') + (shown.size() > longest ? shown.left(longest - 1) + QChar(0x2026) : shown) + QLatin1Char('"');
}

Failure stuckInMode()
{
    return HerdrProtocol::failure(QStringLiteral("Its tmux pane stays in a tmux mode, which would take the keys itself, "
                                                 "so nothing was sent. Leave the mode there, then send again."),
                                  FailureKind::paneInMode);
}

Failure unreadablePane() { return couldNotType(QStringLiteral("it didn't show the pane.")); }

// The socket of the tmux server the process runs under, from its own environment.
QString socketOf(int pid, const platform::ProcessTable& table)
{
    const QString variable = table.environmentValue(pid, QStringLiteral("TMUX")).value_or(QString());
    const QString socket = variable.section(QLatin1Char(','), 0, 0);
    // Only an absolute path: a relative one would be read against Skelbrune's own folder.
    if (socket.startsWith(QLatin1Char('/'))) {
        return socket;
    }
    const QString folder = qEnvironmentVariable("TMUX_TMPDIR", QStringLiteral("/tmp"));
    return folder + QStringLiteral("/tmux-") + QString::number(::getuid()) + QStringLiteral("/default");
}

// A buffer of this paste's own, deleted by the paste.
QString pasteBuffer()
{
    static int pastes = 0;
    return QStringLiteral("skelbrune-reply-%1-%2").arg(::getpid()).arg(++pastes);
}

} // namespace

TmuxDelivery::TmuxDelivery(QString program, QString socket, ExternalProcess process, const platform::ProcessTable& table,
                           platform::CancelToken cancel)
    : m_program(std::move(program)), m_socket(std::move(socket)), m_process(std::move(process)), m_table(&table),
      m_cancel(cancel ? std::move(cancel) : platform::Cancellation::create())
{
}

QCoro::Task<Result<TmuxDelivery>> TmuxDelivery::find(ExternalProcess process, bool typing,
                                                     const platform::ProcessTable& table, platform::CancelToken cancel)
{
    const auto program = CommandLineTools::find(QStringLiteral("tmux"));
    if (!program) {
        co_return couldNotType(QStringLiteral("the tmux program wasn't found."), FailureKind::notStarted);
    }
    // Its socket is read from the agent's own environment, which is gone with it; a reply aimed at its
    // terminal must never land in the shell that took the terminal back after the agent ended.
    if (typing && !TerminalReach::sameProcess(process, table)) {
        co_return TerminalReach::notFound(tmuxHost);
    }
    const QString socket = socketOf(process.pid, table);
    const QString device = QStringLiteral("/dev/") + process.tty;
    TmuxDelivery found(*program, socket, std::move(process), table, std::move(cancel));
    const QStringList listing{QStringLiteral("list-panes"), QStringLiteral("-a"), QStringLiteral("-F"),
                              QStringLiteral("#{pane_tty} #{pane_id}")};
    const Result<Run> panes = co_await found.tmux(listing);
    if (!succeeded(panes)) {
        co_return failedRun(panes);
    }
    const auto pane = ExternalTerminalListings::paneOn(panes->output, device);
    if (!pane || (typing && !TerminalReach::sameProcess(found.m_process, table))) {
        co_return TerminalReach::notFound(tmuxHost);
    }
    found.m_pane = *pane;
    co_return found;
}

QCoro::Task<Result<Run>> TmuxDelivery::tmux(QStringList arguments, std::optional<QByteArray> input) const
{
    arguments.prepend(m_socket);
    arguments.prepend(QStringLiteral("-S"));
    platform::ProcessRequest request(m_program, std::move(arguments), CommandLineTools::environment(false), tmuxTimeout);
    request.input = std::move(input);
    co_return co_await TerminalPrograms::run(std::move(request), m_cancel);
}

QCoro::Task<std::optional<PaneView>> TmuxDelivery::readPane() const
{
    // One run reads the mode, the cursor and the lines together, so that they agree.
    const QStringList reading{QStringLiteral("display-message"), QStringLiteral("-p"), QStringLiteral("-t"),
                              m_pane, ExternalTerminalListings::paneViewFormat(), QStringLiteral(";"),
                              QStringLiteral("capture-pane"), QStringLiteral("-p"), QStringLiteral("-e"),
                              QStringLiteral("-t"), m_pane};
    const Result<Run> run = co_await tmux(reading);
    if (!succeeded(run)) {
        co_return std::nullopt;
    }
    co_return ExternalTerminalListings::paneView(run->output);
}

// A tmux mode (the user scrolled back, say) would take keys as its own commands, so it is left first; a pane
// that stays in one is refused.
QCoro::Task<Result<PaneView>> TmuxDelivery::paneForKeys() const
{
    std::optional<PaneView> view = co_await readPane();
    if (view && view->inMode) {
        const QStringList leave{QStringLiteral("copy-mode"), QStringLiteral("-q"), QStringLiteral("-t"), m_pane};
        (void)co_await tmux(leave);
        view = co_await readPane();
    }
    if (platform::isCancelled(m_cancel)) {
        co_return stopped();
    }
    if (!view) {
        co_return unreadablePane();
    }
    if (view->inMode) {
        co_return stuckInMode();
    }
    co_return *view;
}

QCoro::Task<Hold> TmuxDelivery::hold() const
{
    // It reads /proc and opens the terminal: off the main thread.
    co_return co_await platform::inBackground(&TerminalReach::hold, m_process, *m_table);
}

// One paste (bracketed when the program asked for that) arrives as text, never as a burst of keys in which
// the program would take the Enter for part of the text.
QCoro::Task<Status> TmuxDelivery::paste(QString text) const
{
    const QString buffer = pasteBuffer();
    const QStringList loadAndPaste{QStringLiteral("load-buffer"), QStringLiteral("-b"), buffer, QStringLiteral("-"),
                                   QStringLiteral(";"), QStringLiteral("paste-buffer"), QStringLiteral("-d"),
                                   QStringLiteral("-p"), QStringLiteral("-b"), buffer, QStringLiteral("-t"), m_pane};
    const std::optional<QByteArray> input = text.toUtf8();
    const Result<Run> pasted = co_await tmux(loadAndPaste, input);
    if (succeeded(pasted)) {
        co_return Done{};
    }
    const QStringList drop{QStringLiteral("delete-buffer"), QStringLiteral("-b"), buffer};
    (void)co_await tmux(drop);
    co_return failedRun(pasted);
}

QCoro::Task<TmuxDelivery::Typed> TmuxDelivery::type(QString text, std::optional<Earlier> earlier, bool afterStop) const
{
    const Result<PaneView> ready = co_await paneForKeys();
    if (!ready) {
        co_return Typed{ready.failure(), std::nullopt};
    }
    const PaneView now = ready.value();
    const Hold holder = co_await hold();
    if (platform::isCancelled(m_cancel)) {
        co_return Typed{stopped(), std::nullopt};
    }
    if (holder != Hold::agent) {
        co_return Typed{TerminalReach::notHeld(holder, tmuxHost, true), std::nullopt};
    }
    // The earlier paste stands whole in the input line, where a second one would be submitted with it.
    if (earlier && ExternalTerminalListings::holdsExactly(now, text)) {
        const QString emptyInput = ExternalTerminalListings::inputLine(earlier->before);
        const Status entered = co_await submit(text, now, emptyInput);
        co_return Typed{entered, earlier->before};
    }
    // Typed after what stands there, the reply would be submitted with it.
    if (!ExternalTerminalListings::inputHeld(now).isEmpty()) {
        co_return Typed{lineHolds(ExternalTerminalListings::inputShown(now), afterStop), std::nullopt};
    }
    // An empty line on another screen than the earlier paste met: the agent may have taken that one.
    if (earlier && now != earlier->before) {
        // The program took these very keys and went on: typed again they would answer its next screen, on
        // this Send and on every later one. A draft changed since is the user's answer to that screen.
        if (earlier->taken && earlier->text == text) {
            co_return Typed{takenAlready(), earlier->before};
        }
        if (!earlier->taken) {
            co_return Typed{lineEmptied(), std::nullopt};
        }
    }
    const Status typed = co_await pasteAndSubmit(text, now);
    co_return Typed{typed, now};
}

// Enter follows once the input line, compared with `before`, shows the text, or a mark that stays in its
// place (a long paste folded). Only a screen that took the keys (the line gained nothing of them, the cursor
// left the input row, and two reads agree) ends the wait early, without Enter.
QCoro::Task<Status> TmuxDelivery::pasteAndSubmit(QString text, PaneView before) const
{
    const Status pasted = co_await paste(text);
    if (!pasted) {
        co_return pasted;
    }
    const int row = ExternalTerminalListings::inputRow(before);
    std::optional<PaneView> last;
    for (int read = 0; read < landingReads; ++read) {
        const std::optional<PaneView> view = co_await readPane();
        const Hold holder = co_await hold();
        if (platform::isCancelled(m_cancel)) {
            co_return stopped();
        }
        if (holder != Hold::agent) {
            co_return TerminalReach::enterWithheld(holder, tmuxHost);
        }
        if (!view || view->inMode) {
            co_return unconfirmed(FailureKind::unconfirmed);
        }
        const Landing landed = ExternalTerminalListings::landing(before, *view, text);
        // A mark stays where it shows; the rest of the screen may move (a working agent's spinner).
        const bool markStays = last && ExternalTerminalListings::landing(before, *last, text) == Landing::folded
            && last->lines.value(row) == view->lines.value(row);
        if (landed == Landing::landed || (landed == Landing::folded && markStays)) {
            const PaneView shown = *view;
            const QString emptyInput = ExternalTerminalListings::inputLine(before);  // named: trap 3
            co_return co_await submit(text, shown, emptyInput);
        }
        const bool steady = last && last->lines == view->lines && last->cursorY == view->cursorY;
        const bool cursorLeft = view->cursorY != before.cursorY && view->cursorY != row;
        if (landed != Landing::folded && cursorLeft && steady) {
            co_return keysTaken();
        }
        last = view;
        const bool waited = co_await platform::CancellableSleep(m_cancel, paneReadStep);  // trap 2
        if (!waited) {
            co_return stopped();
        }
    }
    co_return unconfirmed(FailureKind::unconfirmed);
}

// Presses Enter on the input line `landed` shows, done only once the text has left it. `emptyInput` is what
// that line showed before the paste.
QCoro::Task<Status> TmuxDelivery::submit(QString text, PaneView landed, QString emptyInput) const
{
    const QString landedInput = ExternalTerminalListings::inputLine(landed);
    const Hold holder = co_await hold();
    if (platform::isCancelled(m_cancel)) {
        co_return stopped();
    }
    if (holder != Hold::agent) {
        co_return TerminalReach::enterWithheld(holder, tmuxHost);
    }
    const Status entered = co_await pressEnter();  // trap 2
    if (!entered) {
        co_return entered;
    }
    int enters = 0;
    int unchanged = 0;
    bool changed = false;
    for (int read = 0; read < leavingReads; ++read) {
        const bool waited = co_await platform::CancellableSleep(m_cancel, paneReadStep);  // trap 2
        if (!waited) {
            co_return stopped();
        }
        const std::optional<PaneView> view = co_await readPane();
        if (platform::isCancelled(m_cancel)) {
            co_return stopped();
        }
        if (!view || view->inMode) {
            co_return unconfirmed(FailureKind::unconfirmedSubmit);
        }
        const QString input = ExternalTerminalListings::inputLine(*view);
        if (input != landedInput && (input == emptyInput || !ExternalTerminalListings::holds(*view, text))) {
            co_return Done{};
        }
        // Something else showed meanwhile (a prompt, say): it must not get a blind Enter, nor may a shell
        // that took the terminal back.
        changed = changed || view->lines != landed.lines;
        if (!changed && ++unchanged == unchangedReads && enters < extraEnters) {
            const Hold stillHeld = co_await hold();
            if (platform::isCancelled(m_cancel)) {
                co_return stopped();
            }
            if (stillHeld != Hold::agent) {
                co_return unconfirmed(FailureKind::unconfirmedSubmit);
            }
            const Status again = co_await pressEnter();  // trap 2
            if (!again) {
                co_return again;
            }
            ++enters;
            unchanged = 0;
            read = 0;
        }
    }
    co_return unconfirmed(FailureKind::unconfirmedSubmit);
}

// Whether an Enter whose run failed reached the program cannot be told.
QCoro::Task<Status> TmuxDelivery::pressEnter() const
{
    const QStringList enter{QStringLiteral("send-keys"), QStringLiteral("-t"), m_pane, QStringLiteral("Enter")};
    const Result<Run> run = co_await tmux(enter);
    if (!run && run.failure().kind == FailureKind::cancelled) {
        co_return stopped();
    }
    if (!succeeded(run)) {
        co_return unconfirmed(FailureKind::unconfirmedSubmit);
    }
    co_return Done{};
}

QCoro::Task<Status> TmuxDelivery::press(QString key) const
{
    const Result<PaneView> ready = co_await paneForKeys();
    if (!ready) {
        co_return ready.failure();
    }
    const Hold holder = co_await hold();
    if (platform::isCancelled(m_cancel)) {
        co_return stopped();
    }
    if (holder != Hold::agent) {
        co_return TerminalReach::notHeld(holder, tmuxHost, false);
    }
    const QStringList keys{QStringLiteral("send-keys"), QStringLiteral("-t"), m_pane, key};
    const Result<Run> run = co_await tmux(keys);
    if (!succeeded(run)) {
        co_return failedRun(run);
    }
    co_return Done{};
}

QCoro::Task<Status> TmuxDelivery::focus() const
{
    for (const QString& command : {QStringLiteral("select-window"), QStringLiteral("select-pane")}) {
        const QStringList selection{command, QStringLiteral("-t"), m_pane};
        const Result<Run> run = co_await tmux(selection);
        if (!succeeded(run)) {
            co_return failedRun(run);
        }
    }
    co_return Done{};
}

QCoro::Task<std::optional<QList<int>>> TmuxDelivery::clients() const
{
    // A pane as the target names its session: the clients that show that session.
    const QStringList listing{QStringLiteral("list-clients"), QStringLiteral("-t"), m_pane, QStringLiteral("-F"),
                              QStringLiteral("#{client_pid}")};
    const Result<Run> listed = co_await tmux(listing);
    if (!succeeded(listed)) {
        co_return std::nullopt;
    }
    QList<int> pids;
    for (const QString& line : listed->output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        bool number = false;
        const int pid = line.trimmed().toInt(&number);
        if (!number || pid <= 0) {
            co_return std::nullopt;
        }
        pids << pid;
    }
    co_return pids;
}

Failure TmuxDelivery::lineHolds(const QString& shown, bool afterStop)
{
    const QString why = afterStop ? QStringLiteral(": the stopped message stands in its input, so")
                                  : QStringLiteral(", so");
    return HerdrProtocol::failure(QStringLiteral("Its tmux pane shows %1 where the message would be typed%2 nothing was "
                                                 "typed; send or clear it there first.")
                                      .arg(quoted(shown), why),
                                  FailureKind::paneChanged);
}

Failure TmuxDelivery::lineEmptied()
{
    return HerdrProtocol::failure(QStringLiteral("The input line in its tmux pane is empty, but the screen changed since "
                                                 "the message was typed there, so nothing was typed. Look at the pane; "
                                                 "the next Send types it, and your draft is kept."),
                                  FailureKind::paneChanged);
}

Failure TmuxDelivery::takenAlready()
{
    return HerdrProtocol::failure(QStringLiteral("The agent already took this message as keys and showed another "
                                                 "screen, so it wasn't typed again. Answer that screen in its tmux "
                                                 "pane, or change the draft to send something else; your draft is "
                                                 "kept."),
                                  FailureKind::keysTaken);
}

QString TmuxDelivery::notTypedAgain()
{
    return QStringLiteral("The agent may have taken the message already, so it wasn't typed again: check its tmux pane, "
                          "and send again to type it anyway; your draft is kept.");
}

std::optional<QString> TmuxDelivery::keyName(const QString& key)
{
    static const QHash<QString, QString> names{
        {QStringLiteral("up"), QStringLiteral("Up")},         {QStringLiteral("arrow_up"), QStringLiteral("Up")},
        {QStringLiteral("down"), QStringLiteral("Down")},     {QStringLiteral("arrow_down"), QStringLiteral("Down")},
        {QStringLiteral("left"), QStringLiteral("Left")},     {QStringLiteral("arrow_left"), QStringLiteral("Left")},
        {QStringLiteral("right"), QStringLiteral("Right")},   {QStringLiteral("arrow_right"), QStringLiteral("Right")},
        {QStringLiteral("escape"), QStringLiteral("Escape")}, {QStringLiteral("esc"), QStringLiteral("Escape")},
        {QStringLiteral("enter"), QStringLiteral("Enter")},   {QStringLiteral("return"), QStringLiteral("Enter")},
        {QStringLiteral("tab"), QStringLiteral("Tab")},       {QStringLiteral("space"), QStringLiteral("Space")},
        {QStringLiteral("backspace"), QStringLiteral("BSpace")},
    };
    if (const auto found = names.constFind(key.toLower()); found != names.constEnd()) {
        return *found;
    }
    static const QRegularExpression single(QStringLiteral("^[a-z0-9]$"));
    if (single.match(key).hasMatch()) {
        return key;
    }
    return std::nullopt;
}

std::optional<QString> TmuxDelivery::chord(const QString& key, const QString& modifiers)
{
    static const QHash<QString, QString> prefixes{
        {QStringLiteral("control"), QStringLiteral("C-")}, {QStringLiteral("ctrl"), QStringLiteral("C-")},
        {QStringLiteral("option"), QStringLiteral("M-")},  {QStringLiteral("alt"), QStringLiteral("M-")},
        {QStringLiteral("meta"), QStringLiteral("M-")},    {QStringLiteral("shift"), QStringLiteral("S-")},
    };
    static const QRegularExpression separators(QStringLiteral("[,+\\s]+"));
    const auto base = keyName(key);
    if (!base) {
        return std::nullopt;
    }
    QString result;
    for (const QString& modifier : modifiers.toLower().split(separators, Qt::SkipEmptyParts)) {
        const auto prefix = prefixes.constFind(modifier);
        if (prefix == prefixes.constEnd()) {
            return std::nullopt;
        }
        result += *prefix;
    }
    return result + *base;
}
