/*
 * Checks the built-in slash command tables and the value type their rows are made of. The first
 * test walks every table and compares it with what a lookup by program name offers, then searches
 * each row by its own name. The second pins single rows whose kind or hint differs between
 * programs that share a command name. The last changes one field at a time to show that equality
 * and hashing notice it while the id does not.
 */
#include "slash_commands/AgentCommandCatalog.h"

#include "model/HerdrProvider.h"
#include "slash_commands/AgentCommandCache.h"
#include "slash_commands/AgentCommands.h"

#include <gtest/gtest.h>

#include <QSet>

#include <algorithm>

TEST(AgentCommandCatalog, EveryRowIsReachableFromItsProgram)
{
    const auto& all = AgentCommandCatalog::builtIns();
    ASSERT_FALSE(all.isEmpty());
    // The loader finds nothing, so list() can return built-in rows only and may be compared with a
    // whole table.
    AgentCommandCache cache([](const QString&, const QString&) { return QList<AgentCommand>{}; });
    // A Herdr program with a table gets it whether Herdr names it by id or the pane runs its executable.
    for (const HerdrProvider& provider : HerdrProvider::all()) {
        const QString key = AgentCommands::canonicalId(provider.id);
        // Programs without a table are passed over, not failed.
        if (all.contains(key)) {
            EXPECT_EQ(AgentCommands::list(provider.executable, QString(), cache), all.value(key)) << key.toStdString();
        }
    }
    // Each table is offered, whole and in order, for its own program.
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        const QList<AgentCommand>& table = *it;
        // A key must already be in canonical form, or a lookup that canonicalises the program name
        // first would miss the table.
        EXPECT_EQ(AgentCommands::canonicalId(it.key()), it.key());
        ASSERT_FALSE(table.isEmpty());
        const QList<AgentCommand> offered = AgentCommands::list(it.key(), QString(), cache);
        EXPECT_EQ(offered, table);
        QSet<QString> names;
        for (const AgentCommand& command : table) {
            SCOPED_TRACE(command.name.toStdString());
            EXPECT_FALSE(names.contains(command.name));
            names.insert(command.name);
            EXPECT_FALSE(command.description.trimmed().isEmpty());
            EXPECT_EQ(command.source, AgentCommand::Source::builtIn());
            // A row without arguments has no hint at all; an empty hint is not allowed.
            EXPECT_TRUE(!command.argumentHint || !command.argumentHint->isEmpty());
            // Typing the whole name finds the row, ahead of every row that only mentions it.
            const QList<AgentCommand> found = matchingCommands(command.name, offered);
            // indexOf compares whole rows, so a row of the same name with another description does
            // not count as found.
            const qsizetype at = found.indexOf(command);
            ASSERT_GE(at, 0);
            // Rows ahead of the match must at least begin with the typed text. For "model", a row
            // named "models" could come first, but one that has the word only in its description
            // could not.
            for (qsizetype i = 0; i < at; ++i) {
                EXPECT_TRUE(found[i].name.startsWith(command.name, Qt::CaseInsensitive)) << found[i].name.toStdString();
            }
        }
    }
    // The researched tables are the built-in tables of the programs they were researched for.
    const auto& researched = AgentCommandCatalog::researched();
    EXPECT_FALSE(researched.isEmpty());
    for (auto it = researched.cbegin(); it != researched.cend(); ++it) {
        // value() gives an empty list for an unknown key, so a filled researched table that was
        // never added to the built-in ones fails here.
        EXPECT_EQ(all.value(it.key()), *it) << it.key().toStdString();
    }
}

TEST(AgentCommandCatalog, NativeRowsAndSharedNames)
{
    // Returns a copy, since value() hands out a temporary list that is gone after the loop. A
    // missing row is reported and replaced by a blank one, so the remaining checks still run.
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
    EXPECT_EQ(find("codex", "resume").kind, AgentCommand::Kind::screen());
    EXPECT_EQ(find("codex", "usage").kind, AgentCommand::Kind::native(NativeCommand::usage));
    EXPECT_EQ(find("kimi", "skill:<name>").kind, AgentCommand::Kind::runs());
    EXPECT_EQ(find("grok", "model").argumentHint, "<name>");
    EXPECT_EQ(find("grok", "effort").argumentHint, std::nullopt);

    QStringList nativeContext;
    for (auto it = AgentCommandCatalog::builtIns().cbegin(); it != AgentCommandCatalog::builtIns().cend(); ++it) {
        for (const AgentCommand& command : *it) {
            if (command.kind.type() == AgentCommand::Kind::Case::native) {
                EXPECT_TRUE(it.key() == "claude" || it.key() == "codex") << it.key().toStdString();
            }
            // The key is added once per matching row, so a second such row in the same table would
            // also break the comparison below.
            if (command.name == "context" && command.kind == AgentCommand::Kind::native(NativeCommand::context)) {
                nativeContext << it.key();
            }
        }
    }
    EXPECT_EQ(nativeContext, QStringList{"claude"});
}

TEST(AgentCommand, EqualityAndHashCoverEveryField)
{
    const AgentCommand base{"deploy", "Ship it", std::nullopt, AgentCommand::Kind::runs(), AgentCommand::Source::custom()};
    // Applies one change to a fresh copy, so each variant differs from base in a single field.
    auto with = [&](auto change) {
        AgentCommand copy = base;
        change(copy);
        return copy;
    };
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
        EXPECT_EQ(variant.id(), base.id());
        EXPECT_NE(variant, base);
        hashes.insert(qHash(variant));
    }
    // The set drops equal values, so seven variants and base give eight entries only if no two
    // hashes match. This also separates a missing hint from an empty one, and two plugin names
    // from each other.
    EXPECT_EQ(hashes.size(), 1 + static_cast<qsizetype>(std::size(variants)));
    EXPECT_EQ(qHash(with([](AgentCommand&) {})), qHash(base));
    EXPECT_NE(AgentCommand::Kind::native(NativeCommand::model), AgentCommand::Kind::native(NativeCommand::context));
}
