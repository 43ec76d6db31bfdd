/*
 * Checks how an agent program's slash commands are listed, cached and searched. A provider name is
 * first turned into a canonical id, which picks the built-in table and, through the cache, the
 * discovered commands that follow it. The cache tests swap real discovery for a function that
 * records its calls and advance a manual clock, so a cached answer can be told from a new one
 * without waiting. The matching tests work on finished lists and need no cache.
 */
#include "slash_commands/AgentCommandCache.h"
#include "slash_commands/AgentCommandCatalog.h"
#include "slash_commands/AgentCommands.h"
#include "support/CommandTestKit.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace {

using namespace CommandTestKit;
using namespace std::chrono_literals;

AgentCommand custom(const QString& name, const QString& description = "Custom command")
{
    return {name, description, std::nullopt, AgentCommand::Kind::runs(), AgentCommand::Source::custom()};
}

// A cache whose discovery is a counted stand-in.
struct CountingCache {
    QStringList calls;  // "id|project" per discovery
    // Returned by the next discovery; a test changes it between calls so that a cached answer
    // differs from a new one.
    QList<AgentCommand> found;
    // The function keeps a pointer to this object, so a CountingCache must stay where it was made.
    // Declared last, the cache is built after the two members it uses and destroyed before them.
    AgentCommandCache cache{[this](const QString& id, const QString& project) {
        calls << id + "|" + project;
        return found;
    }};
};

TEST(AgentCommandsList, CanonicalIds)
{
    // Known aliases are replaced, while names without one, even the empty string, come back
    // unchanged. The lookup is case-sensitive, so "Claude" does not become "claude".
    const struct {
        const char* provider;
        const char* id;
    } cases[] = {
        {"claude", "claude"}, {"aider", "aider"},   {"cursor-agent", "cursor"}, {"kiro-cli", "kiro"},
        {"cursor", "cursor"}, {"antigravity-cli", "agy"}, {"pi", "pi"},     {"Claude", "Claude"},
        {"", ""},             {"unknown", "unknown"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AgentCommands::canonicalId(c.provider), c.id) << c.provider;
    }
}

TEST(AgentCommandsList, BuiltInsFirstThenDiscoveredNamesNotBuiltIn)
{
    CountingCache counting;
    // "Review" differs from the built-in "review" by case and therefore stays, while the exact
    // "review" gives way to the built-in. Two of the three are added.
    counting.found = {custom("Review"), custom("deploy"), custom("review", "Mine")};
    const QList<AgentCommand> claude = AgentCommands::list("claude", "/work/app", counting.cache);
    const QList<AgentCommand>& table = AgentCommandCatalog::builtIns().value("claude");
    ASSERT_EQ(claude.size(), table.size() + 2);
    EXPECT_EQ(claude.first(table.size()), table);
    EXPECT_EQ(described(claude.sliced(table.size())), (QStringList{"Review=custom", "deploy=custom"}));
    EXPECT_EQ(named(claude, "review")->description, "Review a pull request");

    EXPECT_EQ(AgentCommands::list("cursor-agent", "/work/app", counting.cache).first(),
              AgentCommandCatalog::builtIns().value("cursor").first());
    // All three names are added here, as none of them is in kiro's table.
    EXPECT_EQ(AgentCommands::list("kiro-cli", "/work/app", counting.cache).size(),
              AgentCommandCatalog::builtIns().value("kiro").size() + 3);
    // Discovery receives the canonical id, not the provider name the caller used.
    EXPECT_EQ(counting.calls, (QStringList{"claude|/work/app", "cursor|/work/app", "kiro|/work/app"}));
}

TEST(AgentCommandsList, ProgramsWithoutTableOrFoldersListNothing)
{
    TestEnvironment::writeFile(TestEnvironment::path(".claude/commands/x.md"), "x\n");
    for (const char* provider : {"pi", "nobody", ""}) {
        EXPECT_TRUE(AgentCommands::list(provider, TestEnvironment::home()).isEmpty()) << provider;
    }
}

TEST(AgentCommandsList, CacheKeepsDiscoveryTwentySecondsPerProgramAndProject)
{
    ManualClock clock;
    CountingCache counting;
    counting.found = {custom("deploy")};
    const auto list = [&](const char* provider, const char* project) {
        return AgentCommands::list(provider, project, counting.cache);
    };

    EXPECT_EQ(names(list("codex", "/a")).last(), "deploy");
    counting.found = {custom("changed")};
    // One millisecond short of the limit. The source now says "changed", so "deploy" can only come
    // from the cache.
    clock.advance(19999ms);
    EXPECT_EQ(names(list("codex", "/a")).last(), "deploy");
    EXPECT_EQ(counting.calls.size(), 1);

    // Each of these differs from "codex|/a" in one half of the key, so each needs its own
    // discovery. A relative project is passed on as it stands.
    list("codex", "/b");
    list("codex", "relative");
    list("claude", "/a");
    EXPECT_EQ(counting.calls, (QStringList{"codex|/a", "codex|/b", "codex|relative", "claude|/a"}));

    clock.advance(1ms);  // 20 s after the first discovery
    // At exactly 20 s the entry has expired. This fifth discovery starts a new period, which
    // serves the repeat below.
    EXPECT_EQ(names(list("codex", "/a")).last(), "changed");
    EXPECT_EQ(counting.calls.size(), 5);
    list("codex", "/a");
    EXPECT_EQ(counting.calls.size(), 5);

    // A clock set back does not keep the entry fresh until it catches up.
    clock.setNow(clock.now().addSecs(-3600));
    list("codex", "/a");
    EXPECT_EQ(counting.calls.size(), 6);
}

TEST(AgentCommandsList, StoredTimeIsTakenAfterDiscovery)
{
    ManualClock clock;
    QStringList calls;
    AgentCommandCache cache([&](const QString& id, const QString&) {
        calls << id;
        clock.setNow(clock.now().addSecs(5));  // a slow disk
        return QList<AgentCommand>{};
    });
    (void)cache.cached("codex", "/a");
    // Now 19 s after discovery ended but 24 s after it began, so a time taken at the start would
    // have expired. The single call also shows that an empty result is cached.
    clock.advance(19s);
    (void)cache.cached("codex", "/a");
    EXPECT_EQ(calls.size(), 1);
}

TEST(AgentCommandsList, UnreadableProjectFilesDoNotStallTheList)
{
    const QString commands = TestEnvironment::path("work/app/.qwen/commands");
    QDir().mkpath(commands);
    // Opening a named pipe for reading blocks until something writes to it, and /dev/zero never
    // ends, so reading either one like a normal file would hang the list.
    ASSERT_EQ(::mkfifo(QFile::encodeName(commands + "/x.toml").constData(), 0600), 0);
    ASSERT_TRUE(QFile::link("/dev/zero", commands + "/y.md"));
    TestEnvironment::writeFile(commands + "/ok.md", "Fine\n");
    AgentCommandCache cache;
    const QList<AgentCommand> qwen = AgentCommands::list("qwen", TestEnvironment::path("work/app"), cache);
    // Only ok.md adds a row.
    EXPECT_EQ(qwen.size(), AgentCommandCatalog::builtIns().value("qwen").size() + 1);
    EXPECT_EQ(qwen.last().name, "ok");
}

TEST(AgentCommandsMatches, OrdersNamePrefixThenNameThenDescription)
{
    const QList<AgentCommand>& claude = AgentCommandCatalog::builtIns().value("claude");
    // For "mo", model starts with the query, memory contains it, and the other three match by
    // description alone. Within a group the names are not sorted: statusline comes before status.
    const struct {
        const char* query;
        QStringList expected;
    } cases[] = {
        {"plug", {"plugin", "reload-plugins"}},
        {"PLUG", {"plugin", "reload-plugins"}},
        {"stat", {"statusline", "status"}},
        {"mo", {"model", "memory", "plan", "cd", "status"}},
        {"summar", {"compact", "autocompact"}},
        {"zzz", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(names(matchingCommands(c.query, claude)), c.expected) << c.query;
    }
    EXPECT_EQ(matchingCommands("", claude), claude);
    // Pins the size of claude's table, so adding or removing a built-in means changing this number
    // too.
    EXPECT_EQ(matchingCommands("", claude).size(), 56);

    // Lower-casing is full and locale-free; hints and sources play no part.
    const QList<AgentCommand> mixed{custom(QString::fromUtf8("Ärger")), custom("x", "STRASSE"),
                                    {"y", "none", "[deploy]", AgentCommand::Kind::runs(), AgentCommand::Source::skill()}};
    EXPECT_EQ(names(matchingCommands(QString::fromUtf8("ä"), mixed)), QStringList{QString::fromUtf8("Ärger")});
    EXPECT_EQ(names(matchingCommands("strasse", mixed)), QStringList{"x"});
    EXPECT_TRUE(matchingCommands("deploy", mixed).isEmpty());
}

} // namespace
