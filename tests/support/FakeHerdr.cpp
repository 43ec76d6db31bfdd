/*
 * Exchanges data with the fake program through two files: a JSON scenario written for it and a log
 * read back, with both paths handed over in environment variables. Queries parse the log afresh
 * each time, so their results follow what has been written so far.
 */
#include "support/FakeHerdr.h"

#include "support/TestEnvironment.h"

#include <QFile>
#include <QJsonDocument>
#include <QTest>

FakeHerdr::FakeHerdr()
    : m_scenario(TestEnvironment::path(QStringLiteral("fake-herdr/scenario.json"))),
      m_log(TestEnvironment::path(QStringLiteral("fake-herdr/calls.jsonl")))
{
    // Writes an empty scenario, so the file exists before the variables point to it.
    setScenario({});
    m_environment.set("FAKE_HERDR_SCENARIO", m_scenario);
    m_environment.set("FAKE_HERDR_LOG", m_log);
}

QString FakeHerdr::program() const { return TestEnvironment::fake(QStringLiteral("fake-herdr")); }

void FakeHerdr::setScenario(const QJsonObject& scenario) const
{
    TestEnvironment::writeFile(m_scenario, QJsonDocument(scenario).toJson(QJsonDocument::Compact));
}

QList<QJsonObject> FakeHerdr::calls() const
{
    QFile file(m_log);
    QList<QJsonObject> entries;
    if (!file.open(QIODevice::ReadOnly)) {
        return entries;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QJsonDocument document = QJsonDocument::fromJson(line);
        // Skips the empty piece after the last newline and any line not yet completely written.
        if (document.isObject()) {
            entries.append(document.object());
        }
    }
    return entries;
}

bool FakeHerdr::waitForCalls(int count) const
{
    return QTest::qWaitFor([&] { return calls().size() >= count; }, 60'000);
}

int FakeHerdr::callsOf(const QStringList& arguments) const
{
    int count = 0;
    for (const QJsonObject& call : calls()) {
        // The whole list must match in order: a call with "a", "b" does not count for "b", "a".
        count += call.value(QStringLiteral("arguments")).toVariant().toStringList() == arguments ? 1 : 0;
    }
    return count;
}
