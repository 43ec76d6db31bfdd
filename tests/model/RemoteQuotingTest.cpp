// Every POSIX command line built from outside text goes through real shells here: each hostile string
// must come back byte for byte, and none of them may run anything.
#include "model/HerdrMachine.h"
#include "platform/ProcessRunner.h"

#include "support/AwaitTask.h"
#include "support/FakeSsh.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// Strings that try to run touch would leave the marker file behind, so the tests look for that
// file as well as comparing output. The others catch quieter damage: expansion of variables and
// wildcards, lost newlines or backslashes, and text taken for an option.
QStringList hostile()
{
    const QString marker = TestEnvironment::path("ran");
    return {
        "plain",
        "a'b",
        "'",
        "''",
        "\"double\"",
        "$(touch " + marker + ")",
        "`touch " + marker + "`",
        "$HOME",
        "${HOME:-x}",
        "line\nbreak",
        "\n",
        "-n",
        "--help",
        "-e \\x41",
        "back\\slash\\",
        "tab\there",
        "semi; touch " + marker + " && echo; |",
        "*",
        "~",
        "!bang",
        "%s %d",
        " spaced ",
        "",
        "ünïcødé ✓ 🙂",
        QString("rtl ") + QChar(0x202E) + "txt",
        // A login shell that is not POSIX reads the command first: fish takes \\ and \' inside single
        // quotes, and (…) and {a,b} outside them.
        "x'(touch " + marker + ")'",
        "x\\'(touch " + marker + ")\\'",
        "\\",
        "\\\\",
        "a\\'b",
        "'\\''",
        "(touch " + marker + ")",
        "{a,b}",
        "trailing\n\n",
        "\\0134 %b \\047",
        "\"\\\"$\\$`\\`",
        // PowerShell ends single quotes at U+2018 to U+201B as well.
        QString::fromUtf8("x\u2018(touch ") + marker + QString::fromUtf8(")\u2019"),
        QString::fromUtf8("\u201a\u201b\u2019\u2019'"),
    };
}

// The login shells a saved machine's user may have; the remote command must mean the same in each.
QStringList loginShells()
{
    // /bin/sh is in the list from the start. A missing dash or fish fails the test yet leaves the
    // remaining shells to be tried. EXPECT is needed here because gtest's ASSERT macros return
    // without a value and so don't compile in a function that returns one.
    QStringList shells{"/bin/sh"};
    for (const char* name : {"dash", "fish"}) {
        const QString found = QStandardPaths::findExecutable(name);
        EXPECT_FALSE(found.isEmpty()) << name << " is missing: scripts/setup installs it";
        if (!found.isEmpty()) {
            shells << found;
        }
    }
    return shells;
}

// One newline follows each string, as the printf format in these tests writes it. An empty string
// therefore still takes a line, and "trailing\n\n" ends in three newlines, so a dropped or split
// argument shows up in the comparison.
QByteArray printed(const QStringList& strings)
{
    QByteArray expected;
    for (const QString& text : strings) {
        expected += text.toUtf8() + '\n';
    }
    return expected;
}

platform::ProcessResult run(const QString& program, const QStringList& arguments,
                            const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    const platform::ProcessRequest request(program, arguments, environment, 60s);
    const auto result = AwaitTask::result(platform::ProcessRunner::run(request));
    // If no result arrives, the caller gets a default ProcessResult, so tests can compare its
    // fields without unwrapping an optional.
    return result.value_or(platform::ProcessResult{});
}

const HerdrMachine miniMachine{"m1", "Mini", "me@mini", "default", true};

// What the engine hands over for the machine when Herdr's client cached it as a POSIX machine with this
// herdr, with no shared connection.
HerdrMachine::Access cachedLinux(const QString& executable)
{
    return {HerdrMachine::Metadata{"linux", executable}, std::nullopt};
}

// A "herdr" that prints its arguments, one per line, in `folder`.
QString printingHerdr(const QString& folder)
{
    QDir().mkpath(folder);
    const QString path = folder + "/herdr";
    // printf stands in under the name herdr, so a test passes the format as the first argument.
    // When the link is already there from an earlier shell, link() fails, the result is ignored
    // and the old link serves.
    QFile::link("/usr/bin/printf", path);
    return path;
}

} // namespace

TEST(RemoteQuoting, ShellQuotedTextSurvivesTheShell)
{
    // The format is quoted by hand so that only the strings under test depend on shellQuoted.
    // printf reuses its format until the arguments run out, so this one format prints the whole
    // list.
    QStringList command{"printf", "'%s\\n'"};
    for (const QString& text : hostile()) {
        command << HerdrMachine::shellQuoted(text);
    }
    const auto result = run("/bin/sh", {"-c", command.join(' ')});
    EXPECT_EQ(result.outcome, platform::ProcessOutcome::succeeded);
    EXPECT_EQ(result.output, printed(hostile()));
    EXPECT_FALSE(QFile::exists(TestEnvironment::path("ran")));
    // A quote can't stand inside single quotes in a POSIX shell, so the text is closed, an escaped
    // quote added and the text reopened: a'b becomes 'a'\''b'.
    EXPECT_EQ(HerdrMachine::shellQuoted("a'b"), "'a'\\''b'");
}

TEST(RemoteQuoting, CachedExecutableGetsEveryArgumentUnchanged)
{
    FakeSsh ssh;
    const HerdrMachine::Access access = cachedLinux("/usr/bin/printf");
    // Here the format holds a real newline rather than a backslash and an n, so the format itself
    // also has to survive the quoting.
    const QStringList arguments = QStringList{"%s\n"} + hostile();
    const QStringList shells = loginShells();
    for (const QString& shell : shells) {
        SCOPED_TRACE(shell.toStdString());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The arguments are the same in each round and just the shell changes, which shows that
        // one quoting suits them all.
        environment.insert("FAKE_SSH_SHELL", shell);
        const auto result = run(ssh.system().ssh, miniMachine.remoteArguments(arguments, access), environment);
        EXPECT_EQ(result.outcome, platform::ProcessOutcome::succeeded) << result.output.toStdString();
        EXPECT_EQ(result.output, printed(hostile()));
        EXPECT_FALSE(QFile::exists(TestEnvironment::path("ran")));
    }
    // One call per shell is expected. This is an ASSERT because first() on an empty list is
    // undefined.
    ASSERT_EQ(ssh.calls().size(), shells.size());
    EXPECT_EQ(ssh.calls().first().value("arguments").toVariant().toStringList(),
              miniMachine.remoteArguments(arguments, access));
}

// A terminal id the remote reported goes back to it inside the control stream's command.
TEST(RemoteQuoting, ATerminalIdFromTheMachineRunsNothingThere)
{
    FakeSsh ssh;
    // A herdr that prints each of its arguments on a line of its own.
    const QString herdr = TestEnvironment::writeFile(TestEnvironment::path("argv/herdr"),
                                                     "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done\n");
    // The script has to be executable, since it is run by its path and not handed to sh.
    QFile::setPermissions(herdr, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const HerdrMachine::Access access = cachedLinux(herdr);
    const QString marker = TestEnvironment::path("ran");
    for (const QString& shell : loginShells()) {
        // The ids try to break out of single quotes in both the POSIX and the fish reading. The
        // last one ends in a backslash, which in fish would escape the closing quote if it were
        // left as it is.
        for (const QString& terminal : {"x'(touch " + marker + ")'", "x\\'(touch " + marker + ")\\'",
                                        "t'$(touch " + marker + ")'", QString("t\\")}) {
            SCOPED_TRACE((shell + " " + terminal).toStdString());
            // There may be no stream command at all, so the result is checked before it is
            // dereferenced below.
            const auto stream = miniMachine.streamArguments(terminal, 80, 24, access);
            ASSERT_TRUE(stream);
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert("FAKE_SSH_SHELL", shell);
            const auto result = run(ssh.system().ssh, *stream, environment);
            // The id must come back as a single argument between "control" and "--cols". The 80
            // and 24 passed above return as the column and row counts.
            EXPECT_EQ(result.output, printed({"--session", "default", "terminal", "session", "control", terminal, "--cols",
                                              "80", "--rows", "24"}));
            EXPECT_FALSE(QFile::exists(marker));
        }
    }
}

TEST(RemoteQuoting, FallbackScriptFindsHerdrOnPathThenInTheHomeFolder)
{
    FakeSsh ssh;
    const QStringList arguments = QStringList{"%s\n"} + hostile();
    // With empty access there is no known path to herdr, so the command has to look for it on the
    // machine. It is built once and must work unchanged in each shell and in all three situations
    // below.
    const QStringList command = miniMachine.remoteArguments(arguments, {});
    for (const QString& shell : loginShells()) {
        SCOPED_TRACE(shell.toStdString());
        // A copy in the home folder would hide a failed PATH lookup, so it is removed before the
        // first run.
        QFile::remove(QDir::homePath() + "/.local/bin/herdr");

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("FAKE_SSH_SHELL", shell);
        const QString onPath = TestEnvironment::path("path-bin");
        printingHerdr(onPath);
        // The test folder comes first, and the system folders stay so that ordinary tools can
        // still be found.
        environment.insert("PATH", onPath + ":/usr/bin:/bin");
        auto result = run(ssh.system().ssh, command, environment);
        EXPECT_EQ(result.outcome, platform::ProcessOutcome::succeeded) << result.output.toStdString();
        EXPECT_EQ(result.output, printed(hostile()));

        // Without the test folder on PATH, the copy in the home folder is the one left to find.
        environment.insert("PATH", "/usr/bin:/bin");
        printingHerdr(QDir::homePath() + "/.local/bin");
        result = run(ssh.system().ssh, command, environment);
        EXPECT_EQ(result.output, printed(hostile()));
        EXPECT_FALSE(QFile::exists(TestEnvironment::path("ran")));

        QFile::remove(QDir::homePath() + "/.local/bin/herdr");
        // Now neither place has herdr. The command must end with 127, the shell's usual status for
        // a command not found, and print a sentence that can be shown.
        result = run(ssh.system().ssh, command, environment);
        EXPECT_EQ(result.outcome, platform::ProcessOutcome::nonZeroExit);
        EXPECT_EQ(result.exitCode, 127);
        EXPECT_EQ(result.output, "Herdr is not available on the saved machine\n");
    }
}

TEST(RemoteQuoting, UploadCopiesToTheRemotePath)
{
    FakeSsh ssh;
    // The local name holds a quote, a space and a command substitution, all of which must reach
    // scp as plain characters of one path.
    const QString source = TestEnvironment::writeFile(TestEnvironment::path("local/it's a $(file).txt"), "contents");
    const auto arguments = miniMachine.uploadArguments(source, "C:\\drop\\a b.txt", {});
    ASSERT_TRUE(arguments);
    const auto result = run(ssh.system().scp, *arguments);
    EXPECT_EQ(result.outcome, platform::ProcessOutcome::succeeded) << result.output.toStdString();
    // The Windows path was given with backslashes but the file lands under forward slashes:
    // "C:\drop\a b.txt" arrives as "C:/drop/a b.txt", with its space intact.
    QFile copied(ssh.remoteRoot() + "C:/drop/a b.txt");
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), "contents");
    // The upload takes a single scp run, with no ssh call before or after it.
    ASSERT_EQ(ssh.calls().size(), 1);
    EXPECT_EQ(ssh.calls().first().value("program").toString(), "scp");
}
