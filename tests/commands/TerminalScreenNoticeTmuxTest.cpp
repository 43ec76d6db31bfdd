#include "commands/TerminalScreenNotice.h"

#include "hub/CommandLineTools.h"
#include "local_agents/ExternalAgents.h"
#include "support/AwaitTask.h"
#include "support/TestEnvironment.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

// The notice on its own terminal calls, for an agent in a real tmux pane.
namespace {

// A tmux server of this test alone, on its own socket, killed at the end.
class TmuxServer {
public:
    explicit TmuxServer(QString program) : m_program(std::move(program)) {}
    ~TmuxServer() { run({"kill-server"}); }
    TmuxServer(const TmuxServer&) = delete;
    TmuxServer& operator=(const TmuxServer&) = delete;

    QString run(const QStringList& arguments) const
    {
        QProcess tmux;
        tmux.start(m_program, QStringList{"-S", socket, "-f", "/dev/null"} + arguments);
        tmux.waitForFinished(60'000);
        return QString::fromUtf8(tmux.readAllStandardOutput());
    }

    QString socket = TestEnvironment::path("tmux.sock");

private:
    QString m_program;
};

// The process whose parent is `parent` and whose executable is `program`; 0 when there is none.
int childOf(int parent, const QString& program)
{
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool ok = false;
        const int pid = entry.toInt(&ok);
        if (!ok || QFile::symLinkTarget("/proc/" + entry + "/exe") != program) {
            continue;
        }
        QFile stat("/proc/" + entry + "/stat");
        if (stat.open(QIODevice::ReadOnly)) {
            const QByteArray text = stat.readAll();
            const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 1 && fields.at(1).toInt() == parent) {
                return pid;
            }
        }
    }
    return 0;
}

} // namespace

TEST(TerminalScreenNoticeTmux, NamesThePaneAndItsKeysReachIt)
{
    const auto program = CommandLineTools::find("tmux");
    if (!program) {
        GTEST_SKIP() << "tmux is not installed; scripts/setup installs it";
    }
    ExternalTerminalInput::install({});
    const QString claude = TestEnvironment::path("agents/claude");
    QDir().mkpath(TestEnvironment::path("agents"));
    // cat under an agent's name: a line it receives is printed once more.
    QFile::copy("/bin/cat", claude);
    QFile::setPermissions(claude, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    TmuxServer tmux(*program);
    tmux.run({"new-session", "-d", "-x", "120", "-y", "20", "/bin/sh"});
    const QString pane = tmux.run({"list-panes", "-a", "-F", "#{pane_id} #{pane_pid}"}).trimmed();
    const QString paneID = pane.section(' ', 0, 0);
    const int shell = pane.section(' ', 1, 1).toInt();
    tmux.run({"send-keys", "-t", paneID, "-l", "--", claude});
    tmux.run({"send-keys", "-t", paneID, "Enter"});
    int agentPid = 0;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (agentPid = childOf(shell, claude)) != 0; }, 60'000));

    ExternalAgents::ScanOptions options;
    options.printCounts = false;
    const auto rows = AwaitTask::result(ExternalAgents::scan(options));
    ASSERT_TRUE(rows && rows->ok());
    const auto row = std::find_if(rows->value().begin(), rows->value().end(),
                                  [&](const HerdrAgent& agent) { return agent.externalProcess->pid == agentPid; });
    ASSERT_NE(row, rows->value().end());

    TerminalScreenNotice notice(QStringLiteral("review"), *row, [] {});
    QSignalSpy settled(&notice, &TerminalScreenNotice::settled);
    ASSERT_TRUE(notice.host() || settled.wait(60'000));
    EXPECT_EQ(notice.host(), TerminalScreenNotice::Host::tmux);
    EXPECT_TRUE(notice.headline().endsWith(" opened in its tmux pane"));

    // A half-typed line, then the pad's return key: the agent receives it.
    tmux.run({"send-keys", "-t", paneID, "-l", "--", "picked option"});
    settled.clear();
    notice.keyButtons()[6]->click();
    ASSERT_TRUE(settled.wait(60'000));
    EXPECT_EQ(notice.error(), std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tmux.run({"capture-pane", "-p", "-t", paneID}).count("picked option\n") == 2; },
                                60'000))
        << tmux.run({"capture-pane", "-p", "-t", paneID}).toStdString();
}
