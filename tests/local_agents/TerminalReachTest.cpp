#include "local_agents/TerminalReach.h"

#include "local_agents/ExternalAgents.h"
#include "local_agents/NativeProcesses.h"

#include "support/ProcFixture.h"

#include <gtest/gtest.h>

#include <unistd.h>

// Who reads what is typed into the agent's terminal, from its /proc stat line: the agent only while it runs,
// is the process discovery found, and its process group is its terminal's foreground group.
TEST(TerminalReach, WhoReadsTheKeysTypedIntoTheAgentsTerminal)
{
    using Hold = TerminalReach::Hold;
    using Terminal = ProcFixture::Terminal;
    constexpr int pid = 700;
    constexpr quint32 tty = (136u << 8) | 4u;
    constexpr qint64 started = 900;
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
        proc.add(pid, "claude", ::getuid(), 'S', tty, started, {}, 1, 4194560, Terminal::held);
        const platform::ProcessTable table = proc.table();
        ExternalProcess agent;
        for (const ExternalProcess& listed :
             ExternalAgents::processes(NativeProcesses::table(table).value_or(QString()), std::nullopt)) {
            if (listed.pid == pid) {
                agent = listed;
            }
        }
        ASSERT_EQ(agent.pid, pid);
        proc.add(pid, "claude", ::getuid(), c.state, tty, c.startTicks, {}, 1, 4194560, c.terminal);
        EXPECT_EQ(TerminalReach::hold(agent, table), c.hold);
    }
    ProcFixture proc;
    ExternalProcess gone;
    gone.pid = 4242;
    EXPECT_EQ(TerminalReach::hold(gone, proc.table()), Hold::gone);
}
