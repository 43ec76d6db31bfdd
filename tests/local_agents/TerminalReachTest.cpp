#include "local_agents/TerminalReach.h"

#include "local_agents/ExternalAgents.h"
#include "local_agents/NativeProcesses.h"
#include "support/OwnTerminal.h"
#include "support/ProcFixture.h"

#include <QDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

constexpr int agentPid = 700;
constexpr qint64 started = 900;

// The agent's process as discovery lists it.
ExternalProcess listed(const platform::ProcessTable& table)
{
    for (const ExternalProcess& process :
         ExternalAgents::processes(NativeProcesses::table(table).value_or(QString()), std::nullopt)) {
        if (process.pid == agentPid) {
            return process;
        }
    }
    return {};
}

} // namespace

using Hold = TerminalReach::Hold;

// Who reads what is typed into the agent's terminal, from its /proc stat line: the agent only while it runs,
// is the process discovery found, and its process group is its terminal's foreground group.
TEST(TerminalReach, WhoReadsTheKeysTypedIntoTheAgentsTerminal)
{
    using Terminal = ProcFixture::Terminal;
    struct Case {
        const char* what;
        char state;
        Terminal terminal;
        qint64 startTicks;
        Hold hold;
    };
    const Case cases[] = {
        {"running in front", 'S', Terminal::held, started, Hold::agent},
        {"busy in front", 'R', Terminal::held, started, Hold::agent},
        {"stopped with Ctrl-Z", 'T', Terminal::held, started, Hold::suspended},
        {"stopped by a tracer", 't', Terminal::held, started, Hold::suspended},
        {"stopped in the background", 'T', Terminal::background, started, Hold::suspended},
        {"running in the background", 'S', Terminal::background, started, Hold::background},
        {"a group without a terminal", 'S', Terminal::notHeld, started, Hold::background},
        {"ended, not yet reaped", 'Z', Terminal::held, started, Hold::gone},
        {"another process under its id", 'S', Terminal::held, started + 500, Hold::gone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProcFixture proc;
        const OwnTerminal terminal(proc.devices());
        ASSERT_TRUE(terminal.valid());
        proc.add(agentPid, "claude", ::getuid(), 'S', terminal.device, started, {}, 1, 4194560, Terminal::held);
        const platform::ProcessTable table = proc.table();
        const ExternalProcess agent = listed(table);
        ASSERT_EQ(agent.pid, agentPid);
        proc.add(agentPid, "claude", ::getuid(), c.state, terminal.device, c.startTicks, {}, 1, 4194560, c.terminal);
        EXPECT_EQ(TerminalReach::hold(agent, table), c.hold);
    }
    ProcFixture proc;
    ExternalProcess gone;
    gone.pid = 4242;
    EXPECT_EQ(TerminalReach::hold(gone, proc.table()), Hold::gone);
}

// In front, the agent reads the keys only while its terminal neither gathers lines nor echoes them (a quitting
// agent gives it back that mode before it ends), and while no program it started in that group reads the
// terminal (a pager, an editor, under a shell or not); a launcher above it, a tool reading something else, one
// in a group of its own and one that ended are no such program.
TEST(TerminalReach, TheAgentReadsKeysOnlyWhileItsTerminalHandsThemToItAlone)
{
    constexpr int launcher = 699;
    struct Process {
        int pid;
        int parent;
        int group;
        bool readsTerminal;  // else its standard input is /dev/null
        char state = 'S';
        const char* program = "less";
        const char* arguments = "less notes.txt";
    };
    struct Case {
        const char* what;
        bool canonical;
        bool echo;
        QList<Process> others;
        Hold hold;
    };
    const Case cases[] = {
        {"reading keys", false, false, {}, Hold::agent},
        {"lines, echoed", true, true, {}, Hold::notReadingKeys},
        {"lines, not echoed", true, false, {}, Hold::notReadingKeys},
        {"keys, echoed", false, true, {}, Hold::notReadingKeys},
        {"a pager it opened", false, false, {{701, agentPid, launcher, true}}, Hold::programOpen},
        {"an editor under a shell it started", false, false,
         {{701, agentPid, launcher, false, 'S', "sh", "sh -c vim"}, {702, 701, launcher, true}}, Hold::programOpen},
        {"a tool reading something else", false, false, {{701, agentPid, launcher, false}}, Hold::agent},
        {"a tool in a group of its own", false, false, {{701, agentPid, 701, true}}, Hold::agent},
        {"a program that ended", false, false, {{701, agentPid, launcher, true, 'Z'}}, Hold::agent},
        {"a process beside it", false, false, {{701, 1, launcher, true}}, Hold::agent},
        // Between its fork and the start of its program, a tool still runs the agent's program.
        {"a copy of it that has not yet started its tool", false, false,
         {{701, agentPid, launcher, true, 'S', "claude", "claude --print"}}, Hold::agent},
        {"its own program started again on the terminal", false, false,
         {{701, agentPid, launcher, true, 'S', "claude", "claude notes.txt"}}, Hold::programOpen},
        {"a shell's copy that gave the terminal to the editor it starts", false, false,
         {{701, agentPid, launcher, false, 'S', "sh", "sh -c vim"}, {702, 701, launcher, true, 'S', "sh", "sh -c vim"}},
         Hold::programOpen},
    };
    // Programs by name, as /proc links them.
    const auto program = [](const QString& name) {
        return TestEnvironment::writeFile(TestEnvironment::path("programs/" + name), "#!/bin/sh\n");
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(TestEnvironment::path("proc")).removeRecursively();  // the fixture of the case before
        ProcFixture proc;
        const OwnTerminal terminal(proc.devices());
        ASSERT_TRUE(terminal.valid());
        terminal.set(c.canonical, c.echo);
        // Started through a launcher that leads its group, as the Codex program's npm launcher runs it.
        proc.addGrouped(launcher, "node", ::getuid(), 'S', terminal.device, started, 1, launcher, launcher);
        proc.link(launcher, "fd/0", terminal.path);
        proc.addGrouped(agentPid, "claude", ::getuid(), 'S', terminal.device, started, launcher, launcher, launcher);
        proc.link(agentPid, "fd/0", terminal.path);
        proc.link(agentPid, "exe", program("claude"));
        proc.write(agentPid, "cmdline", QByteArray("claude\0--print\0", 15));
        for (const Process& other : c.others) {
            proc.addGrouped(other.pid, other.program, ::getuid(), other.state, terminal.device, started, other.parent,
                            other.group, launcher);
            proc.link(other.pid, "fd/0", other.readsTerminal ? terminal.path : QStringLiteral("/dev/null"));
            proc.link(other.pid, "exe", program(other.program));
            proc.write(other.pid, "cmdline", QByteArray(other.arguments).replace(' ', '\0') + '\0');
        }
        const platform::ProcessTable table = proc.table();
        const ExternalProcess agent = listed(table);
        ASSERT_EQ(agent.pid, agentPid);
        EXPECT_EQ(TerminalReach::hold(agent, table), c.hold);
    }
}
