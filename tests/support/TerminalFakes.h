/*
 * Lets tests drive the terminal input code without a real ps, osascript or agent. Environment
 * variables tell the fakes where their scenario and log files are; a test writes rules into the
 * scenarios, runs the code, then reads the logs to see which calls were made. The process table
 * comes from the fixture, so agent() finds its row through the same discovery code that reads any
 * such table.
 */
#pragma once

#include "local_agents/ExternalAgents.h"
#include "local_agents/ExternalTerminalInput.h"
#include "local_agents/NativeProcesses.h"

#include "support/OwnTerminal.h"
#include "support/ProcFixture.h"
#include "support/ScopedEnvironment.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// fake-ps and fake-osascript installed as the terminal tools, with their scenarios and call logs, and
// a fixture process tree for the agent's liveness, its terminal one of the test's own that reads keys.
class TerminalFakes {
public:
    static constexpr int agentPid = 700;
    static constexpr int shellPid = 701;

    TerminalFakes()
    {
        env.set("SKELBRUNE_FAKE_PS", psScenario);
        env.set("SKELBRUNE_FAKE_PS_LOG", psLog);
        env.set("SKELBRUNE_FAKE_OSASCRIPT", osaScenario);
        env.set("SKELBRUNE_FAKE_OSASCRIPT_LOG", osaLog);
        // The terminal number is 136 * 256 + 4 = 34820; its low part, 4, is the number that
        // `terminal` below is opened with. The parent is shellPid, where the chain built by
        // parents() begins.
        proc.add(agentPid, "claude", ::getuid(), 'S', (136u << 8) | 4u, 900, {}, shellPid, 4194560,
                 ProcFixture::Terminal::held);
        ExternalTerminalInput::install({TestEnvironment::fake("fake-osascript"), TestEnvironment::fake("fake-ps"), &table});
    }
    // Runs before the members are destroyed, so the installed tools no longer point to `table`
    // when it goes.
    ~TerminalFakes() { ExternalTerminalInput::install({}); }
    TerminalFakes(const TerminalFakes&) = delete;
    TerminalFakes& operator=(const TerminalFakes&) = delete;

    // The agent's parents, nearest first, as "ps -o ppid=,comm= -p" answers for each.
    void parents(const QStringList& commands)
    {
        QJsonArray rules;
        int id = shellPid;
        for (int i = 0; i < commands.size(); ++i) {
            const int next = 800 + i;
            // Argument 3, counted from 0, is the process id after "-p". For {"zsh", "tmux"},
            // asking about 701 answers "800 zsh" and asking about 800 answers "801 tmux"; 801 has
            // no rule, which ends the chain.
            rules.append(QJsonObject{{"argument", 3}, {"equals", QString::number(id)},
                                     {"output", "  " + QString::number(next) + " " + commands.at(i) + "\n"}, {"exit", 0}});
            id = next;
        }
        write(psScenario, rules);
    }
    // osascript's answers: rules on one argument, then a default.
    void replies(const QJsonArray& rules) { write(osaScenario, rules); }
    void reply(const QString& output, int exit = 0) { replies({QJsonObject{{"output", output}, {"exit", exit}}}); }

    [[nodiscard]] static QList<QStringList> calls(const QString& log)
    {
        QFile file(log);
        QList<QStringList> result;
        // A log that cannot be opened reads as no calls.
        if (!file.open(QIODevice::ReadOnly)) {
            return result;
        }
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (!line.isEmpty()) {
                QStringList arguments;
                // Each line of the log is one call, a JSON array of its arguments.
                for (const QJsonValue& value : QJsonDocument::fromJson(line).array()) {
                    arguments << value.toString();
                }
                result << arguments;
            }
        }
        return result;
    }
    [[nodiscard]] QList<QStringList> scripts() const { return calls(osaLog); }
    [[nodiscard]] QList<QStringList> psRuns() const { return calls(psLog); }

    // An outside agent row of the fixture process, as discovery would list it.
    [[nodiscard]] HerdrAgent agent(const QString& title = "Fix login", const QString& context = "/work/api") const
    {
        const auto rows = ExternalAgents::processes(NativeProcesses::table(table).value_or(QString()), std::nullopt);
        HerdrAgent row;
        for (const ExternalProcess& process : rows) {
            if (process.pid == agentPid) {
                // Only the fixture's process fills this, and the pane ID below reads it, so call
                // agent() before agentExits().
                row.externalProcess = process;
            }
        }
        // The start time beside the process id tells this process from a later one with the same
        // id.
        row.paneID = QString::number(agentPid) + ":" + row.externalProcess->started;
        row.session = "external";
        row.title = title;
        row.provider = "claude";
        row.state = "idle";
        row.context = context;
        return row;
    }
    // Only the stat file goes; the rest of the fixture's entry stays.
    void agentExits() { QFile::remove(TestEnvironment::path("proc/" + QString::number(agentPid) + "/stat")); }

    // Declared before `table` and `terminal`, which are both initialized from it.
    ProcFixture proc;
    platform::ProcessTable table = proc.table();
    OwnTerminal terminal{proc.devices(), 4};

private:
    static void write(const QString& path, const QJsonArray& rules)
    {
        TestEnvironment::writeFile(path, QJsonDocument(QJsonObject{{"rules", rules}}).toJson());
    }

    ScopedEnvironment env;
    QString psScenario = TestEnvironment::path("fake-ps.json");
    QString psLog = TestEnvironment::path("fake-ps.log");
    QString osaScenario = TestEnvironment::path("fake-osascript.json");
    QString osaLog = TestEnvironment::path("fake-osascript.log");
};
