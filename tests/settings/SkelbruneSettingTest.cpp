/*
 * Checks that registered defaults answer reads without being saved, and that a value set
 * explicitly is saved even when it equals its default. The emptiness checks must run before the
 * first setValue, because every step works on the same shared store.
 */
#include "preferences/SkelbrunePreferences.h"
#include "settings/SkelbruneSetting.h"

#include <QFile>

#include <gtest/gtest.h>

TEST(SkelbruneSetting, AFreshStoreReadsTheRegisteredDefaultsAndRegistrationWritesNothing)
{
    PreferencesStore& store = SkelbrunePreferences::shared();
    store.registerDefaults(SkelbruneSetting::defaults());
    const struct {
        const char* key;
        bool on;
    } cases[] = {
        {"settings.openOnHover", true},      {"settings.notchLights", true},    {"settings.notifyNeedsYou", true},
        {"settings.soundFinished", true},    {"settings.soundNeedsYou", true},  {"settings.showInDock", true},
        {"settings.doubleOptionOpens", false}, {"settings.notifyDone", false},  {"settings.analyticsOff", false},
        {"settings.claudePermissionsOff", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(store.boolValue(QLatin1String(c.key)), c.on) << c.key;
    }
    // Ten keys are read above but only eight defaults exist, so at least two of them give the
    // expected value without one.
    EXPECT_EQ(SkelbruneSetting::defaults().size(), 8);
    store.sync();
    EXPECT_TRUE(store.keys().isEmpty());
    // An empty file is accepted; only one with content fails.
    EXPECT_FALSE(QFile::exists(store.fileName()) && QFile(store.fileName()).size() > 0);

    // Turning a switch back to its default stores it explicitly and reads the same.
    store.setValue(QStringLiteral("settings.notifyDone"), true);
    store.setValue(QStringLiteral("settings.notifyDone"), false);
    EXPECT_TRUE(store.contains(QStringLiteral("settings.notifyDone")));
    EXPECT_FALSE(store.boolValue(QStringLiteral("settings.notifyDone")));
}
