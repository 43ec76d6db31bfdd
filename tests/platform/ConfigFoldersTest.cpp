/*
 * Runs the folder lookups against tables of environment values, unset, empty, relative or
 * absolute, with the folder expected for each. Every row sets one variable through a
 * ScopedEnvironment, checks what ConfigFolders answers and then the paths other classes give under
 * the same setting. Those are expected as the row's folder, with a fixed tail where there is one,
 * so a class that resolved the variable by a rule of its own would fail even where ConfigFolders
 * is right.
 */
#include "bridges/ClaudePermissions.h"
#include "bridges/CodexLocalServer.h"
#include "platform/ApplicationSupport.h"
#include "platform/ConfigFolders.h"
#include "platform/LaunchAtLogin.h"
#include "preferences/PreferencesStore.h"
#include "slash_commands/ResumeEntries.h"
#include "support/ScopedEnvironment.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

// Every reader of Claude Code's folder takes CLAUDE_CONFIG_DIR by one rule: an empty or relative value
// counts as unset, never as the root folder or a folder under the working folder.
TEST(ConfigFolders, EmptyOrRelativeClaudeConfigDirCountsAsUnset)
{
    const QString home = TestEnvironment::home();
    // Asked for with a trailing slash, and the last row expects the very same string back: the
    // comparison is by text, so a lookup that tidied the path would fail.
    const QString elsewhere = TestEnvironment::path("elsewhere/");
    const struct {
        const char* name;
        // No value stands for an absent variable, a separate case from one set to an empty string.
        std::optional<QString> value;
        QString folder;
    } cases[] = {
        {"unset", std::nullopt, home + "/.claude"},
        {"empty", QString(""), home + "/.claude"},
        {"relative", QString("claude"), home + "/.claude"},
        {"dot", QString("."), home + "/.claude"},
        {"absolute, used as given", elsewhere, elsewhere},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made inside the loop, so its lifetime ends with the row and no two rows share one.
        ScopedEnvironment environment;
        environment.set("CLAUDE_CONFIG_DIR", c.value);
        EXPECT_EQ(platform::ConfigFolders::claude(), c.folder);
        EXPECT_EQ(ClaudePermissions::settingsPath(), c.folder + "/settings.json");
        EXPECT_EQ(ResumeEntries::claudeFolder(), c.folder);
    }
}

// CODEX_HOME by the same rule: the control socket never moves to the root folder or the working folder.
TEST(ConfigFolders, EmptyOrRelativeCodexHomeCountsAsUnset)
{
    const QString home = TestEnvironment::home();
    const QString elsewhere = TestEnvironment::path("elsewhere/");
    const struct {
        const char* name;
        std::optional<QString> value;
        QString folder;
    } cases[] = {
        {"unset", std::nullopt, home + "/.codex"},
        {"empty", QString(""), home + "/.codex"},
        {"relative", QString("codex"), home + "/.codex"},
        {"absolute, used as given", elsewhere, elsewhere},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnvironment environment;
        environment.set("CODEX_HOME", c.value);
        EXPECT_EQ(platform::ConfigFolders::codex(), c.folder);
        // With the relative value "codex" this is home +
        // "/.codex/app-server-control/app-server-control.sock".
        EXPECT_EQ(CodexLocalServer::socketPath(), c.folder + "/app-server-control/app-server-control.sock");
    }
}

// A relative XDG_CONFIG_HOME is ignored, as the XDG rules say; the preferences never land in the
// working folder.
TEST(ConfigFolders, RelativeXdgConfigHomeIsIgnored)
{
    // The absolute folder is asked for without a trailing slash here, so these rows do not settle
    // whether one would be kept.
    const QString home = TestEnvironment::home();
    const struct {
        const char* name;
        std::optional<QString> value;
        QString folder;
    } cases[] = {
        {"unset", std::nullopt, home + "/.config"},
        {"empty", QString(""), home + "/.config"},
        {"relative", QString("config"), home + "/.config"},
        {"absolute", TestEnvironment::path("cfg"), TestEnvironment::path("cfg")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnvironment environment;
        environment.set("XDG_CONFIG_HOME", c.value);
        EXPECT_EQ(platform::ConfigFolders::configHome(), c.folder);
        EXPECT_EQ(PreferencesStore::pathFor("d"), c.folder + "/Skelbrune/d.ini");
        // Lower case here, unlike the preferences folder above; both are compared exactly.
        EXPECT_EQ(platform::LaunchAtLogin::desktopFilePath(), c.folder + "/autostart/skelbrune.desktop");
    }
}

// The same rule for XDG_DATA_HOME: with the relative value "data" the support folder is home +
// "/.local/share/Skelbrune", not a "data" folder under the working folder.
TEST(ConfigFolders, RelativeXdgDataHomeIsIgnored)
{
    const QString home = TestEnvironment::home();
    const struct {
        const char* name;
        std::optional<QString> value;
        QString folder;
    } cases[] = {
        {"unset", std::nullopt, home + "/.local/share"},
        {"empty", QString(""), home + "/.local/share"},
        {"relative", QString("data"), home + "/.local/share"},
        {"absolute", TestEnvironment::path("data"), TestEnvironment::path("data")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnvironment environment;
        environment.set("XDG_DATA_HOME", c.value);
        EXPECT_EQ(platform::ConfigFolders::dataHome(), c.folder);
        EXPECT_EQ(platform::applicationSupportFolder(), c.folder + "/Skelbrune");
    }
}
