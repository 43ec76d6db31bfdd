/*
 * Checks how a program is found by name, which PATH a child process gets, and which of our
 * variables reach it. The table cases write their paths with "{home}" and "{local}", which
 * expand() makes real just before place() creates the files or PATH is set. Each table case sets
 * its variables through a ScopedEnvironment of its own, so that an unset, an empty and a filled
 * PATH can follow one another.
 */
#include "hub/CommandLineTools.h"

#include "support/ScopedEnvironment.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Must not be a name installed on the machine: the fixed folders include /usr/bin and others
// outside the test's home, where a real one would be found.
const QString tool = QStringLiteral("skelbrune-probe-tool");

// "{home}" is the test's home, "{local}" the first fixed folder (~/.local/bin as read at first use).
QString expand(QString text)
{
    text.replace(QStringLiteral("{home}"), TestEnvironment::home());
    // Read from the list itself, so the file lands in a folder that is searched even when the
    // test's home is a later one.
    text.replace(QStringLiteral("{local}"), CommandLineTools::folders().at(0));
    return text;
}

enum class Entry { executable, plain, folder };

void place(const QString& path, Entry entry)
{
    if (entry == Entry::folder) {
        QDir().mkpath(path);
        return;
    }
    TestEnvironment::writeFile(path, "#!/bin/sh\n");
    // The whole mode is set here, whatever the umask made of the new file: 0644 for a plain file,
    // 0755 for an executable one.
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    if (entry == Entry::executable) {
        permissions |= QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    }
    QFile::setPermissions(path, permissions);
}

QString fixedFolders() { return CommandLineTools::folders().join(QLatin1Char(':')); }

} // namespace

TEST(CommandLineTools, FixedFoldersInOrder)
{
    const QStringList& folders = CommandLineTools::folders();
    ASSERT_EQ(folders.size(), 5);
    EXPECT_TRUE(folders[0].endsWith(QStringLiteral("/.local/bin")));
    // Worked out from the list, not from the test's home: "/home/u/.local/bin" loses its last 11
    // characters and leaves "/home/u", under which .cargo/bin must lie too.
    const QString home = folders[0].chopped(QStringLiteral("/.local/bin").size());
    EXPECT_TRUE(home.startsWith(QLatin1Char('/')));
    EXPECT_EQ(folders.mid(1), (QStringList{home + "/.cargo/bin", "/opt/homebrew/bin", "/usr/local/bin", "/usr/bin"}));
}

TEST(CommandLineTools, FindsTheFirstExecutableFile)
{
    struct Case {
        const char* what;
        std::optional<QString> path;
        QList<std::pair<QString, Entry>> entries;
        std::optional<QString> found;
    };
    const Case cases[] = {
        {"PATH unset: fixed folders only", std::nullopt, {{"{local}/" + tool, Entry::executable}}, "{local}/" + tool},
        {"PATH empty: fixed folders only", QString(), {{"{local}/" + tool, Entry::executable}}, "{local}/" + tool},
        {"PATH before the fixed folders", "{home}/a",
         {{"{home}/a/" + tool, Entry::executable}, {"{local}/" + tool, Entry::executable}}, "{home}/a/" + tool},
        {"empty pieces dropped", "::{home}/a:", {{"{home}/a/" + tool, Entry::executable}}, "{home}/a/" + tool},
        {"file without execute permission passed over", "{home}/a:{home}/b",
         {{"{home}/a/" + tool, Entry::plain}, {"{home}/b/" + tool, Entry::executable}}, "{home}/b/" + tool},
        {"folder of that name passed over", "{home}/a:{home}/b",
         {{"{home}/a/" + tool, Entry::folder}, {"{home}/b/" + tool, Entry::executable}}, "{home}/b/" + tool},
        {"relative entry skipped", "rel:{home}/b",
         {{"{home}/rel/" + tool, Entry::executable}, {"{home}/b/" + tool, Entry::executable}}, "{home}/b/" + tool},
        {"relative entry only", "rel", {{"{home}/rel/" + tool, Entry::executable}}, std::nullopt},
        {"only a plain file", "{home}/a", {{"{home}/a/" + tool, Entry::plain}}, std::nullopt},
        {"nowhere", "{home}/a", {}, std::nullopt},
    };
    const QString previous = QDir::currentPath();
    // A relative entry would be looked up from here, where "rel" does hold an executable. From
    // another folder the two relative cases would pass even if such entries were searched.
    QDir::setCurrent(TestEnvironment::home());
    for (const Case& c : cases) {
        for (const auto& [path, entry] : c.entries) {
            place(expand(path), entry);
        }
        {
            ScopedEnvironment environment;
            environment.set("PATH", c.path ? std::optional(expand(*c.path)) : std::nullopt);
            const std::optional<QString> found = CommandLineTools::find(tool);
            const std::optional<QString> expected = c.found ? std::optional(expand(*c.found)) : std::nullopt;
            EXPECT_EQ(found, expected) << c.what;
        }
        for (const auto& [path, entry] : c.entries) {
            // remove() fails on a folder and rmdir() on a file, so the pair clears either kind. A
            // tool left in "{local}" by the first case would be found by the later ones that
            // expect nothing.
            QFile::remove(expand(path));
            QDir().rmdir(expand(path));
        }
    }
    QDir::setCurrent(previous);
}

// Unlike find(), which passes over empty and relative pieces, searchPath() leaves them in and adds
// the fixed folders behind. A folder in both parts stays twice, as /usr/bin does in the last case;
// with PATH unset, "/bin" stands in for it.
TEST(CommandLineTools, SearchPathKeepsTheInheritedValueWhole)
{
    const struct {
        std::optional<QString> path;
        QString expected;
    } cases[] = {
        {std::nullopt, "/bin:" + fixedFolders()},
        {QString(), ":" + fixedFolders()},
        {"rel::/x", "rel::/x:" + fixedFolders()},
        {"/usr/bin", "/usr/bin:" + fixedFolders()},
    };
    for (const auto& c : cases) {
        ScopedEnvironment environment;
        environment.set("PATH", c.path);
        EXPECT_EQ(CommandLineTools::searchPath(), c.expected) << c.path.value_or("(unset)").toStdString();
    }
}

TEST(CommandLineTools, ChildEnvironment)
{
    const struct {
        bool subscription;
        std::optional<QString> path;
    } cases[] = {{false, std::nullopt}, {true, std::nullopt}, {false, "rel::/x"}, {true, QString()}};
    for (const auto& c : cases) {
        ScopedEnvironment environment;
        environment.set("PATH", c.path);
        environment.set("HERDR_SESSION", QStringLiteral("main"));
        // Names around the edge of the prefix: "HERDR_" with nothing after it is dropped, while
        // "HERDR" lacks the underscore and "herdr_x" differs in case, so both stay.
        environment.set("HERDR_", QStringLiteral("bare prefix"));
        environment.set("HERDR", QStringLiteral("stays"));
        environment.set("herdr_x", QStringLiteral("stays"));
        environment.set("SKELBRUNE_PROBE", QStringLiteral("kept"));
        // All of them are set first, so that a name absent from the child was taken out, not
        // merely absent from ours.
        for (const QString& name : CommandLineTools::providerVariables()) {
            environment.set(name.toUtf8(), QStringLiteral("secret"));
        }
        const QProcessEnvironment child = CommandLineTools::environment(c.subscription);
        const std::string what = (c.subscription ? "subscription, PATH " : "plain, PATH ") +
                                 c.path.value_or("(unset)").toStdString();

        EXPECT_EQ(child.value("PATH"), CommandLineTools::searchPath()) << what;
        EXPECT_FALSE(child.contains("HERDR_SESSION")) << what;
        EXPECT_FALSE(child.contains("HERDR_")) << what;
        EXPECT_EQ(child.value("HERDR"), "stays") << what;
        EXPECT_EQ(child.value("herdr_x"), "stays") << what;
        EXPECT_EQ(child.value("SKELBRUNE_PROBE"), "kept") << what;
        EXPECT_EQ(child.value("HOME"), TestEnvironment::home()) << what;
        for (const QString& name : CommandLineTools::providerVariables()) {
            EXPECT_EQ(child.contains(name), !c.subscription) << what << " " << name.toStdString();
        }
    }
}

// The child's environment is built once and reused: a later change to ours, even one that keeps every
// length, must still reach the next child.
TEST(CommandLineTools, ChildEnvironmentFollowsOurs)
{
    ScopedEnvironment environment;
    environment.set("SKELBRUNE_PROBE", QStringLiteral("first"));
    EXPECT_EQ(CommandLineTools::environment(false).value("SKELBRUNE_PROBE"), "first");
    // With nothing changed in between, this call is one that the environment already built can
    // serve.
    EXPECT_EQ(CommandLineTools::environment(false).value("SKELBRUNE_PROBE"), "first");
    environment.set("SKELBRUNE_PROBE", QStringLiteral("fir5t"));
    EXPECT_EQ(CommandLineTools::environment(false).value("SKELBRUNE_PROBE"), "fir5t");
    EXPECT_EQ(CommandLineTools::environment(true).value("SKELBRUNE_PROBE"), "fir5t");
    // One variable comes and one goes, so a count of them alone would not show the change.
    environment.set("HERDR_LATE", QStringLiteral("x"));
    environment.set("SKELBRUNE_PROBE", std::nullopt);
    const QProcessEnvironment child = CommandLineTools::environment(false);
    EXPECT_FALSE(child.contains("SKELBRUNE_PROBE"));
    EXPECT_FALSE(child.contains("HERDR_LATE"));
}

// ChildEnvironment walks this same list, so a name lost from it would go unnoticed there; here the
// names and their order are spelled out.
TEST(CommandLineTools, ProviderVariablesInOrder)
{
    EXPECT_EQ(CommandLineTools::providerVariables(),
              (QStringList{"OPENAI_API_KEY", "CODEX_API_KEY", "ANTHROPIC_API_KEY", "ANTHROPIC_AUTH_TOKEN",
                           "ANTHROPIC_BASE_URL", "OPENAI_BASE_URL", "CLAUDE_CODE_OAUTH_TOKEN",
                           "CLAUDE_CODE_USE_BEDROCK", "CLAUDE_CODE_USE_VERTEX", "CLAUDE_CODE_USE_FOUNDRY",
                           "CLAUDECODE"}));
}
