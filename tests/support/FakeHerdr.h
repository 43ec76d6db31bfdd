#pragma once

#include "support/ScopedEnvironment.h"

#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QString>

// Drives the fake Herdr program (tests/fakes/fake-herdr.cpp) for one test: points it at a scenario
// file and a log in the test's home while alive.
class FakeHerdr final {
public:
    FakeHerdr();

    // Path of the fake program.
    [[nodiscard]] QString program() const;
    // Replaces the scenario: command line -> response (see the fake's header for the fields).
    void setScenario(const QJsonObject& scenario) const;
    // One entry per finished or ready invocation: {"arguments", "environment", "stdin"}.
    [[nodiscard]] QList<QJsonObject> calls() const;
    // How many logged calls had exactly `arguments`.
    [[nodiscard]] int callsOf(const QStringList& arguments) const;
    // Runs the event loop until the log holds at least `count` entries (the fake logs after printing,
    // before it exits or hangs); false if that did not happen within a generous bound.
    [[nodiscard]] bool waitForCalls(int count) const;

    [[nodiscard]] const QString& scenarioPath() const { return m_scenario; }
    [[nodiscard]] const QString& logPath() const { return m_log; }

private:
    QString m_scenario;
    QString m_log;
    ScopedEnvironment m_environment;
};
