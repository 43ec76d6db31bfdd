#include "local_agents/ExternalTerminalInput.h"

#include "hub/CommandLineTools.h"
#include "local_agents/ExternalAgents.h"
#include "local_agents/ExternalTerminalListings.h"
#include "model/HerdrAgent.h"
#include "model/HerdrProtocol.h"
#include "model/TypedText.h"
#include "platform/Clock.h"
#include "platform/ProcessRunner.h"

#include <QHash>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <unistd.h>

#include <chrono>
#include <limits>

namespace ExternalTerminalInput {

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::seconds psTimeout{8};
constexpr platform::Millis tmuxTimeout = 8s;
// The script may wait on the system's consent prompt for as long as the user takes.
constexpr platform::Millis noTimeout{std::numeric_limits<int>::max()};
constexpr int climbLimit = 8;
// The most bytes of text one send-keys carries. The tmux client hands the server a whole command of at
// most about 16 KB (16,364 bytes of arguments with 3.3) and refuses a longer one; the rest of the command
// is well under a hundred bytes.
constexpr qsizetype tmuxLongestText = 16000;
// How often the pane is read while a reply goes in, and how many reads it waits for the text to show in
// the program's input line and, once Enter was pressed, to leave it.
constexpr platform::Millis paneReadStep{50};
constexpr int landingReads = 200;
constexpr int leavingReads = 200;
// Reads of an unchanged screen, the text still in the input line, before Enter is pressed again: a
// program that took the text for a burst of typing may have taken the Enter as part of it.
constexpr int unchangedReads = 12;
constexpr int extraEnters = 2;

struct State {
    Tools tools;
    // The Ghostty name that last worked for a caller's key name; never dropped.
    QHash<QString, QString> keyNames;
};

State& state()
{
    static State shared;
    return shared;
}

const platform::ProcessTable& processTable()
{
    const auto* table = state().tools.table;
    return table ? *table : platform::ProcessTable::system();
}

Failure failure(const QString& sentence, FailureKind kind = FailureKind::other)
{
    return HerdrProtocol::failure(sentence, kind);
}

Failure nothingToType() { return failure(TypedText::nothingLeft(), FailureKind::nothingToSend); }

Failure noTerminal()
{
    return failure(QStringLiteral("Replies reach agents in tmux panes only, and this agent isn't in one."));
}

QString place(Host host) { return host == Host::tmux ? QStringLiteral("pane") : QStringLiteral("tab"); }

Failure notFound(Host host)
{
    return failure(QStringLiteral("Couldn't find this agent's %1 %2, so nothing was sent.").arg(name(host), place(host)),
                   FailureKind::placeNotFound);
}

Failure couldNotType(Host host, const QString& reply)
{
    const QStringList lines = reply.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QString last;
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        if (!it->trimmed().isEmpty()) {
            last = *it;
            break;
        }
    }
    return failure(QStringLiteral("Couldn't type into %1: %2").arg(name(host), last.isEmpty() ? QStringLiteral("unknown error") : last));
}

const QHash<QString, QStringList>& ghosttyKeyNames()
{
    static const QHash<QString, QStringList> names{
        {QStringLiteral("up"), {QStringLiteral("arrow_up"), QStringLiteral("up")}},
        {QStringLiteral("down"), {QStringLiteral("arrow_down"), QStringLiteral("down")}},
        {QStringLiteral("left"), {QStringLiteral("arrow_left"), QStringLiteral("left")}},
        {QStringLiteral("right"), {QStringLiteral("arrow_right"), QStringLiteral("right")}},
        {QStringLiteral("escape"), {QStringLiteral("escape"), QStringLiteral("esc")}},
        {QStringLiteral("enter"), {QStringLiteral("enter")}},
        {QStringLiteral("tab"), {QStringLiteral("tab")}},
        {QStringLiteral("space"), {QStringLiteral("space")}},
    };
    return names;
}

struct Run {
    int status = -1;
    QString output;
};

QCoro::Task<Run> runForStatus(QString program, QStringList arguments, QProcessEnvironment environment,
                              platform::Millis timeout)
{
    platform::ProcessRequest request(std::move(program), std::move(arguments), std::move(environment), timeout);
    const platform::ProcessResult result = co_await platform::ProcessRunner::run(std::move(request));
    switch (result.outcome) {
    case platform::ProcessOutcome::succeeded:
        co_return Run{0, QString::fromUtf8(result.output)};
    case platform::ProcessOutcome::nonZeroExit:
        co_return Run{result.exitCode, QString::fromUtf8(result.output)};
    case platform::ProcessOutcome::failedToStart:
        co_return Run{-1, result.errorText};
    case platform::ProcessOutcome::timedOut:
        co_return Run{-1, QStringLiteral("it did not answer in time.")};
    case platform::ProcessOutcome::crashed:
    case platform::ProcessOutcome::cancelled:
    case platform::ProcessOutcome::outputTooLarge:
        break;
    }
    co_return Run{-1, QString::fromUtf8(result.output)};
}

Result<Host> scriptOutcome(Host host, const Run& run)
{
    const QString reply = run.output.trimmed();
    if (run.status == 0) {
        if (reply == QLatin1String("ok")) {
            return host;
        }
        if (reply == QLatin1String("ambiguous")) {
            return failure(QStringLiteral("More than one %1 tab matches this conversation, so nothing was sent.").arg(name(host)),
                           FailureKind::ambiguousPlace);
        }
        return notFound(host);
    }
    if (run.output.contains(QLatin1String("-1743")) || run.output.contains(QLatin1String("Not authorized"))) {
        return failure(QStringLiteral("The system didn't let Skelbrune type into %1. Allow it in System Settings \u203A "
                                      "Privacy & Security \u203A Automation, then send again.")
                           .arg(name(host)),
                       FailureKind::automationDenied);
    }
    return couldNotType(host, reply);
}

// The agent's process still runs and is the one discovery found: a reply aimed at its terminal device
// must never land in the shell that took the terminal back after the agent ended.
bool sameProcess(const ExternalProcess& process)
{
    const auto info = processTable().info(process.pid);
    if (!info || info->zombie) {
        return false;
    }
    const QDateTime started = ExternalAgents::startDate(process.started);
    return started.isValid() && started.toSecsSinceEpoch() == info->startSeconds;
}

QStringList scriptArguments(Host host, const Action& action, const HerdrAgent& agent)
{
    static const QStringList words{QStringLiteral("text"), QStringLiteral("key"), QStringLiteral("keymod"),
                                   QStringLiteral("focus")};
    const QString word = words.at(static_cast<int>(action.kind));
    if (host == Host::terminal) {
        const QString device = QStringLiteral("/dev/") + agent.externalProcess->tty;
        const QString text = action.kind == Action::Kind::text ? flattened(action.text) : QString();
        return {QStringLiteral("-e"), terminalScript(), device, word, text};
    }
    QString text;
    if (action.kind == Action::Kind::text) {
        const Result<QString> typed = TypedText::of(action.text);
        text = typed ? *typed : QString();
    } else if (action.kind != Action::Kind::focus) {
        text = action.text;
    }
    QStringList arguments{QStringLiteral("-e"), ghosttyScript(), QLatin1Char(' ') + agent.title, agent.context, word, text};
    if (action.kind == Action::Kind::keyWithModifiers) {
        arguments << action.modifiers;
    }
    return arguments;
}

// ---- tmux ----

QString tmuxSocket(int pid)
{
    const QString variable = processTable().environmentValue(pid, QStringLiteral("TMUX")).value_or(QString());
    const QString socket = variable.section(QLatin1Char(','), 0, 0);
    // Only an absolute path: a relative one would be read against Skelbrune's own folder.
    if (socket.startsWith(QLatin1Char('/'))) {
        return socket;
    }
    const QString folder = qEnvironmentVariable("TMUX_TMPDIR", QStringLiteral("/tmp"));
    return folder + QStringLiteral("/tmux-") + QString::number(::getuid()) + QStringLiteral("/default");
}

std::optional<QString> tmuxKeyName(const QString& key)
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

// tmux's name of a key with modifiers ("c" with "control" is "C-c").
std::optional<QString> tmuxChord(const QString& key, const QString& modifiers)
{
    static const QHash<QString, QString> prefixes{
        {QStringLiteral("control"), QStringLiteral("C-")}, {QStringLiteral("ctrl"), QStringLiteral("C-")},
        {QStringLiteral("option"), QStringLiteral("M-")},  {QStringLiteral("alt"), QStringLiteral("M-")},
        {QStringLiteral("meta"), QStringLiteral("M-")},    {QStringLiteral("shift"), QStringLiteral("S-")},
    };
    static const QRegularExpression separators(QStringLiteral("[,+\\s]+"));
    const auto base = tmuxKeyName(key);
    if (!base) {
        return std::nullopt;
    }
    QString chord;
    for (const QString& modifier : modifiers.toLower().split(separators, Qt::SkipEmptyParts)) {
        const auto prefix = prefixes.constFind(modifier);
        if (prefix == prefixes.constEnd()) {
            return std::nullopt;
        }
        chord += *prefix;
    }
    return chord + *base;
}

// The tmux runs of a key or focus `action` for `pane`, each an argument list after the socket; nothing for a
// key tmux has no name for. Text goes by `typeInTmux`.
std::optional<QList<QStringList>> tmuxCommands(const Action& action, const QString& pane)
{
    const QStringList target{QStringLiteral("-t"), pane};
    const QString sendKeys = QStringLiteral("send-keys");
    switch (action.kind) {
    case Action::Kind::text:
        return std::nullopt;
    case Action::Kind::key:
    case Action::Kind::keyWithModifiers: {
        const auto key = action.kind == Action::Kind::key ? tmuxKeyName(action.text) : tmuxChord(action.text, action.modifiers);
        if (!key) {
            return std::nullopt;
        }
        return QList<QStringList>{QStringList{sendKeys} + target + QStringList{*key}};
    }
    case Action::Kind::focus:
        return QList<QStringList>{QStringList{QStringLiteral("select-window")} + target,
                                  QStringList{QStringLiteral("select-pane")} + target};
    }
    return std::nullopt;
}

QCoro::Task<Run> tmux(QString program, QString socket, QStringList arguments)
{
    arguments.prepend(socket);
    arguments.prepend(QStringLiteral("-S"));
    co_return co_await runForStatus(std::move(program), std::move(arguments), CommandLineTools::environment(false), tmuxTimeout);
}

// The id of the pane on `process`'s terminal, asked of the tmux server on `socket`; nothing when tmux cannot
// say or no pane is on it.
QCoro::Task<std::optional<QString>> tmuxPane(QString program, QString socket, ExternalProcess process)
{
    QStringList listing{QStringLiteral("list-panes"), QStringLiteral("-a"), QStringLiteral("-F"),
                        QStringLiteral("#{pane_tty} #{pane_id}")};
    const Run panes = co_await tmux(std::move(program), std::move(socket), std::move(listing));
    if (panes.status != 0) {
        co_return std::nullopt;
    }
    co_return ExternalTerminalListings::paneOn(panes.output, QStringLiteral("/dev/") + process.tty);
}

using ExternalTerminalListings::PaneView;

Failure unconfirmed()
{
    return failure(QStringLiteral("Couldn't confirm that the agent took the message. Check its tmux pane before "
                                  "sending again; your draft is kept."),
                   FailureKind::unconfirmed);
}

Failure stuckInMode()
{
    return failure(QStringLiteral("Its tmux pane stays in a tmux mode, which would take the keys itself, so nothing "
                                  "was sent. Leave the mode there, then send again."),
                   FailureKind::paneInMode);
}

Failure unreadablePane() { return couldNotType(Host::tmux, QStringLiteral("it didn't show the pane.")); }

// The runs below, each an argument list after the socket. One run reads the mode, the cursor and the lines
// together, so that they agree.
QStringList paneReading(const QString& pane)
{
    return {QStringLiteral("display-message"), QStringLiteral("-p"), QStringLiteral("-t"), pane,
            ExternalTerminalListings::paneViewFormat(), QStringLiteral(";"), QStringLiteral("capture-pane"),
            QStringLiteral("-p"), QStringLiteral("-t"), pane};
}

QStringList modesLeft(const QString& pane) { return {QStringLiteral("copy-mode"), QStringLiteral("-q"), QStringLiteral("-t"), pane}; }

QStringList enterPressed(const QString& pane) { return {QStringLiteral("send-keys"), QStringLiteral("-t"), pane, QStringLiteral("Enter")}; }

// A buffer of this run's own, deleted by the paste.
QString pasteBuffer()
{
    static int pastes = 0;
    return QStringLiteral("skelbrune-reply-%1-%2").arg(::getpid()).arg(++pastes);
}

QStringList pasted(const QString& buffer, const QString& text, const QString& pane)
{
    return {QStringLiteral("set-buffer"), QStringLiteral("-b"), buffer, QStringLiteral("--"), text, QStringLiteral(";"),
            QStringLiteral("paste-buffer"), QStringLiteral("-d"), QStringLiteral("-p"), QStringLiteral("-b"), buffer,
            QStringLiteral("-t"), pane};
}

QStringList bufferDeleted(const QString& buffer) { return {QStringLiteral("delete-buffer"), QStringLiteral("-b"), buffer}; }

QCoro::Task<std::optional<PaneView>> readPane(QString program, QString socket, QString pane)
{
    QStringList arguments = paneReading(pane);
    const Run run = co_await tmux(std::move(program), std::move(socket), std::move(arguments));
    if (run.status != 0) {
        co_return std::nullopt;
    }
    co_return ExternalTerminalListings::paneView(run.output);
}

// The pane ready for keys: a tmux mode (the user scrolled back, say) would take them as its own commands,
// so it is left first; a pane that stays in one is refused.
QCoro::Task<Result<PaneView>> paneForKeys(QString program, QString socket, QString pane)
{
    std::optional<PaneView> view = co_await readPane(program, socket, pane);
    if (view && view->inMode) {
        QStringList leave = modesLeft(pane);
        (void)co_await tmux(program, socket, std::move(leave));
        view = co_await readPane(program, socket, pane);
    }
    if (!view) {
        co_return unreadablePane();
    }
    if (view->inMode) {
        co_return stuckInMode();
    }
    co_return *view;
}

QCoro::Task<Status> pressEnter(QString program, QString socket, QString pane)
{
    QStringList enter = enterPressed(pane);
    const Run run = co_await tmux(std::move(program), std::move(socket), std::move(enter));
    if (run.status != 0) {
        co_return unconfirmed();
    }
    co_return Done{};
}

// Types `text` into the program in `pane`, which showed `before`, and submits it, done only once the text
// has left the program's input line. A paste (bracketed when the program asked for that) arrives as text,
// never as a burst of keys in which the program would take the Enter for part of the text. Enter follows
// once the input line shows the text, or shows something else that stays (a long paste folded to a mark).
QCoro::Task<Status> typeInTmux(QString program, QString socket, QString pane, QString text, PaneView before)
{
    const QString buffer = pasteBuffer();
    QStringList paste = pasted(buffer, text, pane);
    const Run pasting = co_await tmux(program, socket, std::move(paste));
    if (pasting.status != 0) {
        QStringList drop = bufferDeleted(buffer);
        (void)co_await tmux(program, socket, std::move(drop));
        co_return couldNotType(Host::tmux, pasting.output);
    }
    const QString emptyInput = ExternalTerminalListings::inputLine(before);
    std::optional<PaneView> landed;
    std::optional<QString> shownInstead;
    for (int read = 0; read < landingReads && !landed; ++read) {
        const std::optional<PaneView> view = co_await readPane(program, socket, pane);
        if (!view || view->inMode) {
            co_return unconfirmed();
        }
        // A short reply may match what the empty input line showed already (its placeholder): the line must
        // have changed.
        const QString input = ExternalTerminalListings::inputLine(*view);
        const bool changed = input != emptyInput;
        if (changed && (ExternalTerminalListings::holds(*view, text) || (shownInstead && input == *shownInstead))) {
            landed = view;
            break;
        }
        shownInstead = changed && !input.isEmpty() ? std::optional<QString>(input) : std::nullopt;
        co_await platform::sleep(paneReadStep);
    }
    if (!landed) {
        co_return unconfirmed();
    }
    const QString landedInput = ExternalTerminalListings::inputLine(*landed);
    const Status entered = co_await pressEnter(program, socket, pane);
    if (!entered) {
        co_return entered;
    }
    int enters = 0;
    int unchanged = 0;
    bool changed = false;
    for (int read = 0; read < leavingReads; ++read) {
        co_await platform::sleep(paneReadStep);
        const std::optional<PaneView> view = co_await readPane(program, socket, pane);
        if (!view || view->inMode) {
            co_return unconfirmed();
        }
        const QString input = ExternalTerminalListings::inputLine(*view);
        if (input != landedInput && (input == emptyInput || !ExternalTerminalListings::holds(*view, text))) {
            co_return Done{};
        }
        // Something else showed meanwhile (a prompt, say): it must not get a blind Enter.
        changed = changed || view->lines != landed->lines;
        if (!changed && ++unchanged == unchangedReads && enters < extraEnters) {
            const Status again = co_await pressEnter(program, socket, pane);
            if (!again) {
                co_return again;
            }
            ++enters;
            unchanged = 0;
            read = 0;
        }
    }
    co_return unconfirmed();
}

QCoro::Task<Result<Host>> performInTmux(Action action, ExternalProcess process)
{
    if (action.kind == Action::Kind::text && flattened(action.text).toUtf8().size() > tmuxLongestText) {
        co_return failure(HerdrProtocol::tooLongToSend(tmuxLongestText), FailureKind::tooLong);
    }
    const auto program = CommandLineTools::find(QStringLiteral("tmux"));
    if (!program) {
        co_return couldNotType(Host::tmux, QStringLiteral("the tmux program wasn't found."));
    }
    // Its socket is read from the agent's own environment, which is gone with it.
    const bool typing = action.kind != Action::Kind::focus;
    if (typing && !sameProcess(process)) {
        co_return notFound(Host::tmux);
    }
    const QString socket = tmuxSocket(process.pid);
    QStringList listing{QStringLiteral("list-panes"), QStringLiteral("-a"), QStringLiteral("-F"),
                        QStringLiteral("#{pane_tty} #{pane_id}")};
    const Run panes = co_await tmux(*program, socket, std::move(listing));
    if (panes.status != 0) {
        co_return couldNotType(Host::tmux, panes.output);
    }
    const auto pane = ExternalTerminalListings::paneOn(panes.output, QStringLiteral("/dev/") + process.tty);
    if (!pane || (typing && !sameProcess(process))) {
        co_return notFound(Host::tmux);
    }
    std::optional<PaneView> before;
    if (typing) {
        const Result<PaneView> ready = co_await paneForKeys(*program, socket, *pane);
        if (!ready) {
            co_return ready.failure();
        }
        before = ready.value();
    }
    if (action.kind == Action::Kind::text) {
        QString text = flattened(action.text);
        PaneView shown = before.value_or(PaneView{});
        const Status typed = co_await typeInTmux(*program, socket, *pane, std::move(text), std::move(shown));
        if (!typed) {
            co_return typed.failure();
        }
        co_return Host::tmux;
    }
    const auto commands = tmuxCommands(action, *pane);
    if (!commands) {
        co_return couldNotType(Host::tmux, QStringLiteral("it has no key named ") + action.text + QLatin1Char('.'));
    }
    for (const QStringList& command : *commands) {
        const Run run = co_await tmux(*program, socket, command);
        if (run.status != 0) {
            co_return couldNotType(Host::tmux, run.output);
        }
    }
    co_return Host::tmux;
}

} // namespace

std::optional<Host> hostNamed(const QString& text)
{
    for (const Host host : {Host::terminal, Host::ghostty, Host::tmux}) {
        if (name(host) == text) {
            return host;
        }
    }
    return std::nullopt;
}

QString sentSentence(Host host) { return QStringLiteral("Sent to its %1 %2.").arg(name(host), place(host)); }

void install(const Tools& tools)
{
    state().tools = tools;
    state().keyNames.clear();
}

const QString& ghosttyScript()
{
    static const QString script = QStringLiteral(
        "on run argv\n"
        "    set wanted to item 1 of argv\n"
        "    set wantedFolder to item 2 of argv\n"
        "    set action to item 3 of argv\n"
        "    tell application \"Ghostty\"\n"
        "        set hits to {}\n"
        "        repeat with t in terminals\n"
        "            if working directory of t is wantedFolder and name of t ends with wanted then set end of hits to t\n"
        "        end repeat\n"
        "        if (count of hits) is 0 then return \"missing\"\n"
        "        if (count of hits) is greater than 1 then return \"ambiguous\"\n"
        "        set target to item 1 of hits\n"
        "        if action is \"focus\" then\n"
        "            focus target\n"
        "            activate\n"
        "        else if action is \"key\" then\n"
        "            send key (item 4 of argv) to target\n"
        "        else if action is \"keymod\" then\n"
        "            send key (item 4 of argv) modifiers (item 5 of argv) to target\n"
        "        else\n"
        "            input text (item 4 of argv) to target\n"
        "            delay 0.15\n"
        "            send key \"enter\" to target\n"
        "        end if\n"
        "    end tell\n"
        "    return \"ok\"\n"
        "end run");
    return script;
}

const QString& terminalScript()
{
    static const QString script = QStringLiteral(
        "on run argv\n"
        "    set wanted to item 1 of argv\n"
        "    tell application \"Terminal\"\n"
        "        repeat with w in windows\n"
        "            repeat with t in tabs of w\n"
        "                if tty of t is wanted then\n"
        "                    if item 2 of argv is \"focus\" then\n"
        "                        set selected tab of w to t\n"
        "                        set index of w to 1\n"
        "                        activate\n"
        "                    else\n"
        "                        do script (item 3 of argv) in t\n"
        "                    end if\n"
        "                    return \"ok\"\n"
        "                end if\n"
        "            end repeat\n"
        "        end repeat\n"
        "    end tell\n"
        "    return \"missing\"\n"
        "end run");
    return script;
}

QString flattened(const QString& text)
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|[\n\v\f\r\u0085\u2028\u2029]"));
    const QString joined = text.split(breaks, Qt::SkipEmptyParts).join(QLatin1Char(' '));
    // Control characters would reach the agent as keys (ESC, Ctrl-U, the end of a bracketed paste).
    const Result<QString> typed = TypedText::of(joined);
    return typed ? *typed : QString();
}

QCoro::Task<std::pair<int, QString>> osascript(QStringList arguments)
{
    const Run run = co_await runForStatus(state().tools.osascript, std::move(arguments),
                                          QProcessEnvironment::systemEnvironment(), noTimeout);
    co_return std::pair<int, QString>(run.status, run.output);
}

QCoro::Task<std::optional<Host>> host(ExternalProcess process)
{
    int id = process.parent;
    for (int step = 0; step < climbLimit; ++step) {
        if (id <= 1) {
            co_return std::nullopt;
        }
        QStringList arguments{QStringLiteral("-o"), QStringLiteral("ppid=,comm="), QStringLiteral("-p"), QString::number(id)};
        platform::ProcessRequest request(state().tools.ps, std::move(arguments), CommandLineTools::environment(false),
                                         psTimeout);
        const Result<QByteArray> output = co_await platform::runProgram(std::move(request));
        const ExternalTerminalListings::ParentStep parent =
            ExternalTerminalListings::parentStep(output ? QString::fromUtf8(output.value()) : QString());
        if (parent.host || parent.ends) {
            co_return parent.host;
        }
        id = parent.parent;
    }
    co_return std::nullopt;
}

QCoro::Task<Result<Host>> perform(Action action, HerdrAgent agent)
{
    if (action.kind == Action::Kind::text && flattened(action.text).trimmed().isEmpty()) {
        co_return nothingToType();
    }
    if (!agent.externalProcess) {
        co_return noTerminal();
    }
    const std::optional<Host> found = co_await host(*agent.externalProcess);
    if (!found) {
        co_return noTerminal();
    }
    if (*found == Host::tmux) {
        co_return co_await performInTmux(action, *agent.externalProcess);
    }
    const bool isKey = action.kind == Action::Kind::key || action.kind == Action::Kind::keyWithModifiers;
    if (*found == Host::terminal && isKey) {
        co_return failure(QStringLiteral("Terminal doesn't accept keys from other apps. Use Show tab and answer there."));
    }
    if (*found == Host::terminal && action.kind != Action::Kind::focus && !sameProcess(*agent.externalProcess)) {
        co_return notFound(Host::terminal);
    }
    const auto [status, output] = co_await osascript(scriptArguments(*found, action, agent));
    co_return scriptOutcome(*found, Run{status, output});
}

QCoro::Task<Status> press(QString key, HerdrAgent agent)
{
    QStringList names;
    if (const auto cached = state().keyNames.constFind(key); cached != state().keyNames.constEnd()) {
        names = {*cached};
    } else {
        names = ghosttyKeyNames().value(key, {key});
    }
    std::optional<Failure> last;
    for (const QString& ghosttyName : std::as_const(names)) {
        const Result<Host> attempt = co_await perform(Action::key(ghosttyName), agent);
        if (attempt) {
            state().keyNames.insert(key, ghosttyName);
            co_return Done{};
        }
        last = attempt.failure();
    }
    co_return *last;
}

QString stopScript(const QString& key)
{
    return key == QLatin1String("ctrl+c")
        ? QStringLiteral("tell application \"System Events\" to keystroke \"c\" using control down")
        : QStringLiteral("tell application \"System Events\" to key code 53");
}

QCoro::Task<Status> stop(HerdrAgent agent, QString key)
{
    const Failure unreachable =
        failure(QStringLiteral("Stop reaches agents in tmux panes only, and this agent isn't in one."));
    if (!agent.externalProcess) {
        co_return unreachable;
    }
    const std::optional<Host> found = co_await host(*agent.externalProcess);
    if (!found) {
        co_return unreachable;
    }
    const bool interrupt = key == QLatin1String("ctrl+c");
    if (*found != Host::terminal) {
        if (interrupt) {
            const Result<Host> pressed = co_await perform(Action::keyWith(QStringLiteral("c"), QStringLiteral("control")), agent);
            if (!pressed) {
                co_return pressed.failure();
            }
            co_return Done();
        }
        co_return co_await press(QStringLiteral("escape"), agent);
    }
    const Result<Host> focused = co_await perform(Action::focus(), agent);
    if (!focused) {
        co_return focused.failure();
    }
    QStringList arguments{QStringLiteral("-e"), QStringLiteral("delay 0.2"), QStringLiteral("-e"), stopScript(key)};
    const auto [status, output] = co_await osascript(std::move(arguments));
    if (status == 0) {
        co_return Done{};
    }
    const QString lower = output.toLower();
    if (output.contains(QLatin1String("1002")) || output.contains(QLatin1String("1719"))
        || lower.contains(QLatin1String("assistive")) || lower.contains(QLatin1String("not allowed"))) {
        co_return failure(QStringLiteral("To stop agents in Terminal, allow Skelbrune in System Settings \u203A Privacy & "
                                         "Security \u203A Accessibility."));
    }
    co_return failure(output.trimmed());
}

QCoro::Task<std::optional<QList<int>>> tmuxClients(ExternalProcess process)
{
    const auto program = CommandLineTools::find(QStringLiteral("tmux"));
    if (!program) {
        co_return std::nullopt;
    }
    const QString socket = tmuxSocket(process.pid);
    const auto pane = co_await tmuxPane(*program, socket, process);
    if (!pane) {
        co_return std::nullopt;
    }
    // A pane as the target names its session: the clients that show that session.
    QStringList listing{QStringLiteral("list-clients"), QStringLiteral("-t"), *pane, QStringLiteral("-F"),
                        QStringLiteral("#{client_pid}")};
    const Run clients = co_await tmux(*program, socket, std::move(listing));
    if (clients.status != 0) {
        co_return std::nullopt;
    }
    QList<int> pids;
    for (const QString& line : clients.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        bool number = false;
        const int pid = line.trimmed().toInt(&number);
        if (!number || pid <= 0) {
            co_return std::nullopt;
        }
        pids << pid;
    }
    co_return pids;
}

} // namespace ExternalTerminalInput
