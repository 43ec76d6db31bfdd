/*
 * Carries text, keys and focus requests to the terminal tab or tmux pane that holds an outside
 * agent. An action first passes a check that there is something to type, then the agent's parent
 * processes are climbed with ps to find the host. That host decides the path: tmux goes through
 * TmuxDelivery, while Ghostty and Terminal each get an AppleScript whose printed word and exit
 * status become the result. Replies take a branch of their own in tmux, because they carry what an
 * earlier try saw. The tools and the key names that worked live in one shared state without a
 * lock, so calls belong on the main thread.
 */
#include "local_agents/ExternalTerminalInput.h"

#include "hub/CommandLineTools.h"
#include "local_agents/ExternalAgents.h"
#include "local_agents/ExternalTerminalListings.h"
#include "local_agents/TerminalPrograms.h"
#include "local_agents/TerminalReach.h"
#include "local_agents/TmuxDelivery.h"
#include "model/HerdrAgent.h"
#include "model/HerdrProtocol.h"
#include "model/TypedText.h"
#include "platform/Clock.h"
#include "platform/ProcessRunner.h"

#include <QHash>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <chrono>
#include <limits>

namespace ExternalTerminalInput {

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::seconds psTimeout{8};
// The script may wait on the system's consent prompt for as long as the user takes.
constexpr platform::Millis noTimeout{std::numeric_limits<int>::max()};
// Counts ancestors starting with the agent's direct parent, one ps run for each. A host further up
// than the eighth counts as not found.
constexpr int climbLimit = 8;

struct State {
    Tools tools;
    // The Ghostty name that last worked for a caller's key name; never dropped.
    QHash<QString, QString> keyNames;
};

// Built on first use and alive until the program ends, so no caller depends on the start-up order
// of statics.
State& state()
{
    static State shared;
    return shared;
}

// The table in Tools is only pointed to, so an installed one must outlive the calls that use it.
// Null selects the system's table.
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

// Spellings for a caller's key name, in the order press() tries them. A key that isn't listed here
// is tried under its own name.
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

using TerminalPrograms::Run;

// The script's run; a program that never started gives status -1 and its start sentence.
QCoro::Task<Result<Run>> runScript(QStringList arguments)
{
    platform::ProcessRequest request(state().tools.osascript, std::move(arguments), QProcessEnvironment::systemEnvironment(),
                                     noTimeout);
    co_return co_await TerminalPrograms::run(std::move(request));
}

// Turns the script's printed word and exit status into a result. With status 0, "ok" is success,
// "ambiguous" comes only from the Ghostty script, and any other reply, "missing" included, means
// the tab wasn't found.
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
        return TerminalReach::notFound(host);
    }
    // A refused automation permission gets its own kind and sentence, since the user has to change
    // a setting before another try can work. It is told from other script errors by either the
    // number or the wording in the output.
    if (run.output.contains(QLatin1String("-1743")) || run.output.contains(QLatin1String("Not authorized"))) {
        return failure(QStringLiteral("The system didn't let Skelbrune type into %1. Allow it in System Settings \u203A "
                                      "Privacy & Security \u203A Automation, then send again.")
                           .arg(name(host)),
                       FailureKind::automationDenied);
    }
    return TerminalReach::couldNotType(host, reply);
}

// Builds the argument list in the order the two scripts read argv, so a change here needs the same
// change in the script. The agent must have an externalProcess, which hostToType has checked.
QStringList scriptArguments(Host host, const Action& action, const HerdrAgent& agent)
{
    static const QStringList words{QStringLiteral("text"), QStringLiteral("key"), QStringLiteral("keymod"),
                                   QStringLiteral("focus")};
    // The enum value is the index, so the words must stay in the order of Action::Kind.
    const QString word = words.at(static_cast<int>(action.kind));
    if (host == Host::terminal) {
        // The script compares full device paths: a tty of "ttys003" becomes "/dev/ttys003".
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
    // The blank before the title makes the script's "ends with" test match whole words: the title
    // "fix" matches a tab named "* fix" but not one named "prefix". An empty text still takes its
    // place, so that the modifiers stay item 5.
    QStringList arguments{QStringLiteral("-e"), ghosttyScript(), QLatin1Char(' ') + agent.title, agent.context, word, text};
    if (action.kind == Action::Kind::keyWithModifiers) {
        arguments << action.modifiers;
    }
    return arguments;
}

// ---- tmux ----

// The most bytes of text one reply carries.
constexpr qsizetype tmuxLongestText = 16000;

Result<Host> tooLong() { return failure(HerdrProtocol::tooLongToSend(tmuxLongestText), FailureKind::tooLong); }

// Serves perform() for all kinds of action. Replies go through replyInTmux instead, which also
// passes on an earlier try and hands back the pane view.
QCoro::Task<Result<Host>> performInTmux(Action action, ExternalProcess process, platform::CancelToken cancel)
{
    // The limit counts UTF-8 bytes, not characters: 16000 ASCII letters pass, while 8001 letters
    // of two bytes each make 16002 and are refused. Checking before the pane is looked up leaves
    // the pane untouched by a text that is too long.
    if (action.kind == Action::Kind::text && flattened(action.text).toUtf8().size() > tmuxLongestText) {
        co_return tooLong();
    }
    const bool typing = action.kind != Action::Kind::focus;
    const Result<TmuxDelivery> pane = co_await TmuxDelivery::find(std::move(process), typing, processTable(), std::move(cancel));
    if (!pane) {
        co_return pane.failure();
    }
    Status done = Done{};
    switch (action.kind) {
    case Action::Kind::text: {
        const QString text = flattened(action.text);
        // No earlier try is known here, so type() gets an empty one, and the pane view it returns
        // is dropped.
        const std::optional<TmuxDelivery::Earlier> first;
        const TmuxDelivery::Typed typed = co_await pane->type(text, first, false);
        done = typed.status;
        break;
    }
    case Action::Kind::key:
    case Action::Kind::keyWithModifiers: {
        // An unknown name fails before anything is pressed, which lets press() go on to the next
        // spelling.
        const auto key = action.kind == Action::Kind::key ? TmuxDelivery::keyName(action.text)
                                                          : TmuxDelivery::chord(action.text, action.modifiers);
        if (!key) {
            co_return TerminalReach::couldNotType(Host::tmux, QStringLiteral("it has no key named ") + action.text + QLatin1Char('.'));
        }
        done = co_await pane->press(*key);
        break;
    }
    case Action::Kind::focus:
        done = co_await pane->focus();
        break;
    }
    if (!done) {
        co_return done.failure();
    }
    co_return Host::tmux;
}

QCoro::Task<Replied> replyInTmux(QString text, std::optional<TmuxDelivery::Earlier> earlier, bool afterStop,
                                 ExternalProcess process, platform::CancelToken cancel)
{
    const QString typed = flattened(text);
    if (typed.toUtf8().size() > tmuxLongestText) {
        co_return Replied{tooLong(), std::nullopt};
    }
    const Result<TmuxDelivery> pane = co_await TmuxDelivery::find(std::move(process), true, processTable(), std::move(cancel));
    if (!pane) {
        co_return Replied{pane.failure(), std::nullopt};
    }
    // The view from before the paste is passed on only with a failure. The caller needs it when it
    // tries again, so that the pane is compared with its state before the first paste.
    const TmuxDelivery::Typed done = co_await pane->type(typed, std::move(earlier), afterStop);
    if (!done.status) {
        co_return Replied{done.status.failure(), done.before};
    }
    co_return Replied{Host::tmux, std::nullopt};
}

} // namespace

// Compares with name(), so it accepts exactly the names used in sentences, and upper and lower
// case count.
std::optional<Host> hostNamed(const QString& text)
{
    for (const Host host : {Host::terminal, Host::ghostty, Host::tmux}) {
        if (name(host) == text) {
            return host;
        }
    }
    return std::nullopt;
}

QString sentSentence(Host host) { return QStringLiteral("Sent to its %1 %2.").arg(name(host), TerminalReach::place(host)); }

void install(const Tools& tools)
{
    state().tools = tools;
    state().keyNames.clear();
}

// A tab must match both the folder and the end of its name, and anything but a single match
// returns before a key or text is sent. Text is followed by Enter after a short delay, while the
// key actions send no Enter. Values arrive through argv, so quotes in a title or a reply need no
// escaping.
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

// Stops at the first tab on the wanted device. "do script" enters the text and submits it, so no
// Enter follows. Every action word but "focus" ends there, which is why performAt must turn keys
// away before this script runs.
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
    // Empty pieces are dropped, so "a", two line breaks and "b" become "a b". A piece made of
    // blanks is kept, so callers that ask whether anything is left must trim the result.
    static const QRegularExpression breaks(QStringLiteral("\r\n|[\n\v\f\r\u0085\u2028\u2029]"));
    const QString joined = text.split(breaks, Qt::SkipEmptyParts).join(QLatin1Char(' '));
    // Control characters would reach the agent as keys (ESC, Ctrl-U, the end of a bracketed paste).
    const Result<QString> typed = TypedText::of(joined);
    // A text that TypedText refuses becomes an empty string, which hostToType reports as nothing
    // to type.
    return typed ? *typed : QString();
}

// Folds a failed start into the same pair as a finished run, so a caller that tests only for
// status 0 handles both.
QCoro::Task<std::pair<int, QString>> osascript(QStringList arguments)
{
    const Result<Run> run = co_await runScript(std::move(arguments));
    co_return run ? std::pair<int, QString>(run->status, run->output) : std::pair<int, QString>(-1, run.error());
}

// Each step asks ps for one process's parent and command. The command decides whether the climb
// ends, and otherwise the parent number is the next process to ask about.
QCoro::Task<std::optional<Host>> host(ExternalProcess process)
{
    int id = process.parent;
    for (int step = 0; step < climbLimit; ++step) {
        // Process 1 has no terminal above it, and parentStep gives 0 for a parent number it can't
        // read, so both end the climb here.
        if (id <= 1) {
            co_return std::nullopt;
        }
        QStringList arguments{QStringLiteral("-o"), QStringLiteral("ppid=,comm="), QStringLiteral("-p"), QString::number(id)};
        platform::ProcessRequest request(state().tools.ps, std::move(arguments), CommandLineTools::environment(false),
                                         psTimeout);
        const Result<QByteArray> output = co_await platform::runProgram(std::move(request));
        // A failed or timed-out ps run is read as empty output, which parentStep reports as the
        // end of the climb. A host is then reported as not found, not as an error.
        const ExternalTerminalListings::ParentStep parent =
            ExternalTerminalListings::parentStep(output ? QString::fromUtf8(output.value()) : QString());
        if (parent.host || parent.ends) {
            co_return parent.host;
        }
        id = parent.parent;
    }
    co_return std::nullopt;
}

namespace {

// The host the agent's process runs in, or why it has none to type into.
QCoro::Task<Result<Host>> hostToType(Action action, HerdrAgent agent)
{
    // Runs before any process is started. The trim is needed because a text of blanks and line
    // breaks is still blanks after flattening.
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
    co_return *found;
}

// Expects an agent that hostToType has accepted, as externalProcess is used without another check.
// The token reaches only the tmux path; a script that has started runs to its end.
QCoro::Task<Result<Host>> performAt(Host found, Action action, HerdrAgent agent, platform::CancelToken cancel)
{
    if (found == Host::tmux) {
        co_return co_await performInTmux(action, *agent.externalProcess, std::move(cancel));
    }
    const bool isKey = action.kind == Action::Kind::key || action.kind == Action::Kind::keyWithModifiers;
    // The Terminal script has no branch for keys and would enter the key's name as text, so keys
    // are refused here.
    if (found == Host::terminal && isKey) {
        co_return failure(QStringLiteral("Terminal doesn't accept keys from other apps. Use Show tab and answer there."));
    }
    // A reply aimed at its terminal device must never land in the shell that took the terminal back after
    // the agent ended.
    if (found == Host::terminal && action.kind != Action::Kind::focus
        && !TerminalReach::sameProcess(*agent.externalProcess, processTable())) {
        co_return TerminalReach::notFound(Host::terminal);
    }
    const QStringList arguments = scriptArguments(found, action, agent);
    const Result<Run> run = co_await runScript(arguments);
    if (!run) {
        // The sentence is reworded for the host, but the kind is copied from the run, so callers
        // can still tell a program that never started from a script that failed.
        Failure notStarted = TerminalReach::couldNotType(found, run.error());
        notStarted.kind = run.failure().kind;
        co_return notStarted;
    }
    co_return scriptOutcome(found, *run);
}

} // namespace

QCoro::Task<Result<Host>> perform(Action action, HerdrAgent agent, platform::CancelToken cancel)
{
    const Result<Host> found = co_await hostToType(action, agent);
    if (!found) {
        co_return found.failure();
    }
    co_return co_await performAt(*found, std::move(action), std::move(agent), std::move(cancel));
}

// Shares the check and the host lookup with perform(), then splits: only tmux can use the earlier
// try and afterStop, and only tmux gives back a pane view.
QCoro::Task<Replied> reply(QString text, std::optional<TmuxDelivery::Earlier> earlier, bool afterStop, HerdrAgent agent,
                           platform::CancelToken cancel)
{
    const Action typing = Action::typing(text);
    const Result<Host> found = co_await hostToType(typing, agent);
    if (!found) {
        co_return Replied{found.failure(), std::nullopt};
    }
    if (*found == Host::tmux) {
        co_return co_await replyInTmux(std::move(text), std::move(earlier), afterStop, *agent.externalProcess,
                                       std::move(cancel));
    }
    const Result<Host> typed = co_await performAt(*found, typing, std::move(agent), std::move(cancel));
    co_return Replied{typed, std::nullopt};
}

QCoro::Task<Status> press(QString key, HerdrAgent agent, platform::CancelToken cancel)
{
    QStringList names;
    if (const auto cached = state().keyNames.constFind(key); cached != state().keyNames.constEnd()) {
        // Once a name has worked it is the only one tried for that key, for whichever agent the
        // next call names.
        names = {*cached};
    } else {
        names = ghosttyKeyNames().value(key, {key});
    }
    std::optional<Failure> last;
    for (const QString& ghosttyName : std::as_const(names)) {
        const Action pressing = Action::key(ghosttyName);
        // Each spelling is a complete perform(), with its own host lookup. Any failure leads to
        // the next spelling, and the last failure is the one reported.
        const Result<Host> attempt = co_await perform(pressing, agent, cancel);
        if (attempt) {
            state().keyNames.insert(key, ghosttyName);
            co_return Done{};
        }
        last = attempt.failure();
    }
    // The list holds at least one name, as the fallback is the key itself, so a failure has been
    // stored by now.
    co_return *last;
}

QString stopScript(const QString& key)
{
    return key == QLatin1String("ctrl+c")
        ? QStringLiteral("tell application \"System Events\" to keystroke \"c\" using control down")
        : QStringLiteral("tell application \"System Events\" to key code 53");
}

// Ghostty and tmux take the key directly. Terminal accepts none from other apps, so its tab is
// brought to the front and System Events presses the key there.
QCoro::Task<Status> stop(HerdrAgent agent, QString key, platform::CancelToken cancel)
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
            // Goes to perform() and not press(), because press() can't carry modifiers.
            const Action interrupting = Action::keyWith(QStringLiteral("c"), QStringLiteral("control"));
            const Result<Host> pressed = co_await perform(interrupting, agent, cancel);
            if (!pressed) {
                co_return pressed.failure();
            }
            co_return Done();
        }
        co_return co_await press(QStringLiteral("escape"), agent, cancel);
    }
    const Action focusing = Action::focus();
    const Result<Host> focused = co_await perform(focusing, agent, cancel);
    if (!focused) {
        // System Events types into whichever application is in front, so the key must not be
        // pressed when the tab couldn't be brought there.
        co_return focused.failure();
    }
    // The two -e texts form one script of two lines. The delay gives Terminal time to come to the
    // front before the key is pressed.
    QStringList arguments{QStringLiteral("-e"), QStringLiteral("delay 0.2"), QStringLiteral("-e"), stopScript(key)};
    const auto [status, output] = co_await osascript(std::move(arguments));
    if (status == 0) {
        co_return Done{};
    }
    // The wording is compared in lower case because its capitals may vary. Other errors, a failed
    // start among them, are passed on as they were printed.
    const QString lower = output.toLower();
    if (output.contains(QLatin1String("1002")) || output.contains(QLatin1String("1719"))
        || lower.contains(QLatin1String("assistive")) || lower.contains(QLatin1String("not allowed"))) {
        co_return failure(QStringLiteral("To stop agents in Terminal, allow Skelbrune in System Settings \u203A Privacy & "
                                         "Security \u203A Accessibility."));
    }
    co_return failure(output.trimmed());
}

// Passes false for typing, as focus does, because it only asks about the pane. The reason for a
// failed lookup is dropped, and the caller just gets nothing.
QCoro::Task<std::optional<QList<int>>> tmuxClients(ExternalProcess process, platform::CancelToken cancel)
{
    const Result<TmuxDelivery> pane = co_await TmuxDelivery::find(std::move(process), false, processTable(), std::move(cancel));
    if (!pane) {
        co_return std::nullopt;
    }
    co_return co_await pane->clients();
}

} // namespace ExternalTerminalInput
