#pragma once

#include "model/HerdrMachine.h"
#include "model/SshSystem.h"
#include "support/ScopedEnvironment.h"

#include <QJsonObject>
#include <QList>
#include <QString>

// Drives the fake ssh/scp program (tests/fakes/fake-ssh.cpp) for one test: logs its calls in the test's
// home and gives the ssh side of the system that points at it, with a control root of its own.
class FakeSsh final {
public:
    FakeSsh();

    // ssh: the fake; scp: a link to it named "scp"; controlRoot: an empty folder in the test's home.
    [[nodiscard]] const SshSystem& system() const { return m_system; }
    // From now on every call prints and returns this ({"stdout", "stderr", "exit"}) instead of acting.
    void setScenario(const QJsonObject& scenario);
    // Copies made through scp land under this folder, which stands for the remote "/".
    [[nodiscard]] const QString& remoteRoot() const { return m_remoteRoot; }
    // One entry per call: {"program", "arguments"}.
    [[nodiscard]] QList<QJsonObject> calls() const;
    // The arguments of each call.
    [[nodiscard]] QList<QStringList> arguments() const;
    // What Herdr leaves on this computer once it has reached `machine`: its metadata cache, naming
    // `executable` as the herdr of a POSIX machine, and this user's private folder of shared connections.
    void remember(const HerdrMachine& machine, const QString& executable) const;

private:
    SshSystem m_system;
    QString m_log;
    QString m_remoteRoot;
    ScopedEnvironment m_environment;
};
