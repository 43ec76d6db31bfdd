// fake-herdr: stands in for the Herdr command-line program in tests. A real program, so the code under
// test runs it exactly as it runs Herdr.
//
// Configuration, by variables that do not start with "HERDR_" (the runner strips those):
//   FAKE_HERDR_SCENARIO  path of the scenario file (below). Without it every command line gets the default.
//   FAKE_HERDR_LOG       optional log: every invocation appends one JSON line
//                        {"arguments":[...],"environment":{...},"stdin":"<target of fd 0>","pid":n}
//                        with "grandchild": its pid when one was forked
//                        once it has printed, just before it exits or hangs (tests wait for it).
//
// Scenario: a JSON object mapping a command line, the arguments joined by one space
// ("session list --json", "--session main pane read p1 --source visible --format text"), to a response.
// The key "*" answers every command line not listed; without it the default is exit 1 with an error object.
//
// Response fields, all optional:
//   "stdout"      text printed as it is, or any other JSON value printed compact with a line feed
//   "error"       text: prints {"error":{"message":text}} and makes the default exit status 1
//   "stderr"      text printed on standard error after standard output
//   "repeat"      n: prints n bytes of "x" after the above
//   "exit"        exit status (default 0)
//   "hang"        true: after printing, sleeps until killed
//   "ignoreTerm"  true: ignores SIGTERM
//   "grandchild"  true: forks a child that keeps standard output open and sleeps until killed
//   "waitFor"     path: before printing, creates "<path>.waiting" and waits until <path> exists (a test
//                 holds the reply back while it moves its clock, then creates the file to release it);
//                 gives up after two minutes so a failed test leaves no process behind
//   "sequence"    [responses]: the n-th call of this command line gets the n-th response, the last repeats;
//                 the counts live in "<log or scenario>.counts"
//   "stdoutBase64" bytes printed as they are after "stdout" (for output that is not UTF-8)
//   "serve"       session name: the server mode. After printing (and "waitFor"), registers itself as that
//                 running session in "<log or scenario>.servers", logs, and stays until killed (at most
//                 two minutes, so a failed test leaves no process behind)
//   "control"     true: the terminal control mode. After printing and logging, reads standard input and
//                 appends every line it reads to "<log>.input" (flushed per line) until input ends, a line
//                 of the type "exitOn" arrives, or two minutes pass; then exits with "exit"
//   "closeInput"  true: closes standard input before printing (a reader that went away)
//   "exitOn"      record type that ends the control mode, e.g. "terminal.release"
//   "listServers" true: the registered servers still alive are appended to the "sessions" array of the
//                 printed "stdout" object as {"name":..., "running":true}
//
// Before any scenario is read the command line is parsed as Herdr's own parser does (refusal()): an
// unknown option, or a value that begins with "-" where an option or positional is read, is refused with
// exit status 2 and an "error:" line on standard error, logged like any call.
//
// To extend: add a field to Response, read it in readResponse() and act on it in respond().
#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QProcessEnvironment>
#include <QSet>
#include <QString>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include <sys/types.h>
#include <unistd.h>

namespace {

struct Response {
    QByteArray out;
    QByteArray err;
    qint64 repeat = 0;
    int exit = 0;
    bool hang = false;
    bool ignoreTerm = false;
    bool grandchild = false;
    QString waitFor;
    QString serve;
    bool control = false;
    bool closeInput = false;
    QString exitOn;
};

void writeAll(int fd, const QByteArray& bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t count = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        done += count;
    }
}

[[noreturn]] void sleepForever()
{
    for (;;) {
        ::pause();
    }
}

QJsonObject readJsonObject(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QJsonDocument::fromJson(file.readAll()).object();
}

void writeJsonObject(const QString& path, const QJsonObject& object)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(QJsonDocument(object).toJson(QJsonDocument::Compact));
    }
}

// The index of this call among the calls of `commandLine`, counted in a file beside the log.
int nextCallIndex(const QString& countsPath, const QString& commandLine)
{
    QLockFile lock(countsPath + QStringLiteral(".lock"));
    lock.lock();
    QJsonObject counts = readJsonObject(countsPath);
    const int index = counts.value(commandLine).toInt(0);
    counts.insert(commandLine, index + 1);
    writeJsonObject(countsPath, counts);
    return index;
}

QJsonObject pickResponse(const QJsonObject& scenario, const QString& commandLine, const QString& countsPath)
{
    QJsonValue entry = scenario.value(commandLine);
    if (entry.isUndefined()) {
        entry = scenario.value(QStringLiteral("*"));
    }
    if (entry.isUndefined()) {
        return QJsonObject{{QStringLiteral("error"), QStringLiteral("fake-herdr has no reply for: ") + commandLine}};
    }
    QJsonObject response = entry.toObject();
    const QJsonArray sequence = response.value(QStringLiteral("sequence")).toArray();
    if (!sequence.isEmpty()) {
        const int index = nextCallIndex(countsPath, commandLine);
        response = sequence.at(std::min<qsizetype>(index, sequence.size() - 1)).toObject();
    }
    return response;
}

Response readResponse(const QJsonObject& object)
{
    Response response;
    const QJsonValue out = object.value(QStringLiteral("stdout"));
    if (out.isString()) {
        response.out = out.toString().toUtf8();
    } else if (out.isObject()) {
        response.out = QJsonDocument(out.toObject()).toJson(QJsonDocument::Compact) + '\n';
    } else if (out.isArray()) {
        response.out = QJsonDocument(out.toArray()).toJson(QJsonDocument::Compact) + '\n';
    } else if (!out.isUndefined() && !out.isNull()) {
        response.out = QJsonDocument(QJsonArray{out}).toJson(QJsonDocument::Compact).mid(1).chopped(1) + '\n';
    }
    const QJsonValue error = object.value(QStringLiteral("error"));
    if (error.isString()) {
        const QJsonObject reply{{QStringLiteral("error"), QJsonObject{{QStringLiteral("message"), error.toString()}}}};
        response.out += QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n';
    }
    response.err = object.value(QStringLiteral("stderr")).toString().toUtf8();
    response.repeat = object.value(QStringLiteral("repeat")).toInteger(0);
    response.exit = object.value(QStringLiteral("exit")).toInt(error.isString() ? 1 : 0);
    response.hang = object.value(QStringLiteral("hang")).toBool();
    response.ignoreTerm = object.value(QStringLiteral("ignoreTerm")).toBool();
    response.grandchild = object.value(QStringLiteral("grandchild")).toBool();
    response.waitFor = object.value(QStringLiteral("waitFor")).toString();
    response.out += QByteArray::fromBase64(object.value(QStringLiteral("stdoutBase64")).toString().toLatin1());
    response.serve = object.value(QStringLiteral("serve")).toString();
    response.control = object.value(QStringLiteral("control")).toBool();
    response.exitOn = object.value(QStringLiteral("exitOn")).toString();
    response.closeInput = object.value(QStringLiteral("closeInput")).toBool();
    return response;
}

void appendLog(const QString& logPath, const QStringList& arguments, pid_t grandchild)
{
    if (logPath.isEmpty()) {
        return;
    }
    QJsonObject environment;
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    for (const QString& name : system.keys()) {
        environment.insert(name, system.value(name));
    }
    QJsonObject line{
        {QStringLiteral("arguments"), QJsonArray::fromStringList(arguments)},
        {QStringLiteral("environment"), environment},
        {QStringLiteral("stdin"), QFile::symLinkTarget(QStringLiteral("/proc/self/fd/0"))},
        {QStringLiteral("pid"), static_cast<qint64>(::getpid())},
    };
    if (grandchild > 0) {
        line.insert(QStringLiteral("grandchild"), static_cast<qint64>(grandchild));
    }
    QLockFile lock(logPath + QStringLiteral(".lock"));
    lock.lock();
    QFile file(logPath);
    if (file.open(QIODevice::Append)) {
        file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
    }
}

void waitForRelease(const QString& path)
{
    if (path.isEmpty()) {
        return;
    }
    QFile marker(path + QStringLiteral(".waiting"));
    if (marker.open(QIODevice::WriteOnly)) {
        marker.close();
    }
    for (int waited = 0; waited < 120'000 && !QFile::exists(path); waited += 5) {
        ::usleep(5000);
    }
}

// The servers file maps a session name to the pid that serves it.
void registerServer(const QString& serversPath, const QString& session)
{
    QLockFile lock(serversPath + QStringLiteral(".lock"));
    lock.lock();
    QJsonObject servers = readJsonObject(serversPath);
    servers.insert(session, static_cast<qint64>(::getpid()));
    writeJsonObject(serversPath, servers);
}

void addLiveServers(QJsonObject& response, const QString& serversPath)
{
    QJsonObject out = response.value(QStringLiteral("stdout")).toObject();
    QJsonArray sessions = out.value(QStringLiteral("sessions")).toArray();
    QLockFile lock(serversPath + QStringLiteral(".lock"));
    lock.lock();
    const QJsonObject servers = readJsonObject(serversPath);
    for (auto server = servers.begin(); server != servers.end(); ++server) {
        if (::kill(static_cast<pid_t>(server.value().toInteger()), 0) == 0) {
            sessions.append(QJsonObject{{QStringLiteral("name"), server.key()}, {QStringLiteral("running"), true}});
        }
    }
    out.insert(QStringLiteral("sessions"), sessions);
    response.insert(QStringLiteral("stdout"), out);
}

// Logs each line of standard input until it ends or the cue arrives.
void controlStream(const QString& inputLog, const QString& exitOn)
{
    QFile log(inputLog);
    (void)log.open(QIODevice::Append | QIODevice::Unbuffered);
    QByteArray pending;
    char chunk[4096];
    ::alarm(120);
    for (;;) {
        const ssize_t count = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return;
        }
        pending.append(chunk, count);
        qsizetype end = 0;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end + 1);
            pending.remove(0, end + 1);
            log.write(line);
            const QString type = QJsonDocument::fromJson(line).object().value(QStringLiteral("type")).toString();
            if (!exitOn.isEmpty() && type == exitOn) {
                return;
            }
        }
    }
}

[[noreturn]] void serveForAWhile()
{
    for (int waited = 0; waited < 120; ++waited) {
        ::sleep(1);
    }
    std::exit(0);
}

int respond(const Response& response, const QString& logPath, const QStringList& arguments,
            const QString& serversPath)
{
    waitForRelease(response.waitFor);
    if (response.closeInput) {
        ::close(STDIN_FILENO);
    }
    if (response.ignoreTerm) {
        std::signal(SIGTERM, SIG_IGN);
    }
    const pid_t grandchild = response.grandchild ? ::fork() : -1;
    if (grandchild == 0) {
        sleepForever();
    }
    writeAll(STDOUT_FILENO, response.out);
    writeAll(STDERR_FILENO, response.err);
    const QByteArray block(64 * 1024, 'x');
    for (qint64 left = response.repeat; left > 0; left -= block.size()) {
        writeAll(STDOUT_FILENO, left >= block.size() ? block : block.left(left));
    }
    if (!response.serve.isEmpty()) {
        registerServer(serversPath, response.serve);
    }
    appendLog(logPath, arguments, grandchild);
    if (!response.serve.isEmpty()) {
        serveForAWhile();
    }
    if (response.control) {
        controlStream(logPath + QStringLiteral(".input"), response.exitOn);
        return response.exit;
    }
    if (response.hang) {
        sleepForever();
    }
    return response.exit;
}

// Before "--", a word that begins with "-" is an option and must be one Herdr knows; an option that takes
// a value takes the next word, which may not begin with "-" unless glued ("--label=-x"). After the first
// "--" every word is a value. The refusal Herdr's parser would print, or nothing.
std::optional<QString> refusal(const QStringList& arguments)
{
    static const QSet<QString> flags{QStringLiteral("--json"), QStringLiteral("--no-focus"), QStringLiteral("--help"),
                                     QStringLiteral("--version")};
    static const QSet<QString> valued{QStringLiteral("--session"), QStringLiteral("--machine"), QStringLiteral("--source"),
                                      QStringLiteral("--format"),  QStringLiteral("--cols"),    QStringLiteral("--rows"),
                                      QStringLiteral("--label"),   QStringLiteral("--cwd"),     QStringLiteral("--kind"),
                                      QStringLiteral("--pane"),    QStringLiteral("--timeout")};
    for (qsizetype index = 0; index < arguments.size(); ++index) {
        const QString& word = arguments.at(index);
        if (word == QLatin1String("--")) {
            return std::nullopt;
        }
        if (!word.startsWith(QLatin1Char('-')) || word == QLatin1String("-") || flags.contains(word)) {
            continue;
        }
        const QString name = word.section(QLatin1Char('='), 0, 0);
        if (!valued.contains(name)) {
            return QStringLiteral("error: unexpected argument '%1' found").arg(word);
        }
        if (name != word) {
            continue;
        }
        if (index + 1 >= arguments.size() || arguments.at(index + 1).startsWith(QLatin1Char('-'))) {
            return QStringLiteral("error: a value is required for '%1' but none was supplied").arg(word);
        }
        ++index;
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    const QString commandLine = arguments.join(QLatin1Char(' '));
    const QString scenarioPath = qEnvironmentVariable("FAKE_HERDR_SCENARIO");
    const QString logPath = qEnvironmentVariable("FAKE_HERDR_LOG");
    if (const std::optional<QString> refused = refusal(arguments)) {
        std::fprintf(stderr, "%s\n", qPrintable(*refused));
        appendLog(logPath, arguments, -1);
        return 2;
    }

    QJsonObject scenario;
    if (!scenarioPath.isEmpty()) {
        QFile file(scenarioPath);
        QJsonParseError error{};
        const QJsonDocument document =
            file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll(), &error) : QJsonDocument();
        if (!document.isObject()) {
            std::fprintf(stderr, "fake-herdr: unreadable scenario %s\n", qPrintable(scenarioPath));
            return 2;
        }
        scenario = document.object();
    }
    const QString base = logPath.isEmpty() ? scenarioPath : logPath;
    const QString serversPath = base + QStringLiteral(".servers");
    QJsonObject response = pickResponse(scenario, commandLine, base + QStringLiteral(".counts"));
    if (response.value(QStringLiteral("listServers")).toBool()) {
        addLiveServers(response, serversPath);
    }
    return respond(readResponse(response), logPath, arguments, serversPath);
}
