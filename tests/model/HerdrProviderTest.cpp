/*
 * Checks the built-in provider table, the lookup into it and the note shown for a provider. The
 * first test walks the real rows and enforces rules that a newly added row must also meet; the
 * others pin chosen ids, exact note texts and value comparison. Lookup tries the id before the
 * integration name, and the note depends first on whether the program can be launched.
 */
#include "model/HerdrProvider.h"

#include <gtest/gtest.h>

#include <QSet>

TEST(HerdrProvider, EveryRowIsFoundAndRowsWithAnIntegrationComeFirst)
{
    const auto& all = HerdrProvider::all();
    ASSERT_FALSE(all.isEmpty());
    QSet<QString> ids;
    // Flips at the first row without an integration. Any later row that has one then fails, which
    // keeps the two groups from mixing.
    bool integrationsEnded = false;
    for (const HerdrProvider& row : all) {
        SCOPED_TRACE(row.id.toStdString());
        EXPECT_FALSE(ids.contains(row.id));
        ids.insert(row.id);
        EXPECT_FALSE(row.name.isEmpty());
        EXPECT_FALSE(row.executable.isEmpty());
        // What Herdr reports, by id or by integration target, leads back to this row.
        EXPECT_EQ(HerdrProvider::find(row.id), row);
        if (row.integration) {
            EXPECT_FALSE(integrationsEnded);
            EXPECT_FALSE(row.integration->isEmpty());
            const auto byIntegration = HerdrProvider::find(*row.integration);
            ASSERT_TRUE(byIntegration.has_value());
            // Another row may answer here, but only if its id equals this integration name,
            // because ids are matched first.
            EXPECT_TRUE(*byIntegration == row || byIntegration->id == *row.integration);
        } else {
            integrationsEnded = true;
        }
        // A program the app cannot start says so, whatever else is known of it.
        if (!row.launchable) {
            EXPECT_TRUE(row.note().startsWith("Connects automatically")) << row.note().toStdString();
        }
    }
    // The position of this row is fixed, so a new row with an integration has to go after it.
    EXPECT_EQ(all.first().id, "codex");
    EXPECT_EQ(HerdrProvider::find("claude")->name, "Claude Code");
}

TEST(HerdrProvider, FindMatchesIdThenIntegrationExactly)
{
    // "antigravity-cli" is an integration name and leads to the row "agy". Matching is exact:
    // other letter case, a leading space or a longer form such as "cursor-agent" finds nothing.
    const struct {
        const char* text;
        const char* expected;  // nullptr: nothing found
    } cases[] = {
        {"", nullptr},           {"claude", "claude"},  {"antigravity-cli", "agy"}, {"agy", "agy"},
        {"kiro-cli", nullptr},   {"CLAUDE", nullptr},   {"Codex", nullptr},         {"amp", "amp"},
        {"cursor-agent", nullptr}, {"cursor", "cursor"}, {" claude", nullptr},
    };
    for (const auto& c : cases) {
        const auto found = HerdrProvider::find(QString::fromUtf8(c.text));
        if (c.expected) {
            ASSERT_TRUE(found.has_value()) << c.text;
            EXPECT_EQ(found->id, c.expected) << c.text;
        } else {
            EXPECT_FALSE(found.has_value()) << c.text;
        }
    }
}

TEST(HerdrProvider, Notes)
{
    const QString notLaunchable =
        "Connects automatically when this agent reports itself from a Herdr pane. Use its own launcher in Herdr.";
    const QString interactive = "Interactive terminal: chat, approvals, model menus, files and provider commands.";
    // Each id must exist in the table, since the lookup result is used directly. The rows cover
    // the separate note texts, with the interactive sentence for providers that have no special
    // remark.
    const struct {
        const char* id;
        QString note;
    } cases[] = {
        {"command", notLaunchable},
        {"crush", notLaunchable},
        {"prime", notLaunchable},
        {"letta", "Experimental integration. Interactive controls are available; setup may require attention."},
        {"gemini", "Herdr marks detection as less tested. The interactive terminal remains available when status is uncertain."},
        {"cline", "Herdr marks detection as less tested. The interactive terminal remains available when status is uncertain."},
        {"omp", "Install the integration for agent status. Interactive menus and approvals stay available in the terminal."},
        {"mastracode", "Install the integration for agent status. Interactive menus and approvals stay available in the terminal."},
        {"codex", "Formatted chat and interactive terminal controls."},
        {"claude", "Formatted chat and interactive terminal controls."},
        {"amp", interactive},
        {"agy", interactive},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HerdrProvider::find(c.id)->note(), c.note) << c.id;
    }
    // The launchable test comes first, whatever the id says.
    HerdrProvider codexOff = *HerdrProvider::find("codex");
    // Changes a copy, so the table row stays as it is. With this one flag off, "codex" loses its
    // formatted-chat note and gets the general one.
    codexOff.launchable = false;
    EXPECT_EQ(codexOff.note(), notLaunchable);
}

TEST(HerdrProvider, EqualityAndHashUseAllFields)
{
    const HerdrProvider a{"x", "X", "x", std::nullopt, true};
    const HerdrProvider b{"x", "X", "x", std::nullopt, true};
    EXPECT_EQ(a, b);
    // Equal values must hash alike, or lookups in hashed containers would miss them.
    EXPECT_EQ(qHash(a), qHash(b));
    HerdrProvider c = a;
    c.launchable = false;
    EXPECT_NE(a, c);
    HerdrProvider d = a;
    // Qt treats a null and an empty string as equal, so the difference comes from the optional
    // holding a value at all.
    d.integration = QString();  // present but empty differs from absent
    EXPECT_NE(a, d);
    // Unequal values may in general share a hash; this pair shows that the presence of an
    // integration feeds into it.
    EXPECT_NE(qHash(a), qHash(d));
}
