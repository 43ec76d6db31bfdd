/*
 * Turns the process table into agent rows. A scan first tries the in-process table on a background
 * worker, which also builds the rows in the same hop; when that table is unavailable it runs `ps`
 * and goes back to the worker with the text. Both ways meet in rows(), which keeps the current
 * user's processes, asks row() about each candidate and drops those that ended meanwhile. The maps
 * by process id are built once per pass and shared by the climbs through parents. Cancellation is
 * polled between candidates and again at the end, and gives a failure rather than a partial list.
 */
#include "hub/CommandLineTools.h"
#include "local_agents/AgentTranscript.h"
#include "local_agents/ExternalAgents.h"
#include "local_agents/NativeProcesses.h"
#include "local_agents/TerminalReach.h"
#include "model/AgentProvider.h"
#include "model/HerdrAgent.h"
#include "platform/Background.h"
#include "platform/ConfigFolders.h"
#include "platform/ProcessRunner.h"
#include "platform/ReadOnlyFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ExternalAgents {

namespace {

constexpr std::chrono::seconds psTimeout{8};
// A session file is a few hundred bytes; anything past this is not read.
constexpr qint64 sessionFileLimit = 1 << 20;



// Compared as whole words with the first two words after the program name in row(); a match there
// means the process gets no row.
const QStringList& skippedSubcommands()
{
    static const QStringList words{QStringLiteral("app-server"),           QStringLiteral("mcp-server"),
                                   QStringLiteral("completion"),           QStringLiteral("generate-json-schema"),
                                   QStringLiteral("--version"),            QStringLiteral("--help")};
    return words;
}

const platform::ProcessTable& sourceOf(const ScanOptions& options)
{
    return options.source ? *options.source : platform::ProcessTable::system();
}

int currentUser(const ScanOptions& options) { return options.uid.value_or(static_cast<int>(::getuid())); }

// row() dereferences provider() without a check, so only processes that pass this test may be
// given to it.
bool isCandidate(const ExternalProcess& process) { return process.provider().has_value(); }

// Follows parent ids from `start` through `processes` until an id is unknown or seen before; stops early
// when `visit` says so.
template <typename Visit>
void climb(const QHash<int, ExternalProcess>& byID, int start, Visit visit)
{
    // Parent ids can form a loop when the table is inconsistent. With 10 under 20 and 20 under 10,
    // each is visited once and the climb ends.
    QSet<int> seen;
    int id = start;
    while (!seen.contains(id)) {
        const auto found = byID.constFind(id);
        if (found == byID.constEnd()) {
            return;
        }
        seen.insert(id);
        if (visit(*found)) {
            return;
        }
        id = found->parent;
    }
}

QString claudeFolder() { return platform::ConfigFolders::claude(); }

// Claude Code's own file about process `process`, when it really is about that process: a killed Claude
// Code leaves its file behind, and a later process may get the same id.
std::optional<ClaudeSession> claudeSession(const ExternalProcess& process, const platform::ProcessTable& source)
{
    // The file is named after the process id alone, so 4242 reads sessions/4242.json. The check
    // that it belongs to this very process is left to the overload called below, which compares
    // ids and start times.
    const auto file = platform::ReadOnlyFile::open(claudeFolder() + QStringLiteral("/sessions/") +
                                                   QString::number(process.pid) + QStringLiteral(".json"));
    if (!file) {
        return std::nullopt;
    }
    const auto bytes = file->read(0, sessionFileLimit);
    if (!bytes) {
        return std::nullopt;
    }
    return ExternalAgents::claudeSession(*bytes, process, source.clockStep());
}

QString capitalized(const QString& text)
{
    // Splitting at single spaces keeps empty pieces, so runs of spaces survive the join. The rest
    // of each word is lowered: "fOO bar" becomes "Foo Bar".
    QStringList words = text.split(QLatin1Char(' '));
    for (QString& word : words) {
        word = word.toLower();
        if (!word.isEmpty()) {
            word[0] = word.at(0).toUpper();
        }
    }
    return words.join(QLatin1Char(' '));
}

QString folderName(const QString& cwd, const QString& tty)
{
    // openFiles() leaves a placeholder text instead of a path when it finds no working directory;
    // that does not start with a slash, so the terminal name is shown instead. "/src/app" gives
    // "app", and "/" stays "/".
    if (!cwd.startsWith(QLatin1Char('/'))) {
        return tty;
    }
    const QString last = QFileInfo(cwd).fileName();
    return last.isEmpty() ? QStringLiteral("/") : last;
}

std::optional<QString> hostApplication(const QHash<int, ExternalProcess>& all, int parent)
{
    static const QLatin1String bundleExecutable(".app/Contents/MacOS/");
    std::optional<QString> host;
    climb(all, parent, [&](const ExternalProcess& ancestor) {
        if (!ancestor.executable.contains(bundleExecutable)) {
            return false;
        }
        // Cuts at the first ".app/", so a helper bundle inside another one reports the outer
        // application: "/A.app/Contents/Helpers/B.app/Contents/MacOS/B" gives "/A.app". The climb
        // stops at the nearest ancestor that matches.
        host = ancestor.executable.left(ancestor.executable.indexOf(QLatin1String(".app/"))) + QStringLiteral(".app");
        return true;
    });
    return host;
}

// Both fields are set together or both stay empty. The kind is "path" for an open file and "id"
// for a conversation id from a session file.
struct Reference {
    std::optional<QString> reference;
    std::optional<QString> kind;
};

// The one conversation file the agent writes, when exactly one of its open files resolves.
Reference openReference(const QStringList& transcripts, const QString& provider)
{
    // A set, because one file may be open under several descriptors and still counts once. Two
    // different files leave the conversation undecided, so no reference is returned.
    QSet<QString> accepted;
    for (const QString& path : transcripts) {
        if (AgentTranscript::resolve(path, QStringLiteral("path"), provider)) {
            accepted.insert(path);
        }
    }
    if (accepted.size() != 1) {
        return {};
    }
    return {*accepted.constBegin(), QStringLiteral("path")};
}

// The row of candidate `process`, or nothing when it is not an agent.
std::optional<HerdrAgent> row(const ExternalProcess& candidate, const QHash<int, ExternalProcess>& mine,
                              const QHash<int, ExternalProcess>& all, const platform::ProcessTable& source)
{
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    // Arguments are joined and split again at whitespace, so one argument with spaces counts as
    // several words in the tests below.
    const QStringList words =
        NativeProcesses::argumentList(candidate.pid, source).join(QLatin1Char(' ')).split(whitespace, Qt::SkipEmptyParts);
    if (words.isEmpty()) {
        return std::nullopt;
    }
    // Looks at words 1 and 2 only, so a skipped word may follow one option, but the same word
    // later in a prompt does not hide the agent.
    for (qsizetype i = 1; i <= 2 && i < words.size(); ++i) {
        if (skippedSubcommands().contains(words.at(i))) {
            return std::nullopt;
        }
    }
    if (candidate.tty == QLatin1String("??") && (words.size() < 2 || words.at(1) != QLatin1String("exec"))) {
        return std::nullopt;
    }
    const QString provider = *candidate.provider();

    bool nested = false;
    // An agent below another of the same provider gets no row of its own; an ancestor of a
    // different provider does not count. The climb runs through this user's processes, so it ends
    // at the first ancestor owned by someone else.
    climb(mine, candidate.parent, [&](const ExternalProcess& ancestor) {
        nested = ancestor.provider() == provider;
        return nested;
    });
    if (nested) {
        return std::nullopt;
    }
    bool herdrOwned = false;
    climb(mine, candidate.parent, [&](const ExternalProcess& ancestor) {
        herdrOwned = ancestor.name() == QLatin1String("herdr");
        return herdrOwned;
    });
    ExternalProcess process = candidate;
    // This climb uses the processes of all users, because an ancestor owned by root between the
    // shell and the application would end a climb through `mine`.
    process.hostApp = herdrOwned ? std::nullopt : hostApplication(all, candidate.parent);

    const OpenFiles files = openFiles(NativeProcesses::openFiles(candidate.pid, source));
    Reference reference = openReference(files.transcripts, provider);
    QString state = QStringLiteral("unknown");
    std::optional<QDateTime> since;
    if (providerOfProgram(provider) == AgentProvider::claude) {
        if (const auto session = claudeSession(candidate, source)) {
            // The session file replaces whatever the open files suggested. As the kind becomes
            // "id", the file time fallback further down no longer applies, even when the session
            // carries no time.
            reference = {session->sessionID, QStringLiteral("id")};
            state = session->state;
            since = session->since;
        }
    }
    // Stopped in its terminal, it reads nothing, whatever its own file last said.
    if (TerminalReach::suspended(candidate, source)) {
        state = QStringLiteral("suspended");
    }
    // The transcript's last modification stands in for the missing time, which needs a reference
    // that is a real path.
    if (!since && reference.kind == QLatin1String("path") && reference.reference) {
        const QFileInfo file(*reference.reference);
        if (file.exists()) {
            since = file.lastModified();
        }
    }

    HerdrAgent agent;
    agent.externalProcess = process;
    agent.acceptsDirectInput = false;
    agent.herdrOwned = herdrOwned;
    // The start text is part of the id, so a later process that gets the same process id is a
    // different agent.
    agent.paneID = QString::number(candidate.pid) + QLatin1Char(':') + candidate.started;
    agent.session = QStringLiteral("external");
    agent.transcriptReference = reference.reference;
    agent.transcriptKind = reference.kind;
    // Without a conversation title, provider "claude" in "/src/app" is titled "Claude · app".
    agent.title = linkedTitle(reference.reference, reference.kind, provider)
                      .value_or(capitalized(provider) + QStringLiteral(" · ") + folderName(files.cwd, candidate.tty));
    agent.provider = provider;
    agent.state = state;
    agent.context = files.cwd;
    agent.since = since;
    return agent;
}

// A zombie still has an entry in the process table but counts as ended.
bool stillRunning(const platform::ProcessTable& source, int pid)
{
    const auto info = source.info(pid);
    return info && !info->zombie;
}

bool printsCounts(const ScanOptions& options)
{
    if (options.printCounts) {
        return *options.printCounts;
    }
    return QCoreApplication::instance() &&
           QCoreApplication::arguments().contains(QStringLiteral("--check-discovery-live"));
}

Failure cancelledPass() { return cancelledFailure(QStringLiteral("The discovery pass was cancelled.")); }

} // namespace

// When a process id occurs twice, the first entry wins.
QHash<int, ExternalProcess> table(const QList<ExternalProcess>& processes)
{
    QHash<int, ExternalProcess> byID;
    byID.reserve(processes.size());
    for (const ExternalProcess& process : processes) {
        if (!byID.contains(process.pid)) {
            byID.insert(process.pid, process);
        }
    }
    return byID;
}

QString countsLine(const QList<ExternalProcess>& mine)
{
    const auto candidates = std::count_if(mine.begin(), mine.end(), isCandidate);
    return QStringLiteral("Observed %1 user processes; candidates: %2").arg(mine.size()).arg(candidates);
}

// No value means the pass was cancelled, while an empty list means no agents were found.
// `cancelled` may be an empty function, and is asked before each candidate because row() does the
// costly reads.
std::optional<QList<HerdrAgent>> rows(const QList<ExternalProcess>& everyone, const ScanOptions& options,
                                      const std::function<bool()>& cancelled)
{
    const platform::ProcessTable& source = sourceOf(options);
    const int uid = currentUser(options);
    QList<ExternalProcess> mine;
    for (const ExternalProcess& process : everyone) {
        // A process whose owner could not be read has no uid, which never equals a number, so it
        // is left out here but stays in `allByID`.
        if (process.uid == uid) {
            mine.append(process);
        }
    }
    const QHash<int, ExternalProcess> mineByID = table(mine);
    const QHash<int, ExternalProcess> allByID = table(everyone);
    if (printsCounts(options)) {
        const QByteArray line = (countsLine(mine) + QLatin1Char('\n')).toUtf8();
        std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
        std::fflush(stdout);
    }

    QList<HerdrAgent> found;
    for (const ExternalProcess& process : std::as_const(mine)) {
        if (!isCandidate(process)) {
            continue;
        }
        if (cancelled && cancelled()) {
            return std::nullopt;
        }
        if (auto agent = row(process, mineByID, allByID, source)) {
            found.append(std::move(*agent));
        }
    }
    // Building the rows takes time, so processes that exited meanwhile are removed at the end.
    // This relies on row() setting externalProcess on every agent it returns.
    erase_if(found, [&](const HerdrAgent& agent) { return !stillRunning(source, agent.externalProcess->pid); });
    return found;
}

namespace {

std::optional<QString> inProcessTable(const ScanOptions& options)
{
    return options.table ? options.table() : NativeProcesses::table(sourceOf(options));
}

// The in-process table without its text round trip, or the given table text parsed.
std::optional<QList<ExternalProcess>> inProcessList(const ScanOptions& options)
{
    if (!options.table) {
        return NativeProcesses::processes(sourceOf(options));
    }
    const auto text = options.table();
    // Parsed without a user filter, because rows() needs the other users' processes to find the
    // host application and filters by owner itself.
    return text ? std::optional<QList<ExternalProcess>>(processes(*text, std::nullopt)) : std::nullopt;
}

// The column order must match what parseLine() expects: five single fields, lstart as five words,
// then comm, 11 pieces in all. The command comes last because it may contain spaces, and the empty
// headings after "=" suppress the header line.
QCoro::Task<Result<QString>> psTable(QString ps)
{
    // Built before the await: GCC 12 coroutine trap 1, see the async idiom in docs/architecture.md.
    QStringList arguments{QStringLiteral("-axo"), QStringLiteral("pid=,ppid=,uid=,stat=,tty=,lstart=,comm=")};
    platform::ProcessRequest request(std::move(ps), std::move(arguments), CommandLineTools::environment(false), psTimeout);
    const Result<QByteArray> output = co_await platform::runProgram(std::move(request));
    if (!output) {
        co_return output.failure();
    }
    co_return QString::fromUtf8(output.value());
}

// What the worker hands back: the rows, or that the table has to come from `ps` first.
struct WorkerPass {
    bool needsTable = false;
    // Empty with needsTable false means the pass was cancelled; empty with needsTable true means
    // no table was there to work on.
    std::optional<QList<HerdrAgent>> rows;
};

// On the worker: the rows of the in-process table, or that the table has to come from `ps` first.
WorkerPass firstPass(ScanOptions options, platform::CancelToken cancel)
{
    const auto cancelled = [&cancel] { return platform::isCancelled(cancel); };
    const auto everyone = inProcessList(options);
    return everyone ? WorkerPass{false, rows(*everyone, options, cancelled)} : WorkerPass{true, std::nullopt};
}

// On the worker: the rows of `ps`'s table text.
WorkerPass passFromTable(QString text, ScanOptions options, platform::CancelToken cancel)
{
    const auto cancelled = [&cancel] { return platform::isCancelled(cancel); };
    return WorkerPass{false, rows(processes(text, std::nullopt), options, cancelled)};
}

} // namespace

QCoro::Task<Result<QString>> processTable(ScanOptions options)
{
    const std::optional<QString> text = co_await platform::inBackground(&inProcessTable, options);
    if (text) {
        co_return *text;
    }
    co_return co_await psTable(options.ps);
}

QCoro::Task<Result<QList<HerdrAgent>>> scan(ScanOptions options, platform::CancelToken cancel)
{
    // Settled before the first hop, so the worker finds a value and does not have to consult
    // QCoreApplication.
    options.printCounts = printsCounts(options);
    // One hop to the worker for the usual case: the table is read there and the rows built at once.
    WorkerPass pass = co_await platform::inBackground(&firstPass, options, cancel);
    // Checked here so that a cancelled scan does not start `ps`; it then falls through to the
    // failure below.
    if (pass.needsTable && !platform::isCancelled(cancel)) {
        const Result<QString> text = co_await psTable(options.ps);
        if (!text) {
            co_return text.failure();
        }
        pass = co_await platform::inBackground(&passFromTable, text.value(), options, cancel);
    }
    // A cancel that arrives after the rows are complete still discards them.
    if (!pass.rows || platform::isCancelled(cancel)) {
        co_return cancelledPass();
    }
    co_return std::move(*pass.rows);
}

} // namespace ExternalAgents
