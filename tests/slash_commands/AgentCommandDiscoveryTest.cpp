/*
 * Checks how custom commands, skills and plugins on disk become the command list of each agent
 * program. Every test lays out files through the fixture's short place names, runs
 * AgentCommands::discover for a program and a project folder, and compares names, sources or
 * descriptions. Files must be written before discover is called, and settings are rewritten
 * between calls to show that the next call sees the change. The exact lists also hold only if
 * nothing else lies in the folders a program reads. Later tests cover name clashes, configuration
 * folders, special files and the limit on files.
 */
#include "slash_commands/AgentCommands.h"
#include "support/CommandTestKit.h"
#include "support/ScopedEnvironment.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace {

using namespace CommandTestKit;

// Lays files out as the agent programs do. "~/" is the home folder, "P/" the project, "C/" Claude Code's
// folder and "X/" Codex's.
class Discovery : public ::testing::Test {
protected:
    QString project = TestEnvironment::path("work/app");

    // Swaps the two-character prefix for a real folder, so "P/.qwen/commands" becomes the project
    // path plus "/.qwen/commands". The C/ and X/ folders are read from the environment on each
    // call, so a test that changes those variables also moves where later writes go. An unknown
    // prefix fails the test and comes back unchanged.
    QString resolve(const QString& place) const
    {
        const QString rest = place.mid(2);
        if (place.startsWith("~/")) return TestEnvironment::home() + "/" + rest;
        if (place.startsWith("P/")) return project + "/" + rest;
        if (place.startsWith("C/")) return qEnvironmentVariable("CLAUDE_CONFIG_DIR") + "/" + rest;
        if (place.startsWith("X/")) return qEnvironmentVariable("CODEX_HOME") + "/" + rest;
        ADD_FAILURE() << "unknown place " << place.toStdString();
        return place;
    }

    // The default text has no front matter, so its first line serves as the description.
    QString write(const QString& place, const QByteArray& contents = "Does a thing\n")
    {
        return TestEnvironment::writeFile(resolve(place), contents);
    }

    // A skill is a folder holding SKILL.md. The default front matter gives no name, so the
    // folder's name becomes the command's name.
    void skill(const QString& folder, const QByteArray& contents = "---\ndescription: A skill\n---\n")
    {
        write(folder + "/SKILL.md", contents);
    }
};

TEST_F(Discovery, EachProgramReadsItsOwnFoldersInOrder)
{
    // All programs' files are laid out before the first lookup. Each expected list therefore also
    // shows that a program leaves the others' folders alone, except for those it shares.
    write("C/commands/c-home.md");
    write("P/.claude/commands/c-proj.md");
    skill("C/skills/cs-home");
    skill("P/.claude/skills/cs-proj");
    // The plugin's name is the part of the key before "@", and it prefixes what the plugin offers:
    // pc.md under "tools@market" becomes "tools:pc".
    write("C/plugins/installed_plugins.json",
          QString(R"({"plugins": {"tools@market": [{"installPath": "%1"}]}})").arg(resolve("~/plug/tools")).toUtf8());
    write("~/plug/tools/commands/pc.md");
    skill("~/plug/tools/skills/ps");

    write("X/prompts/review.md");
    skill("X/skills/x-home");
    skill("~/.agents/skills/agents-home");
    skill("P/.agents/skills/agents-proj");
    skill("P/.codex/skills/x-proj");

    write("~/.gemini/commands/g-home.toml");
    write("P/.gemini/commands/g-proj.toml");
    write("~/.qwen/commands/q-home.md");
    write("~/.qwen/commands/q-toml.toml");
    write("P/.qwen/commands/q-proj.md");
    write("~/.config/opencode/command/o1.md");
    write("~/.config/opencode/commands/o2.md");
    write("P/.opencode/command/o3.md");
    write("P/.opencode/commands/o4.md");
    write("~/.cursor/commands/cu1.md");
    write("P/.cursor/commands/cu2.md");
    skill("~/.cursor/skills/cus1");
    skill("P/.cursor/skills/cus2");
    write("~/.factory/commands/d1.md");
    write("P/.factory/commands/d2.md");
    skill("~/.copilot/skills/co1");
    skill("P/.github/skills/co2");
    write("~/.config/kilo/commands/k1.md");
    write("P/.kilo/commands/k2.md");
    write("~/.qoder/commands/qo1.md");
    write("P/.qoder/commands/qo2.md");
    skill("~/.qoder/skills/qos1");
    skill("P/.qoder/skills/qos2");
    write("~/.letta/commands/l1.md");
    write("P/.commands/l2.md");
    write("~/.cline/data/workflows/w1.md");
    write("~/Documents/Cline/Workflows/w2.md");
    write("P/.clinerules/workflows/w3.md");
    write("~/.kiro/prompts/ki1.md");
    write("P/.kiro/prompts/ki2.md");
    skill("~/.kiro/skills/kis1");
    skill("P/.kiro/skills/kis2");
    skill("~/.kimi/skills/km1");
    skill("P/.kimi/skills/km2");
    skill("~/.config/devin/skills/dv1");
    skill("P/.devin/skills/dv2");

    // Each expected entry is the command name, "=" and its source. Codex puts "prompts:" before
    // its prompt files and Kimi puts "skill:" before skills. Some folders are shared: the
    // project's .agents skills show up for Codex, Cursor, Copilot, Kimi and Devin, and Copilot
    // also lists the project's .claude skills but not those in the home .agents folder. The last
    // three programs expect nothing although the disk is full of other programs' files.
    const struct {
        const char* id;
        QStringList expected;
    } programs[] = {
        {"claude", {"c-home=custom", "c-proj=custom", "cs-home=skill", "cs-proj=skill", "tools:pc=plugin:tools",
                    "tools:ps=plugin:tools"}},
        {"codex", {"agents-home=skill", "agents-proj=skill", "prompts:review=custom", "x-home=skill", "x-proj=skill"}},
        {"gemini", {"g-home=custom", "g-proj=custom"}},
        {"qwen", {"q-home=custom", "q-proj=custom", "q-toml=custom"}},
        {"opencode", {"o1=custom", "o2=custom", "o3=custom", "o4=custom"}},
        {"cursor", {"agents-home=skill", "agents-proj=skill", "cu1=custom", "cu2=custom", "cus1=skill", "cus2=skill"}},
        {"droid", {"d1=custom", "d2=custom"}},
        {"copilot", {"agents-proj=skill", "co1=skill", "co2=skill", "cs-proj=skill"}},
        {"kilo", {"k1=custom", "k2=custom"}},
        {"qodercli", {"qo1=custom", "qo2=custom", "qos1=skill", "qos2=skill"}},
        {"letta", {"l1=custom", "l2=custom"}},
        {"cline", {"w1=custom", "w2=custom", "w3=custom"}},
        {"kiro", {"ki1=custom", "ki2=custom", "kis1=skill", "kis2=skill"}},
        {"kimi", {"skill:agents-home=skill", "skill:agents-proj=skill", "skill:km1=skill", "skill:km2=skill"}},
        {"devin", {"agents-home=skill", "agents-proj=skill", "dv1=skill", "dv2=skill"}},
        {"grok", {}},
        {"aider", {}},
        {"pi", {}},
    };
    for (const auto& program : programs) {
        EXPECT_EQ(described(AgentCommands::discover(program.id, project)), program.expected) << program.id;
    }

    // A project that is not an absolute path adds nothing; the home folders still count.
    const QStringList homeOnly{"c-home=custom", "cs-home=skill", "tools:pc=plugin:tools", "tools:ps=plugin:tools"};
    // A leading "~" is not expanded here, so "~/work/app" counts as relative just like "work/app".
    for (const char* notAbsolute : {"", "~/work/app", "work/app"}) {
        EXPECT_EQ(described(AgentCommands::discover("claude", notAbsolute)), homeOnly) << notAbsolute;
    }
}

TEST_F(Discovery, FileNamesBecomeCommandNames)
{
    // A subfolder becomes a prefix joined with a colon: git/commit.md gives "git:commit".
    write("C/commands/git/commit.md");
    // A leading underscore hides a Markdown file or a whole top folder, but only at the start of
    // the path: _wip/x.md is left out while x/_y.md stays as "x:_y".
    write("C/commands/_draft.md");
    write("C/commands/_wip/x.md");
    write("C/commands/x/_y.md");
    // The extension is matched by case, so .MD is not a command file.
    write("C/commands/upper.MD");
    write("C/commands/notes.txt");
    write("C/commands/.hidden/h.md");
    write("C/commands/B.md");
    write("C/commands/a.md");
    // These two names pin the sort order. By code point U+FF21 comes before U+1F600, whereas
    // comparing UTF-16 units would put the second first, as it begins with 0xD83D. Case counts
    // too, so "B" precedes "a".
    write(QString("C/commands/\uFF21.md"));
    write(QString("C/commands/") + QString::fromUcs4(U"\U0001F600") + ".md");
    // A link to a folder elsewhere is not walked into.
    write("~/elsewhere/outside.md");
    ASSERT_TRUE(QFile::link(resolve("~/elsewhere"), resolve("C/commands/linked")));

    EXPECT_EQ(names(AgentCommands::discover("claude", project)),
              (QStringList{".hidden:h", "B", "a", "git:commit", "x:_y", QString("\uFF21"),
                           QString::fromUcs4(U"\U0001F600")}));
}

TEST_F(Discovery, FrontMatterAndFirstLineGiveTheDescription)
{
    // The description comes from front matter if it has a non-empty one, else from the first body
    // line with text, stripped of heading marks, else from a fixed phrase. Keys ignore case, the
    // last of two equal keys wins, and both block styles are joined with spaces. Front matter that
    // is never closed still yields its fields, but the text after it is not searched for a body
    // line.
    const struct {
        const char* file;
        QByteArray contents;
        QString description;
        std::optional<QString> hint;
    } cases[] = {
        {"key", "---\nDescription: Deploy it\n---\n", "Deploy it", std::nullopt},
        {"folded", "---\ndescription: >\n  first\n\tsecond\nargument-hint: [env]\n---\nbody\n", "first second", "[env]"},
        {"literal", "---\ndescription: |-\n  one\n  two\n---\n", "one two", std::nullopt},
        {"empty-quotes", "---\ndescription: ''\n---\n\nBody line\n", "Body line", std::nullopt},
        {"quoted", "---\ndescription: \"Say 'hi'\"  \n---\n", "Say 'hi", std::nullopt},
        {"later-wins", "---\ndescription: one\ndescription: two\n---\n", "two", std::nullopt},
        {"never-closed", "---\nargument-hint: <x>\ndescription: open\nmore: text\n", "open", "<x>"},
        {"never-closed-bare", "---\nargument-hint: <x>\nBody?\n", "Custom command", "<x>"},
        {"carriage-return", "---\r\ndescription: Deploy\r\n---\r\n", "Deploy\r", std::nullopt},
        {"body-carriage-return", "Hello\r\n", "Hello\r", std::nullopt},
        {"title", "\n## T ##\nmore\n", "T", std::nullopt},
        {"fields-only", "---\nargument-hint: <file>\n---\n\n# Heading here\n", "Heading here", "<file>"},
        {"rule-only", "---\n---\n---\n", "Custom command", std::nullopt},
        {"empty", "", "Custom command", std::nullopt},
        {"long", QByteArray(100, 'a'), QString(79, 'a') + QChar(0x2026), std::nullopt},
        {"exactly-80", QByteArray(80, 'b'), QString(80, 'b'), std::nullopt},
        {"bad-utf8", "\xff\xfeok\n", QString(QChar(0xFFFD)) + QChar(0xFFFD) + "ok", std::nullopt},
    };
    // Lengths are capped at 80 characters including the ellipsis: 100 letters become 79 plus the
    // ellipsis, while exactly 80 stay whole. Lines end at the newline alone, so a carriage return
    // remains part of the text.
    for (const auto& c : cases) {
        write(QString("C/commands/%1.md").arg(c.file), c.contents);
    }
    const QList<AgentCommand> found = AgentCommands::discover("claude", project);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const AgentCommand* command = named(found, c.file);
        // Stops the test before a missing command is dereferenced.
        ASSERT_NE(command, nullptr);
        EXPECT_EQ(command->description, c.description);
        EXPECT_EQ(command->argumentHint, c.hint);
        EXPECT_EQ(command->kind, AgentCommand::Kind::runs());
    }
}

TEST_F(Discovery, TomlAndSkillDescriptions)
{
    write("~/.gemini/commands/described.toml", "prompt = \"do it\"\ndescription = \"Toml thing\"\n");
    // The key is matched by its beginning after leading spaces are skipped, so descriptionText
    // supplies the description too.
    write("~/.gemini/commands/longer-key.toml", "  descriptionText = 'Longer'\n");
    write("~/.gemini/commands/none.toml", "prompt = \"x\"\n");
    write("~/.gemini/commands/no-equals.toml", "description\n");
    // The underscore rule for Claude's Markdown files does not apply to these TOML files.
    write("~/.gemini/commands/_kept.toml", "description = kept\n");
    write("~/.gemini/commands/ns/deep.toml", "description = deep\n");
    EXPECT_EQ(described(AgentCommands::discover("gemini", project)),
              (QStringList{"_kept=custom", "described=custom", "longer-key=custom", "no-equals=custom", "none=custom",
                           "ns:deep=custom"}));
    const QList<AgentCommand> toml = AgentCommands::discover("gemini", project);
    EXPECT_EQ(named(toml, "described")->description, "Toml thing");
    EXPECT_EQ(named(toml, "longer-key")->description, "Longer");
    EXPECT_EQ(named(toml, "none")->description, "Custom command");
    EXPECT_EQ(named(toml, "no-equals")->description, "Custom command");

    skill("C/skills/plain", "no front matter\n");
    // A name in the front matter replaces the folder's name.
    skill("C/skills/renamed", "---\nname: real-name\ndescription: Real\n---\n");
    // Only the lower-case word false hides a skill; "False" in the next one leaves it listed.
    skill("C/skills/hidden", "---\nuser-invocable: false\n---\n");
    skill("C/skills/shown", "---\nuser-invocable: False\n---\n");
    write("C/skills/no-skill-file/README.md");
    const QList<AgentCommand> skills = AgentCommands::discover("claude", project);
    EXPECT_EQ(described(skills), (QStringList{"plain=skill", "real-name=skill", "shown=skill"}));
    // A skill without a description gets its own fallback, not the one used for commands.
    EXPECT_EQ(named(skills, "plain")->description, "Skill");
    EXPECT_EQ(named(skills, "real-name")->description, "Real");
}

TEST_F(Discovery, FirstFoundWinsAName)
{
    // Command folders are read before skill folders, so the command keeps the name.
    write("C/commands/dup.md", "---\ndescription: command\n---\n");
    skill("C/skills/dup", "---\ndescription: skill\n---\n");
    // Three files compete for one name. Markdown beats TOML in the home folder, and the home
    // folder beats the project.
    write("~/.qwen/commands/both.md", "From Markdown\n");
    write("~/.qwen/commands/both.toml", "description = \"From TOML\"\n");
    write("P/.qwen/commands/both.md", "From the project\n");

    const QList<AgentCommand> claude = AgentCommands::discover("claude", project);
    EXPECT_EQ(described(claude), QStringList{"dup=custom"});
    EXPECT_EQ(claude.first().description, "command");
    const QList<AgentCommand> qwen = AgentCommands::discover("qwen", project);
    // Needed before first(), which must not be called on an empty list.
    ASSERT_EQ(qwen.size(), 1);
    EXPECT_EQ(qwen.first().description, "From Markdown");
}

TEST_F(Discovery, PluginsFollowInstallRecordsAndSettings)
{
    const QString root = resolve("~/plugins");
    for (const char* plugin : {"alpha", "beta", "gamma", "plain", "lead", "relative"}) {
        write(QString("~/plugins/%1/commands/run.md").arg(plugin));
    }
    skill("~/plugins/alpha/skills/helper");
    // The records cover the accepted key and path shapes. A key without "@" is the plugin's name
    // as a whole, and "@lead@x" gives "lead". Where a plugin has two installs the first is read,
    // which is why alpha's helper skill appears. A relative path, an empty install list or an
    // entry without a path yields no commands but leaves the other plugins intact.
    write("C/plugins/installed_plugins.json", QString(R"({"version": 2, "plugins": {
        "alpha@market": [{"installPath": "%1/alpha"}, {"installPath": "%1/beta"}],
        "beta@market": [{"installPath": "%1/beta"}],
        "gamma@market": [{"installPath": "%1/gamma"}],
        "plain": [{"installPath": "%1/plain"}],
        "@lead@x": [{"installPath": "%1/lead"}],
        "relative@market": [{"installPath": "plugins/relative"}],
        "empty@market": [],
        "pathless@market": [{"scope": "user"}]
    }})").arg(root).toUtf8());
    // Only an explicit false switches a plugin off; gamma is not mentioned and stays on.
    write("C/settings.json", R"({"enabledPlugins": {"alpha@market": true, "beta@market": false}})");

    const QStringList enabled{"alpha:helper=plugin:alpha", "alpha:run=plugin:alpha", "gamma:run=plugin:gamma",
                              "lead:run=plugin:lead", "plain:run=plugin:plain"};
    EXPECT_EQ(described(AgentCommands::discover("claude", project)), enabled);

    // A map that holds anything but true and false switches nothing off.
    write("C/settings.json", R"({"enabledPlugins": {"alpha@market": true, "beta@market": false, "x": "yes"}})");
    // The string value voids the whole map, so beta's run command returns and the count goes from
    // five to six.
    EXPECT_EQ(described(AgentCommands::discover("claude", project)).size(), enabled.size() + 1);

    // One plugin of the wrong shape discards the list.
    write("C/plugins/installed_plugins.json",
          QString(R"({"plugins": {"alpha@market": [{"installPath": "%1/alpha"}], "bad": {}}})").arg(root).toUtf8());
    // Alpha's record is valid by itself, yet the object in place of a list under "bad" drops it as
    // well.
    EXPECT_TRUE(AgentCommands::discover("claude", project).isEmpty());
    write("C/plugins/installed_plugins.json", "not json");
    EXPECT_TRUE(AgentCommands::discover("claude", project).isEmpty());
}

TEST_F(Discovery, EmptyOrRelativeConfigFoldersMeanTheDefaults)
{
    write("~/.claude/commands/from-home.md");
    write("~/.codex/prompts/from-home.md");
    // Both values are treated as if the variable were unset, so the folders under home are used.
    for (const char* value : {"", "relative/folder"}) {
        // Declared inside the loop so that each pass has its own scope for the changed variables.
        ScopedEnvironment environment;
        environment.set("CLAUDE_CONFIG_DIR", QString(value));
        environment.set("CODEX_HOME", QString(value));
        EXPECT_EQ(names(AgentCommands::discover("claude", project)), QStringList{"from-home"}) << value;
        EXPECT_EQ(names(AgentCommands::discover("codex", project)), QStringList{"prompts:from-home"}) << value;
    }
    ScopedEnvironment environment;
    // An absolute value replaces the default folder instead of adding to it, so from-home is no
    // longer listed. The file below is written under the home folder, so this works only if path()
    // builds on that same folder.
    environment.set("CLAUDE_CONFIG_DIR", TestEnvironment::path("elsewhere"));
    write("~/elsewhere/commands/configured.md");
    EXPECT_EQ(names(AgentCommands::discover("claude", project)), QStringList{"configured"});
}

TEST_F(Discovery, OnlyRegularFilesAndTypableNames)
{
    const QString folder = resolve("P/.qwen/commands");
    // mkfifo and link do not create parent folders, so the folder has to exist first.
    QDir().mkpath(folder);
    // Opening either would block or never end if it were read like a file.
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + "/x.toml").constData(), 0600), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + "/fifo.md").constData(), 0600), 0);
    ASSERT_TRUE(QFile::link("/dev/zero", folder + "/y.md"));
    ASSERT_TRUE(QFile::link("/dev/zero", folder + "/z.toml"));
    // A folder whose name ends in .md must not be taken for a command file.
    QDir().mkpath(folder + "/folder.md");
    // A link to a regular file is read like the file.
    write("~/shared/linked.md", "Shared command\n");
    ASSERT_TRUE(QFile::link(resolve("~/shared/linked.md"), folder + "/linked.md"));
    // Large files are read only in part.
    write("P/.qwen/commands/big.toml", QByteArray(1 << 20, '#') + "\ndescription = \"too far\"\n");
    // A name with a tab or a line break could not be typed as a command, so both files are left
    // out.
    write("P/.qwen/commands/tab\tname.md");
    write("P/.qwen/commands/line\nbreak.md");

    const QList<AgentCommand> qwen = AgentCommands::discover("qwen", project);
    EXPECT_EQ(names(qwen), (QStringList{"big", "linked"}));
    // The description sits behind 1,048,576 filler bytes, beyond the part that is read. The
    // command is still listed, with the fallback text.
    EXPECT_EQ(named(qwen, "big")->description, "Custom command");
    EXPECT_EQ(named(qwen, "linked")->description, "Shared command");

    // A space rules a skill out whether it comes from the folder's name or from the name in the
    // front matter.
    skill("C/skills/my skill");
    skill("C/skills/quoted", "---\nname: \"two words\"\n---\n");
    skill("C/skills/fine");
    // The pipe stands where the skill file should be, so this folder must be skipped without
    // waiting for a writer.
    QDir().mkpath(resolve("C/skills/piped"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(resolve("C/skills/piped/SKILL.md")).constData(), 0600), 0);
    EXPECT_EQ(names(AgentCommands::discover("claude", project)), QStringList{"fine"});
}

TEST_F(Discovery, AtMostFiveHundredFilesPerFolder)
{
    // Creates 520 command files, c000 to c519, and 30 files of another type. Empty command files
    // still count as commands.
    for (int i = 0; i < 520; ++i) {
        write(QString("~/.factory/commands/c%1.md").arg(i, 3, 10, QChar('0')), "");
        if (i < 30) {
            write(QString("~/.factory/commands/skip%1.txt").arg(i), "");
        }
    }
    // Files with other extensions must not use up the limit, or the result could fall below 500
    // when the folder lists some of them early.
    EXPECT_EQ(AgentCommands::discover("droid", project).size(), 500);
}

} // namespace
