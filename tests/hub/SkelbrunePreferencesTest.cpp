/*
 * Checks which command lines select fixture mode: --snapshot, --snapshot-rail and arguments that
 * begin with --check- do, even in first place, where the program name stands, while --check alone
 * and --checkx do not.
 */
#include "hub/SkelbrunePreferences.h"

#include <gtest/gtest.h>

TEST(SkelbrunePreferences, FixtureModeFromArguments)
{
    const struct {
        QStringList arguments;
        bool fixture;
    } cases[] = {
        {{"skelbrune", "--check-discovery-live"}, true},
        {{"skelbrune", "--snapshot"}, true},
        {{"skelbrune", "--snapshot-rail"}, true},
        {{"skelbrune", "--check"}, false},
        {{"skelbrune", "--checkx"}, false},
        {{"skelbrune", "-check-x"}, false},
        {{"--check-as-program"}, true},
        {{"skelbrune"}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SkelbrunePreferences::isFixture(c.arguments), c.fixture) << c.arguments.join(' ').toStdString();
    }
}
