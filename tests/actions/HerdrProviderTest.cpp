/*
 * Pins down the provider catalogue: its size and order, the rows that break the usual pattern,
 * lookup by text, the note shown for a provider, and equality with hashing. The tests share no
 * state and work on rows from all and find, or on local copies and hand-built values. Adding,
 * removing or moving a catalogue row means updating the expected size, positions and lists here.
 */
#include "actions/HerdrProvider.h"

#include <gtest/gtest.h>

TEST(HerdrProvider, CatalogueShape)
{
    const auto& all = HerdrProvider::all();
    ASSERT_EQ(all.size(), 27);
    EXPECT_EQ(all[0].id, "codex");
    EXPECT_EQ(all[1].id, "claude");
    EXPECT_EQ(all[1].name, "Claude Code");
    EXPECT_EQ(all[26].id, "prime");

    // Collecting the exceptions into lists makes a failure print the ids involved, and also checks
    // their order in the catalogue.
    QStringList differentExecutable, differentIntegration, withoutIntegration, notLaunchable;
    for (int i = 0; i < all.size(); ++i) {
        const auto& row = all[i];
        if (row.executable != row.id) differentExecutable << row.id + "=" + row.executable;
        if (row.integration && *row.integration != row.id) differentIntegration << row.id + "=" + *row.integration;
        if (!row.integration) withoutIntegration << row.id;
        if (!row.launchable) notLaunchable << row.id;
        // Rows with an integration come first: indexes 0 to 17 have one, and the nine from 18 to
        // 26 are exactly those in withoutIntegration.
        EXPECT_EQ(row.integration.has_value(), i < 18) << row.id.toStdString();
    }
    EXPECT_EQ(differentExecutable, QStringList({"cursor=cursor-agent", "kiro=kiro-cli"}));
    EXPECT_EQ(differentIntegration, QStringList({"agy=antigravity-cli"}));
    EXPECT_EQ(withoutIntegration,
              QStringList({"amp", "kiro", "maki", "gemini", "cline", "muse", "command", "crush", "prime"}));
    EXPECT_EQ(notLaunchable, QStringList({"command", "crush", "prime"}));
}

// Matching is case-sensitive and does not trim. The text antigravity-cli finds agy through its
// integration, while kiro-cli and cursor-agent find nothing because they are only executable
// names. Empty text must not match rows that lack an integration.
TEST(HerdrProvider, FindMatchesIdThenIntegrationExactly)
{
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
            // ASSERT rather than EXPECT, because the next line dereferences the result.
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
    // The fallback note. It applies to amp, which has no integration, and to agy, which has one,
    // so having an integration does not decide it.
    const QString interactive = "Interactive terminal: chat, approvals, model menus, files and provider commands.";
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
        // List only ids that find knows, since its result is dereferenced directly.
        EXPECT_EQ(HerdrProvider::find(c.id)->note(), c.note) << c.id;
    }
    // The launchable test comes first, whatever the id says.
    HerdrProvider codexOff = *HerdrProvider::find("codex");
    // Changes a local copy, so the catalogue row stays launchable. With the flag off, codex loses
    // its formatted chat note and gets the one for command, crush and prime.
    codexOff.launchable = false;
    EXPECT_EQ(codexOff.note(), notLaunchable);
}

// Each variant differs from the same base in a single field, so an inequality can come only from
// that field.
TEST(HerdrProvider, EqualityAndHashUseAllFields)
{
    const HerdrProvider a{"x", "X", "x", std::nullopt, true};
    const HerdrProvider b{"x", "X", "x", std::nullopt, true};
    EXPECT_EQ(a, b);
    // Hashed containers need this: equal values must have equal hashes.
    EXPECT_EQ(qHash(a), qHash(b));
    HerdrProvider c = a;
    c.launchable = false;
    EXPECT_NE(a, c);
    HerdrProvider d = a;
    d.integration = QString();  // present but empty differs from absent
    EXPECT_NE(a, d);
    // Unequal values may share a hash in general, so this asks for more than the usual contract:
    // the hash must tell an absent integration from an empty one.
    EXPECT_NE(qHash(a), qHash(d));
}
