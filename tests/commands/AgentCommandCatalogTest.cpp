/*
 * Checks the built-in slash command tables and the value semantics of their rows. The first test
 * pins each table's size, mix of kinds and end rows, then compares the researched tables with the
 * merged built-ins. The second looks up single rows whose kind or hint differs between tables
 * sharing a command name. The last varies one field of a command at a time to see equality and
 * hash react. The catalog tests only read the catalog, so the tests can run in any order.
 */
#include "commands/AgentCommandCatalog.h"

#include <gtest/gtest.h>

#include <QSet>

#include <algorithm>

namespace {

using Case = AgentCommand::Kind::Case;

// Compares the case alone, so native rows count together whichever native command they carry.
int countOf(const QList<AgentCommand>& table, Case kind)
{
    return static_cast<int>(std::count_if(table.begin(), table.end(),
                                          [kind](const AgentCommand& c) { return c.kind.type() == kind; }));
}

} // namespace

// The expected figures are tied together: runs, screen and native add up to rows in each line
// (claude: 25 + 26 + 5 = 56), and the rows add up to the 800 checked below. Adding or removing a
// command means changing its table's line and the totals.
TEST(AgentCommandCatalog, TablesHaveTheirRowsKindsAndEnds)
{
    const struct {
        const char* key;
        int rows, runs, screen, native;
        const char* first;
        const char* last;
    } tables[] = {
        {"claude", 56, 25, 26, 5, "clear", "exit"},
        {"codex", 32, 21, 9, 2, "model", "quit"},
        {"aider", 41, 41, 0, 0, "add", "web"},
        {"cline", 14, 4, 10, 0, "settings", "quit"},
        {"copilot", 76, 52, 24, 0, "add-dir", "move"},
        {"cursor", 36, 27, 9, 0, "model", "bedrock"},
        {"devin", 56, 49, 7, 0, "mode", "archive"},
        {"droid", 49, 28, 21, 0, "account", "tree"},
        {"gemini", 38, 23, 15, 0, "about", "vim"},
        {"grok", 60, 32, 28, 0, "quit", "dream"},
        {"kilo", 40, 21, 19, 0, "sessions", "tasks"},
        {"kimi", 36, 28, 8, 0, "help", "exit"},
        {"kiro", 46, 32, 14, 0, "help", "changelog"},
        {"letta", 52, 34, 18, 0, "agents", "logout"},
        {"opencode", 17, 12, 5, 0, "connect", "unshare"},
        {"qodercli", 74, 33, 41, 0, "new", "release-notes"},
        {"qwen", 77, 52, 25, 0, "init", "quit"},
    };
    const auto& all = AgentCommandCatalog::builtIns();
    // Together with the lookup of each key below, the size proves there is no table beyond those
    // listed.
    ASSERT_EQ(all.size(), 17);
    int rows = 0;
    for (const auto& t : tables) {
        SCOPED_TRACE(t.key);
        // Stops the test on a missing key, because value() would then yield an empty list and
        // first() needs at least one row.
        ASSERT_TRUE(all.contains(t.key));
        const QList<AgentCommand>& table = all.value(t.key);
        rows += table.size();
        EXPECT_EQ(table.size(), t.rows);
        EXPECT_EQ(countOf(table, Case::runs), t.runs);
        EXPECT_EQ(countOf(table, Case::screen), t.screen);
        EXPECT_EQ(countOf(table, Case::native), t.native);
        EXPECT_EQ(table.first().name, t.first);
        EXPECT_EQ(table.last().name, t.last);
        QSet<QString> names;
        for (const AgentCommand& command : table) {
            // Looks before inserting, so the second row of a repeated name is the one reported.
            EXPECT_FALSE(names.contains(command.name)) << command.name.toStdString();
            names.insert(command.name);
            EXPECT_FALSE(command.description.trimmed().isEmpty()) << command.name.toStdString();
            EXPECT_EQ(command.source, AgentCommand::Source::builtIn());
            // A command without arguments has no hint at all; an empty string is not accepted in
            // its place.
            EXPECT_TRUE(!command.argumentHint || !command.argumentHint->isEmpty());
        }
    }
    EXPECT_EQ(rows, 800);

    const auto& researched = AgentCommandCatalog::researched();
    int researchedRows = 0;
    int researchedScreens = 0;
    for (auto it = researched.cbegin(); it != researched.cend(); ++it) {
        researchedRows += it->size();
        researchedScreens += countOf(*it, Case::screen);
        // Each researched table must appear among the built-ins under the same key with equal rows
        // in the same order.
        EXPECT_EQ(all.value(it.key()), *it);
    }
    EXPECT_EQ(researched.size(), 15);
    // These totals equal the full ones less claude and codex: 800 - 56 - 32 = 712 rows and 279 -
    // 26 - 9 = 244 screens.
    EXPECT_EQ(researchedRows, 712);
    EXPECT_EQ(researchedScreens, 244);
}

TEST(AgentCommandCatalog, NativeRowsAndSharedNames)
{
    // Returns a copy, since the list it searches is a temporary. An unknown name records a failure
    // and yields a default command, so the remaining expectations still run.
    const auto find = [](const char* table, const char* name) {
        for (const AgentCommand& command : AgentCommandCatalog::builtIns().value(table)) {
            if (command.name == name) {
                return command;
            }
        }
        ADD_FAILURE() << table << " has no " << name;
        return AgentCommand{};
    };
    EXPECT_EQ(find("claude", "effort").kind, AgentCommand::Kind::native(NativeCommand::model));
    EXPECT_EQ(find("claude", "effort").argumentHint, "[low|medium|high|xhigh|max]");
    EXPECT_EQ(find("claude", "resume").kind, AgentCommand::Kind::native(NativeCommand::resume));
    // The same name may behave differently per table: resume is native for claude but a screen for
    // codex.
    EXPECT_EQ(find("codex", "resume").kind, AgentCommand::Kind::screen());
    EXPECT_EQ(find("codex", "usage").kind, AgentCommand::Kind::native(NativeCommand::usage));
    EXPECT_EQ(find("kimi", "skill:<name>").kind, AgentCommand::Kind::runs());
    EXPECT_EQ(find("grok", "model").argumentHint, "<name>");
    EXPECT_EQ(find("grok", "effort").argumentHint, std::nullopt);

    QStringList nativeContext;
    // Begin and end come from separate calls, so builtIns() has to return the same container each
    // time.
    for (auto it = AgentCommandCatalog::builtIns().cbegin(); it != AgentCommandCatalog::builtIns().cend(); ++it) {
        for (const AgentCommand& command : *it) {
            if (command.kind.type() == Case::native) {
                EXPECT_TRUE(it.key() == "claude" || it.key() == "codex") << it.key().toStdString();
            }
            if (command.name == "context" && command.kind == AgentCommand::Kind::native(NativeCommand::context)) {
                nativeContext << it.key();
            }
        }
    }
    // Comparing the whole list also catches a second match, which would add its key again.
    EXPECT_EQ(nativeContext, QStringList{"claude"});
}

TEST(AgentCommand, EqualityAndHashCoverEveryField)
{
    const AgentCommand base{"deploy", "Ship it", std::nullopt, AgentCommand::Kind::runs(), AgentCommand::Source::custom()};
    // Applies one change to a fresh copy of base, so each variant differs from it in a single
    // field.
    auto with = [&](auto change) {
        AgentCommand copy = base;
        change(copy);
        return copy;
    };
    // The empty hint is listed beside the filled one to show that "" differs from no hint, and the
    // two plugin sources to show that the plugin's name counts.
    const AgentCommand variants[] = {
        with([](AgentCommand& c) { c.argumentHint = "[target]"; }),
        with([](AgentCommand& c) { c.argumentHint = ""; }),
        with([](AgentCommand& c) { c.description = "Ship"; }),
        with([](AgentCommand& c) { c.kind = AgentCommand::Kind::screen(); }),
        with([](AgentCommand& c) { c.kind = AgentCommand::Kind::native(NativeCommand::usage); }),
        with([](AgentCommand& c) { c.source = AgentCommand::Source::plugin("tools"); }),
        with([](AgentCommand& c) { c.source = AgentCommand::Source::plugin("other"); }),
    };
    QSet<size_t> hashes{qHash(base)};
    for (const AgentCommand& variant : variants) {
        // The id stays the same through all these changes, so it can't stand in for equality.
        EXPECT_EQ(variant.id(), base.id());
        EXPECT_NE(variant, base);
        hashes.insert(qHash(variant));
    }
    // Equal hashes would collapse in the set, so base and the seven variants must leave eight
    // entries.
    EXPECT_EQ(hashes.size(), 1 + static_cast<qsizetype>(std::size(variants)));
    EXPECT_EQ(qHash(with([](AgentCommand&) {})), qHash(base));
    EXPECT_NE(AgentCommand::Kind::native(NativeCommand::model), AgentCommand::Kind::native(NativeCommand::context));
}
