/*
 * Drives the sign-in checks and the terminal launches against fake codex, claude and terminal
 * programs linked into a folder that is the whole PATH. Environment variables choose what a fake
 * answers, and log files tell a test what was started. Refreshing starts a probe per installed
 * program and the result arrives through the event loop, so tests wait with settle, while probe
 * time-outs, the kill grace and recheck ticks pass on the manual clock. A scenario must therefore
 * be set before the refresh that starts the program.
 */
#include "hub/CommandLineTools.h"
#include "model/AgentProvider.h"
#include "platform/ApplicationSupport.h"
#include "services/ProviderSignIn.h"
#include "support/ManualClock.h"
#include "support/ScopedEnvironment.h"
#include "support/TestEnvironment.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QRegularExpression>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Upper limit in real time for child processes to start, answer or end; the waits return as soon
// as their condition holds. It is separate from the manual clock, which does not move while a test
// waits.
constexpr int kSignInWaitMs = 60000;

// Catches the pages the code opens in the browser.
class UrlCatcher final : public QObject {
    Q_OBJECT
public:
    explicit UrlCatcher(const QString& scheme, const char* method = "open") : m_scheme(scheme)
    {
        // Qt calls `method` by its name at run time, so it has to be a slot, and a wrong name
        // shows up only when a page is opened.
        QDesktopServices::setUrlHandler(scheme, this, method);
    }
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(m_scheme); }
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.append(url); }

private:
    QString m_scheme;
};

class ProviderSignInTest : public testing::Test {
protected:
    void SetUp() override
    {
        QDir().mkpath(m_bin);
        // Replaces PATH instead of extending it, so tools on the machine's own PATH stay out of
        // reach. Programs started later inherit this and the log paths below.
        qputenv("PATH", m_bin.toUtf8());
        qputenv("SKELBRUNE_FAKE_LOG", log().toUtf8());
        qputenv("SKELBRUNE_FAKE_TERMINAL_LOG", terminalLog().toUtf8());
        qputenv("SKELBRUNE_FAKE_HANG_GATE", hangGate().toUtf8());
    }

    void install(const QString& fake, const QString& name) { QFile::link(TestEnvironment::fake(fake), m_bin + "/" + name); }
    void installProviders()
    {
        install("fake-codex", "codex");
        install("fake-claude", "claude");
    }

    static QString log() { return TestEnvironment::path("starts.log"); }
    static QString terminalLog() { return TestEnvironment::path("terminal.log"); }
    // Fake programs hanging with their SIGTERM handling in place, one name a line.
    static QString hangGate() { return TestEnvironment::path("hanging.gate"); }

    static QStringList starts() { return lines(log()); }

    // A file that is not there yet reads as no lines, which is how a test sees that nothing was
    // started. Skipping empty parts drops the piece after the last line feed, so the size equals
    // the number of entries.
    static QStringList lines(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    // Runs the event loop until no probe is pending. The manual clock stands still meanwhile, so a
    // probe cannot time out in here. A failed ASSERT leaves just this function, not the test that
    // called it.
    static void settle(const ProviderSignIn& signIn)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return signIn.pendingConnections().empty(); }, kSignInWaitMs));
    }

    // The values reach a program through the environment it is started with, so they affect later
    // probes and not one already running.
    static void scenarios(const char* codex, const char* claude)
    {
        qputenv("SKELBRUNE_FAKE_CODEX", codex);
        qputenv("SKELBRUNE_FAKE_CLAUDE", claude);
    }

    // Launch scripts and their folders left behind in the test's runtime and data folders.
    static QStringList launchScripts()
    {
        QStringList left;
        for (const QString& base : {qEnvironmentVariable("XDG_RUNTIME_DIR"), platform::applicationSupportFolder()}) {
            for (const QString& name : QDir(base).entryList({"skelbrune-launch-*", "launch-*.command"},
                                                            QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot)) {
                left << base + "/" + name;
            }
        }
        return left;
    }

    // The terminal log's text once the terminal has finished `count` launches.
    static QString terminalRuns(int count)
    {
        QString text;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                QFile file(terminalLog());
                text = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
                return text.count("\nexit: ") >= count;
            },
            kSignInWaitMs));
        return text;
    }

    // A fixture member, so it exists before any ProviderSignIn in a test body and is still there
    // after that object is gone, when a remaining probe's kill is due.
    ManualClock m_clock;
    QString m_bin = TestEnvironment::path("bin");
};

using State = ConnectionState;

// Whether this process has children that are not reaped yet.
bool hasChildren()
{
    // Linux lists children per thread, under the thread that started them, so the list of one
    // thread is not enough. A list that cannot be opened counts as empty.
    const QStringList threads = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    return std::any_of(threads.begin(), threads.end(), [](const QString& thread) {
        QFile children(QStringLiteral("/proc/self/task/%1/children").arg(thread));
        return children.open(QIODevice::ReadOnly) && !children.readAll().trimmed().isEmpty();
    });
}

} // namespace

TEST_F(ProviderSignInTest, eachSignInStateComesFromTheFakePrograms)
{
    installProviders();
    const struct {
        const char* codex;
        const char* claude;
        State codexState;
        State claudeState;
    } cases[] = {
        {"chatgpt", "claude-ai", State::subscription, State::subscription},
        {"chatgpt-lower", "oauth", State::subscription, State::subscription},
        {"api-key", "api-key", State::otherAccount, State::otherAccount},
        {"chatgpt-failing", "no-method", State::disconnected, State::otherAccount},
        {"logged-out", "logged-out", State::disconnected, State::disconnected},
        {"logged-out", "prefixed", State::disconnected, State::disconnected},
    };
    // The log is not cleared between rows, so after six rows it holds 2 * 6 = 12 starts; each row
    // builds a new object, which begins at checking.
    for (const auto& c : cases) {
        scenarios(c.codex, c.claude);
        ProviderSignIn signIn;
        EXPECT_EQ(signIn.connections().at(AgentProvider::codex), State::checking);
        signIn.refreshConnections();
        EXPECT_EQ(signIn.pendingConnections().size(), 2u);
        settle(signIn);
        EXPECT_EQ(signIn.connections().at(AgentProvider::codex), c.codexState) << c.codex;
        EXPECT_EQ(signIn.connections().at(AgentProvider::claude), c.claudeState) << c.claude;
    }
    EXPECT_EQ(starts().size(), 2 * static_cast<qsizetype>(std::size(cases)));
    EXPECT_TRUE(starts().contains("codex login status"));
    EXPECT_TRUE(starts().contains("claude auth status"));
}

TEST_F(ProviderSignInTest, aMissingProgramStartsNothing)
{
    // find also looks in fixed folders that the replaced PATH does not hide.
    if (CommandLineTools::find("codex") || CommandLineTools::find("claude")) {
        GTEST_SKIP() << "a real codex or claude is installed in a fixed tool folder";
    }
    ProviderSignIn signIn;
    QSignalSpy changes(&signIn, &ProviderSignIn::connectionsChanged);
    signIn.refreshConnections();
    EXPECT_EQ(signIn.connections(), (ProviderSignIn::Connections{{AgentProvider::codex, State::missing},
                                                                 {AgentProvider::claude, State::missing}}));
    EXPECT_TRUE(signIn.pendingConnections().empty());
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(starts().isEmpty());
    EXPECT_EQ(m_clock.pendingCount(), 0u);
}

TEST_F(ProviderSignInTest, hungProbesEndAsDisconnectedAndNeverBlockLaterChecks)
{
    installProviders();
    scenarios("chatgpt", "claude-ai");
    // The first round gives both providers a known state, so the hanging round can show that the
    // old answer stays until a new one is there.
    ProviderSignIn signIn;
    signIn.refreshConnections();
    settle(signIn);

    scenarios("hang", "hang-ignore-term");
    signIn.refreshConnections();
    signIn.refreshConnections(); // ignored while the first is pending
    // Both hang with their answer to SIGTERM in place before the time-out can ask.
    ASSERT_TRUE(QTest::qWaitFor([&] { return lines(hangGate()).size() == 2; }, kSignInWaitMs));
    // Two starts from the first round and two from the second; an accepted extra refresh would
    // have made it 6.
    EXPECT_EQ(starts().size(), 4);
    EXPECT_EQ(signIn.connections().at(AgentProvider::codex), State::subscription); // stays visible meanwhile

    m_clock.advance(ProviderSignIn::probeTimeout - platform::Millis(1));
    EXPECT_EQ(signIn.pendingConnections().size(), 2u);
    m_clock.advance(platform::Millis(1)); // terminate request: codex ends, claude ignores it
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !signIn.pendingConnections().contains(AgentProvider::codex); }, kSignInWaitMs));
    EXPECT_EQ(signIn.connections().at(AgentProvider::codex), State::disconnected);
    // The clock has not moved past the terminate request, so the kill is not due and claude has to
    // be still pending.
    EXPECT_TRUE(signIn.pendingConnections().contains(AgentProvider::claude));

    m_clock.advance(ProviderSignIn::probeKillGrace);
    EXPECT_TRUE(signIn.pendingConnections().empty());
    EXPECT_EQ(signIn.connections().at(AgentProvider::claude), State::disconnected);

    scenarios("chatgpt", "claude-ai");
    signIn.refreshConnections();
    settle(signIn);
    // 4 + 2: the killed probe left no pending entry that would make this refresh skip claude.
    EXPECT_EQ(starts().size(), 6);
    EXPECT_EQ(signIn.connections().at(AgentProvider::claude), State::subscription);
}

// Ending the sign-in checks (the app quitting) never waits for a probe: each is asked to end, and one
// that ignores the request is killed after the grace, without blocking the thread meanwhile.
TEST_F(ProviderSignInTest, probesStillRunningEndWithTheirOwner)
{
    installProviders();
    scenarios("hang", "hang-ignore-term");
    {
        // The inner scope destroys the owner while both probes hang. Waiting for the gate first
        // matters: a SIGTERM sent before the fake has its handling in place would end the one
        // meant to ignore it.
        ProviderSignIn signIn;
        signIn.refreshConnections();
        ASSERT_TRUE(QTest::qWaitFor([&] { return lines(hangGate()).size() == 2; }, kSignInWaitMs));
    }
    EXPECT_TRUE(hasChildren()) << "the one that ignores the request still runs";
    // The kill is due on the clock although its owner no longer exists; the wait after it gives
    // the event loop the chance to reap the process.
    m_clock.advance(ProviderSignIn::probeKillGrace);
    EXPECT_TRUE(QTest::qWaitFor([] { return !hasChildren(); }, kSignInWaitMs)) << "both ended and reaped";
}

TEST_F(ProviderSignInTest, connectWithoutTheProgramOpensTheGettingStartedPage)
{
    if (CommandLineTools::find("codex")) {
        GTEST_SKIP() << "a real codex is installed in a fixed tool folder";
    }
    UrlCatcher browser("https");
    ProviderSignIn signIn;
    QSignalSpy status(&signIn, &ProviderSignIn::statusMessageChanged);
    signIn.connect(AgentProvider::codex);
    ASSERT_EQ(browser.opened.size(), 1);
    EXPECT_EQ(browser.opened.first().path(), "/codex/quickstart");
    ASSERT_EQ(status.count(), 1);
    EXPECT_EQ(status.first().first().toString(), "Install Codex, then refresh connections.");
    EXPECT_FALSE(signIn.isRechecking());
    EXPECT_EQ(signIn.connections().at(AgentProvider::codex), State::checking);
    EXPECT_TRUE(launchScripts().isEmpty());
}

TEST_F(ProviderSignInTest, connectWithoutABrowserSaysSoAfterWhatToDo)
{
    if (CommandLineTools::find("codex")) {
        GTEST_SKIP() << "a real codex is installed in a fixed tool folder";
    }
    // A handler that names a method it lacks: the page is not opened, as on a desktop without a browser.
    UrlCatcher browser("https", "missing");
    ProviderSignIn signIn;
    QSignalSpy status(&signIn, &ProviderSignIn::statusMessageChanged);
    signIn.connect(AgentProvider::codex);
    EXPECT_TRUE(browser.opened.isEmpty());
    ASSERT_EQ(status.count(), 1);
    EXPECT_EQ(status.first().first().toString(),
              "Install Codex, then refresh connections. No web browser could be opened.");
    EXPECT_FALSE(signIn.isRechecking());
}

TEST_F(ProviderSignInTest, connectRunsTheSignInInATerminalAndRechecksOnTheConnectionsPage)
{
    if (CommandLineTools::find("codex")) {
        GTEST_SKIP() << "a real codex is installed in a fixed tool folder";
    }
    install("fake-claude", "claude");
    install("fake-terminal", "x-terminal-emulator");
    scenarios("", "logged-out");
    // Captured by reference, so setting it later changes what the next tick sees.
    bool onConnectionsPage = false;
    ProviderSignIn signIn;
    signIn.setConnectionsPageShown([&] { return onConnectionsPage; });
    QSignalSpy status(&signIn, &ProviderSignIn::statusMessageChanged);

    signIn.connect(AgentProvider::claude);
    ASSERT_EQ(status.count(), 1);
    EXPECT_EQ(status.first().first().toString(),
              "Finish signing in in your browser. The connection updates automatically.");

    // The script, as the terminal found it: named by an upper-case UUID in a folder of its own, owner-only,
    // seven lines, the third removing it; the terminal ran it to the Return.
    const QString run = terminalRuns(1);
    // Group 1 is the script's own folder, needed below for the rmdir line. The multiline option
    // lets ^ match at a line start inside the log rather than just at its beginning.
    const QRegularExpressionMatch named =
        QRegularExpression("^args: -e (/[A-Za-z0-9._/-]+/skelbrune-launch-\\w{6})/"
                           "launch-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.command\n",
                           QRegularExpression::MultilineOption)
            .match(run);
    ASSERT_TRUE(named.hasMatch()) << run.toStdString();
    const QString script = run.section("args: -e ", 1).section('\n', 0, 0);
    EXPECT_TRUE(run.contains("\nmode: 700\n")) << run.toStdString();
    const QStringList lines = run.section("script:\n", 1).section("end of script\n", 0, 0).split('\n');
    ASSERT_EQ(lines.size(), 8); // seven lines, each ended by a line feed
    EXPECT_EQ(lines.at(0), "#!/bin/bash");
    // The folders are single-quoted and $PATH is double-quoted, so the shell expands just the
    // latter, behind the tool folders.
    EXPECT_EQ(lines.at(1), "export PATH='" + CommandLineTools::folders().join(':') + "':\"$PATH\"");
    // The script deletes itself before the login runs, so nothing stays behind if the terminal is
    // closed halfway; bash goes on reading the file it has open. rmdir removes only an empty
    // folder, and its error output is dropped.
    EXPECT_EQ(lines.at(2), "rm -f -- '" + script + "'; rmdir -- '" + named.captured(1) + "' 2>/dev/null");
    // These have to be unset before the next line, or the login program would inherit them.
    EXPECT_EQ(lines.at(3), "unset " + CommandLineTools::providerVariables().join(' '));
    EXPECT_EQ(lines.at(4), "'claude' 'auth' 'login' '--claudeai'");
    EXPECT_EQ(lines.at(5), QString::fromUtf8("printf '\\nPress Return to close this tab\u2026'"));
    EXPECT_EQ(lines.at(6), "read");
    EXPECT_TRUE(run.contains("\nexit: 0\n")) << run.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([] { return starts().contains("claude auth login --claudeai"); }, kSignInWaitMs));
    EXPECT_EQ(launchScripts(), QStringList()) << "the script and its folder are gone once it ran";

    // Off the connections page nothing runs and nothing counts.
    EXPECT_TRUE(signIn.isRechecking());
    // Five periods pass off the page. Had they counted, the loop below would stop short of
    // recheckLimit checks.
    m_clock.advance(ProviderSignIn::recheckPeriod * 5);
    EXPECT_FALSE(starts().contains("claude auth status"));

    onConnectionsPage = true;
    for (int tick = 1; tick <= ProviderSignIn::recheckLimit; ++tick) {
        m_clock.advance(ProviderSignIn::recheckPeriod);
        // A refresh is ignored while a probe is pending, so each tick's check has to end before
        // the next tick. claude stays logged out, which keeps the rechecks going until the limit.
        settle(signIn);
        EXPECT_EQ(signIn.isRechecking(), tick < ProviderSignIn::recheckLimit) << tick;
    }
    EXPECT_EQ(starts().count("claude auth status"), ProviderSignIn::recheckLimit);
    m_clock.advance(ProviderSignIn::recheckPeriod * 3);
    EXPECT_EQ(starts().count("claude auth status"), ProviderSignIn::recheckLimit);
    EXPECT_EQ(signIn.connections().at(AgentProvider::claude), State::disconnected);
    EXPECT_EQ(signIn.connections().at(AgentProvider::codex), State::missing);
}

TEST_F(ProviderSignInTest, recheckTicksDoNothingOnceEveryProviderIsSettled)
{
    installProviders();
    install("fake-terminal", "x-terminal-emulator");
    scenarios("chatgpt", "claude-ai");
    ProviderSignIn signIn;
    signIn.setConnectionsPageShown([] { return true; });
    signIn.refreshConnections();
    settle(signIn);
    // Both providers are already on a subscription, so the ticks find nothing to check: the one
    // codex status start comes from the refresh above.
    signIn.connect(AgentProvider::codex);
    m_clock.advance(ProviderSignIn::recheckPeriod * 3);
    EXPECT_EQ(starts().count("codex login status"), 1);
    EXPECT_TRUE(signIn.isRechecking());
}

TEST_F(ProviderSignInTest, launchScriptsQuoteEveryArgument)
{
    install("fake-codex", "codex");
    install("fake-terminal", "x-terminal-emulator");
    ProviderSignIn signIn;
    QSignalSpy status(&signIn, &ProviderSignIn::statusMessageChanged);
    // Holds characters a shell would act on: quotes, a variable, backticks, a semicolon and a
    // backslash. If the text arrives unchanged, none was interpreted.
    const QString tricky = "it's $HOME `id`; echo \"x\" \\ done";
    EXPECT_TRUE(signIn.openTerminal({"codex", "two words", tricky}, "Add machine"));
    EXPECT_EQ(status.count(), 0);
    const QString output = terminalRuns(1);
    EXPECT_TRUE(output.contains("codex two words " + tricky + "\n")) << output.toStdString();
    EXPECT_TRUE(output.contains(QString::fromUtf8("Press Return to close this tab\u2026"))) << output.toStdString();
    EXPECT_TRUE(output.contains("exit: 0")) << output.toStdString();
    // A quote cannot be escaped inside single quotes, so the string is closed, an escaped quote
    // added and the string reopened: 'a' then \' then 'b'.
    EXPECT_EQ(ProviderSignIn::shellQuoted("a'b"), "'a'\\''b'");
}

TEST_F(ProviderSignInTest, withoutATerminalProgramTheStatusLineSaysSo)
{
    ProviderSignIn signIn;
    QSignalSpy status(&signIn, &ProviderSignIn::statusMessageChanged);
    // No terminal is linked into PATH here. The line in the script that deletes it never runs, so
    // openTerminal itself has to leave nothing behind.
    const Status opened = signIn.openTerminal({"codex", "login"}, "Connect Codex");
    ASSERT_EQ(status.count(), 1);
    EXPECT_EQ(status.first().first().toString(),
              "Could not open Terminal: No terminal program was found. Install a terminal application that provides "
              "x-terminal-emulator, then try again.");
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), status.first().first().toString()) << "the caller hears the same sentence";
    EXPECT_EQ(launchScripts(), QStringList()) << "a script no terminal opened is removed";
}

// Several of Debian's x-terminal-emulator wrappers split the argument after "-e" at blanks: a data or
// runtime folder with a blank in its path must not reach them.
TEST_F(ProviderSignInTest, launchScriptsLiveWherePathsHaveNoBlanks)
{
    install("fake-codex", "codex");
    install("fake-terminal", "x-terminal-emulator");
    const QString spaced = TestEnvironment::path("Jo Smith");
    QDir().mkpath(spaced + "/data");
    QDir().mkpath(spaced + "/run");
    // Gives the runtime folder mode 700, access for its owner alone, so that the blank in its path
    // is what sets it apart and not loose permissions.
    QFile::setPermissions(spaced + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ScopedEnvironment folders;
    folders.set("XDG_DATA_HOME", spaced + "/data");
    folders.set("XDG_RUNTIME_DIR", spaced + "/run");
    ProviderSignIn signIn;
    QSignalSpy status(&signIn, &ProviderSignIn::statusMessageChanged);
    EXPECT_TRUE(signIn.openTerminal({"codex", "login"}, "Connect Codex"));
    const QString output = terminalRuns(1);
    EXPECT_EQ(status.count(), 0);
    EXPECT_TRUE(output.contains("\nexit: 0\n")) << output.toStdString();
    EXPECT_TRUE(output.contains(QString::fromUtf8("Press Return to close this tab\u2026"))) << output.toStdString();
    EXPECT_TRUE(starts().contains("codex login")) << starts().join('\n').toStdString();
    const QString script = output.section("args: -e ", 1).section('\n', 0, 0);
    // Both configured folders have a blank in their path, so a script path without one lies in
    // neither.
    EXPECT_FALSE(script.contains(' ')) << script.toStdString();
    // The script lies outside the folders launchScripts searches, so its own path is checked
    // instead.
    EXPECT_FALSE(QFileInfo::exists(script));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(script).path())) << "its folder is gone too";
    EXPECT_TRUE(QDir(spaced + "/run").isEmpty());
    EXPECT_TRUE(QDir(spaced + "/data").isEmpty());
}

#include "ProviderSignInTest.moc"
