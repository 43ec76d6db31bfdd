/*
 * Sets up a folder in the test's home for the fake ssh program and reads back what that program
 * logged. The constructor makes the folders and passes the paths of the log and the remote root as
 * environment variables. A test then runs code against system() and asks calls() or arguments(),
 * which read the log file anew each time.
 */
#include "support/FakeSsh.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include <unistd.h>

FakeSsh::FakeSsh()
    : m_log(TestEnvironment::path(QStringLiteral("fake-ssh/calls.jsonl"))),
      m_remoteRoot(TestEnvironment::path(QStringLiteral("fake-ssh/remote")))
{
    const QString folder = TestEnvironment::path(QStringLiteral("fake-ssh"));
    QDir().mkpath(folder + QStringLiteral("/control"));
    QDir().mkpath(m_remoteRoot);
    // The link needs its folder to exist; the first mkpath() made it as the parent of control.
    QFile::link(TestEnvironment::fake(QStringLiteral("fake-ssh")), folder + QStringLiteral("/scp"));
    m_system.ssh = TestEnvironment::fake(QStringLiteral("fake-ssh"));
    m_system.scp = folder + QStringLiteral("/scp");
    m_system.controlRoot = folder + QStringLiteral("/control");
    m_environment.set("FAKE_SSH_LOG", m_log);
    m_environment.set("FAKE_SSH_ROOT", m_remoteRoot);
    m_environment.set("FAKE_SSH_SCENARIO", std::nullopt);
}

void FakeSsh::setScenario(const QJsonObject& scenario)
{
    // The file is written before the variable names it, so the fake is not pointed at a scenario
    // still to come.
    const QString path = TestEnvironment::writeFile(TestEnvironment::path(QStringLiteral("fake-ssh/scenario.json")),
                                                    QJsonDocument(scenario).toJson(QJsonDocument::Compact));
    m_environment.set("FAKE_SSH_SCENARIO", path);
}

QList<QJsonObject> FakeSsh::calls() const
{
    QFile file(m_log);
    QList<QJsonObject> entries;
    if (!file.open(QIODevice::ReadOnly)) {
        return entries;
    }
    // A line feed at the end of the log leaves an empty last piece, which parses to no object and
    // is skipped.
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QJsonDocument document = QJsonDocument::fromJson(line);
        if (document.isObject()) {
            entries.append(document.object());
        }
    }
    return entries;
}

QList<QStringList> FakeSsh::arguments() const
{
    QList<QStringList> all;
    for (const QJsonObject& call : calls()) {
        // An entry without arguments gives an empty list, so positions here match those in
        // calls().
        all.append(call.value(QStringLiteral("arguments")).toVariant().toStringList());
    }
    return all;
}

void FakeSsh::remember(const HerdrMachine& machine, const QString& executable) const
{
    const QJsonObject metadata{{QStringLiteral("os"), QStringLiteral("linux")}, {QStringLiteral("executable"), executable}};
    const QJsonObject cache{{QStringLiteral("version"), 1},
                            {QStringLiteral("target"), machine.target},
                            {QStringLiteral("session"), machine.session},
                            {QStringLiteral("metadata"), metadata}};
    TestEnvironment::writeFile(qEnvironmentVariable("XDG_STATE_HOME") + QStringLiteral("/herdr/client/ssh-metadata/")
                                   + machine.id + QStringLiteral(".json"),
                               QJsonDocument(cache).toJson(QJsonDocument::Compact));
    const QString shared = m_system.controlRoot + QStringLiteral("/hssh-") + QString::number(::geteuid());
    QDir().mkpath(shared);
    // mkpath() leaves the mode to the umask; this sets exactly 0700, the owner alone.
    QFile::setPermissions(shared, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}
