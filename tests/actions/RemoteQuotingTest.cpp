// Every POSIX command line built from outside text goes through real shells here: each hostile string
// must come back byte for byte, and none of them may run anything.
#include "actions/HerdrMachine.h"
#include "platform/ProcessRunner.h"

#include "support/AwaitTask.h"
#include "support/FakeSsh.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// Three kinds of text: strings that would create the marker file if a shell ran them, strings that
// a shell or printf would change, such as "$HOME", "*" or "%s %d", and strings that are easily
// lost or taken for options, such as "" and "-n". The tests that use this list also check that the
// marker file "ran" does not exist.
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
    };
}

// What printf writes for the format "%s\n", which it repeats for each argument. "a" and "" give
// "a\n\n", so an empty argument that got lost shows as a missing newline. The output is compared
// as a whole because some strings contain newlines themselves.
QByteArray printed(const QStringList& strings)
{
    QByteArray expected;
    for (const QString& text : strings) {
        expected += text.toUtf8() + '\n';
    }
    return expected;
}

// Waits for the process to end. If no result comes, the caller gets a default ProcessResult, whose
// empty output does not match what the tests expect.
platform::ProcessResult run(const QString& program, const QStringList& arguments,
                            const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    platform::ProcessRequest request;
    request.program = program;
    request.arguments = arguments;
    request.environment = environment;
    request.timeout = 60s;
    const auto result = AwaitTask::result(platform::ProcessRunner::run(request));
    return result.value_or(platform::ProcessResult{});
}

// Always writes the cache of "m1", with the target and session of `mini` below. Without this call
// `mini` has no cached executable, and its command has to look for Herdr.
void writeMetadata(const QString& os, const QString& executable)
{
    const QJsonObject stored{{"version", 1},
                             {"target", "me@mini"},
                             {"session", "default"},
                             {"metadata", QJsonObject{{"os", os}, {"executable", executable}}}};
    TestEnvironment::writeFile(qEnvironmentVariable("XDG_STATE_HOME") + "/herdr/client/ssh-metadata/m1.json",
                               QJsonDocument(stored).toJson());
}

const HerdrMachine mini{"m1", "Mini", "me@mini", "default", true};

// A "herdr" that prints its arguments, one per line, in `folder`.
QString printingHerdr(const QString& folder)
{
    QDir().mkpath(folder);
    const QString path = folder + "/herdr";
    // Through this link the first argument is printf's format, so callers put "%s\n" before the
    // strings they test.
    QFile::link("/usr/bin/printf", path);
    return path;
}

} // namespace

TEST(RemoteQuoting, ShellQuotedTextSurvivesTheShell)
{
    // The format is quoted by hand, so this test relies on shellQuoted() for the hostile strings
    // alone. The shell passes on a backslash and an "n", which printf turns into a newline.
    QStringList command{"printf", "'%s\\n'"};
    for (const QString& text : hostile()) {
        command << HerdrMachine::shellQuoted(text);
    }
    const auto result = run("/bin/sh", {"-c", command.join(' ')});
    EXPECT_EQ(result.outcome, platform::ProcessOutcome::succeeded);
    EXPECT_EQ(result.output, printed(hostile()));
    EXPECT_FALSE(QFile::exists(TestEnvironment::path("ran")));
    // A single quote cannot stand inside single quotes. The text is closed after "a", an escaped
    // quote follows, and a new quoted part holds "b".
    EXPECT_EQ(HerdrMachine::shellQuoted("a'b"), "'a'\\''b'");
}

TEST(RemoteQuoting, CachedExecutableGetsEveryArgumentUnchanged)
{
    FakeSsh ssh;
    // Makes printf the machine's Herdr, so the output shows the arguments as the remote program
    // got them.
    writeMetadata("linux", "/usr/bin/printf");
    // This format holds a real newline, not a backslash and an "n", so the format itself must
    // survive the quoting too.
    const QStringList arguments = QStringList{"%s\n"} + hostile();
    const auto result = run(ssh.system().ssh, mini.remoteArguments(arguments, ssh.system()));
    EXPECT_EQ(result.outcome, platform::ProcessOutcome::succeeded) << result.output.toStdString();
    EXPECT_EQ(result.output, printed(hostile()));
    EXPECT_FALSE(QFile::exists(TestEnvironment::path("ran")));
    ASSERT_EQ(ssh.calls().size(), 1);
    EXPECT_EQ(ssh.calls().first().value("arguments").toVariant().toStringList(),
              mini.remoteArguments(arguments, ssh.system()));
}

TEST(RemoteQuoting, FallbackScriptFindsHerdrOnPathThenInTheHomeFolder)
{
    FakeSsh ssh;
    const QStringList arguments = QStringList{"%s\n"} + hostile();
    // Built once, before any "herdr" exists, and then run three times. The search must therefore
    // happen when the script runs, not when the command is built.
    const QStringList command = mini.remoteArguments(arguments, ssh.system());

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString onPath = TestEnvironment::path("path-bin");
    printingHerdr(onPath);
    environment.insert("PATH", onPath + ":/usr/bin:/bin");
    auto result = run(ssh.system().ssh, command, environment);
    EXPECT_EQ(result.outcome, platform::ProcessOutcome::succeeded) << result.output.toStdString();
    EXPECT_EQ(result.output, printed(hostile()));

    // Takes the first folder off PATH again, so the copy in the home folder is the only one left
    // to find.
    environment.insert("PATH", "/usr/bin:/bin");
    printingHerdr(QDir::homePath() + "/.local/bin");
    result = run(ssh.system().ssh, command, environment);
    EXPECT_EQ(result.output, printed(hostile()));
    EXPECT_FALSE(QFile::exists(TestEnvironment::path("ran")));

    // Now neither place has a "herdr". The script must end with 127, the usual shell status for a
    // command that is not found, and with a sentence instead of a shell's own message.
    QFile::remove(QDir::homePath() + "/.local/bin/herdr");
    result = run(ssh.system().ssh, command, environment);
    EXPECT_EQ(result.outcome, platform::ProcessOutcome::nonZeroExit);
    EXPECT_EQ(result.exitCode, 127);
    EXPECT_EQ(result.output, "Herdr is not available on the saved machine\n");
}

TEST(RemoteQuoting, UploadCopiesToTheRemotePath)
{
    FakeSsh ssh;
    // The local name has a quote, spaces and a command substitution, and must still be opened as
    // one plain file name.
    const QString source = TestEnvironment::writeFile(TestEnvironment::path("local/it's a $(file).txt"), "contents");
    // A Windows path with backslashes and a space. The copy arrives under "C:/drop/a b.txt", with
    // slashes for the backslashes and the space kept.
    const auto arguments = mini.uploadArguments(source, "C:\\drop\\a b.txt", ssh.system());
    ASSERT_TRUE(arguments);
    const auto result = run(ssh.system().scp, *arguments);
    EXPECT_EQ(result.outcome, platform::ProcessOutcome::succeeded) << result.output.toStdString();
    QFile copied(ssh.remoteRoot() + "C:/drop/a b.txt");
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), "contents");
    ASSERT_EQ(ssh.calls().size(), 1);
    EXPECT_EQ(ssh.calls().first().value("program").toString(), "scp");
}
