// fake-ssh: stands in for "/usr/bin/ssh" and, called by a name ending in "scp", for "/usr/bin/scp".
// The code under test is given its path in place of the real programs' (they are never replaced).
//
// Configuration, by variables:
//   FAKE_SSH_LOG       optional log: every invocation appends one JSON line
//                      {"program":"<name it was called by>","arguments":[...]} before it acts.
//   FAKE_SSH_SCENARIO  optional JSON file {"stdout": text, "stderr": text, "exit": n}: printed and
//                      returned in place of acting (an unreachable machine, a scripted reply).
//   FAKE_SSH_ROOT      scp: the folder that stands for the remote machine's "/" (default: a refusal).
//   FAKE_SSH_SHELL     ssh: the remote user's login shell, which reads the remote command (default /bin/sh;
//                      fish or dash to show that the command does not depend on it).
//
// Without a scenario, as ssh: the options before "--" are skipped, the argument after it is the
// destination, and the remaining arguments joined by single spaces (as ssh sends them) are run by
// "<login shell> -c" the way sshd does; its status is returned. As scp: the file after "--"
// is copied to FAKE_SSH_ROOT followed by the path after the first ":" of the last argument.
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QString>
#include <QStringList>

#include <cstdio>

#include <unistd.h>

namespace {

void appendLog(const QString& program, const QStringList& arguments)
{
    const QString logPath = qEnvironmentVariable("FAKE_SSH_LOG");
    if (logPath.isEmpty()) {
        return;
    }
    const QJsonObject line{{QStringLiteral("program"), program},
                           {QStringLiteral("arguments"), QJsonArray::fromStringList(arguments)}};
    QLockFile lock(logPath + QStringLiteral(".lock"));
    lock.lock();
    QFile file(logPath);
    if (file.open(QIODevice::Append)) {
        file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
    }
}

int answerScripted(const QJsonObject& scenario)
{
    const QByteArray out = scenario.value(QStringLiteral("stdout")).toString().toUtf8();
    const QByteArray err = scenario.value(QStringLiteral("stderr")).toString().toUtf8();
    std::fwrite(out.constData(), 1, static_cast<size_t>(out.size()), stdout);
    std::fwrite(err.constData(), 1, static_cast<size_t>(err.size()), stderr);
    return scenario.value(QStringLiteral("exit")).toInt(0);
}

int fail(const char* message)
{
    std::fprintf(stderr, "fake-ssh: %s\n", message);
    return 255;
}

int actAsSsh(const QStringList& arguments)
{
    const qsizetype separator = arguments.indexOf(QStringLiteral("--"));
    if (separator < 0 || separator + 2 >= arguments.size()) {
        return fail("expected options, --, a destination and a remote command");
    }
    const QByteArray command = arguments.mid(separator + 2).join(QLatin1Char(' ')).toUtf8();
    const QByteArray shell = qEnvironmentVariableIsEmpty("FAKE_SSH_SHELL") ? QByteArray("/bin/sh")
                                                                           : qgetenv("FAKE_SSH_SHELL");
    std::fflush(stdout);
    ::execl(shell.constData(), shell.constData(), "-c", command.constData(), static_cast<char*>(nullptr));
    return fail("could not run the login shell");
}

int actAsScp(const QStringList& arguments)
{
    const QString root = qEnvironmentVariable("FAKE_SSH_ROOT");
    const qsizetype separator = arguments.indexOf(QStringLiteral("--"));
    if (root.isEmpty() || separator < 0 || separator + 3 != arguments.size()) {
        return fail("expected options, --, a local file and host:path");
    }
    const QString remote = arguments.last();
    const qsizetype colon = remote.indexOf(QLatin1Char(':'), remote.startsWith(QLatin1Char('[')) ? remote.indexOf(']') : 0);
    if (colon < 0) {
        return fail("the destination has no host:path form");
    }
    const QString target = root + remote.mid(colon + 1);
    QDir().mkpath(QFileInfo(target).path());
    QFile::remove(target);
    return QFile::copy(arguments.at(separator + 1), target) ? 0 : fail("copy failed");
}

} // namespace

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    const QString program = QFileInfo(QString::fromLocal8Bit(argv[0])).fileName();
    appendLog(program, arguments);

    const QString scenarioPath = qEnvironmentVariable("FAKE_SSH_SCENARIO");
    if (!scenarioPath.isEmpty()) {
        QFile file(scenarioPath);
        if (!file.open(QIODevice::ReadOnly)) {
            return fail("unreadable scenario");
        }
        return answerScripted(QJsonDocument::fromJson(file.readAll()).object());
    }
    return program.endsWith(QLatin1String("scp")) ? actAsScp(arguments) : actAsSsh(arguments);
}
