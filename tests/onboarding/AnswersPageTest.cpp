/*
 * Checks the onboarding page whose switch sends Claude Code's permission prompts to the app. A
 * click changes Claude Code's settings file and, if that works, the stored preference; if it
 * fails, the page shows the reason and both the switch and the preference stay as they were. The
 * preference is stored as "off", so its value is the reverse of the switch. The page's animated
 * card runs on a timer that a manual clock drives.
 */
#include "bridges/ClaudePermissions.h"
#include "onboarding/AnswersPage.h"
#include "onboarding/OnboardingButton.h"
#include "onboarding/OnboardingTestSupport.h"
#include "onboarding/PermissionCardArt.h"
#include "preferences/SkelbrunePreferences.h"
#include "ui/SettingsSwitch.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

const QString offKey = QStringLiteral("settings.claudePermissionsOff");

} // namespace

// An installed hook doesn't decide the position: with no preference the switch is on with or
// without it, and a stored "off" wins over an installed hook.
TEST(AnswersPage, theSwitchStartsFromThePreferenceAlone)
{
    const struct {
        const char* name;
        std::optional<bool> off;
        bool hookInstalled;
        bool on;
    } cases[] = {
        {"absent, no hook", std::nullopt, false, true},
        {"absent, hook", std::nullopt, true, true},
        {"off", true, true, false},
        {"on", false, false, true},
    };
    for (const auto& c : cases) {
        auto& preferences = SkelbrunePreferences::shared();
        // Preferences and the settings file are shared between rows, so both are cleared first.
        // The page is built last because it takes its starting position from them.
        preferences.remove(offKey);
        QFile::remove(ClaudePermissions::settingsPath());
        if (c.hookInstalled) {
            ASSERT_TRUE(ClaudePermissions::setInstalled(true));
        }
        if (c.off) {
            preferences.setValue(offKey, *c.off);
        }
        AnswersPage page([] {});
        EXPECT_EQ(page.isOn(), c.on) << c.name;
        EXPECT_EQ(page.toggle()->isChecked(), c.on) << c.name;
    }
}

TEST(AnswersPage, aFailedChangeShowsWhyAndTheSwitchStaysUntilTheFileIsRepaired)
{
    RecordedEvents recorded;
    SkelbrunePreferences::shared().remove(offKey);
    // The JSON breaks off inside an array, so it can't be parsed and the change must fail.
    TestEnvironment::writeFile(ClaudePermissions::settingsPath(), R"({"hooks": {"PermissionRequest": [)");
    int moves = 0;
    AnswersPage page([&moves] { ++moves; });
    page.resize(460, 560);
    page.show();

    QTest::mouseClick(page.toggle(), Qt::LeftButton);
    EXPECT_EQ(page.problem(), "Couldn't change Claude Code's settings: Claude Code's settings.json couldn't be read, "
                              "so it wasn't changed.");
    EXPECT_TRUE(page.isOn());
    EXPECT_TRUE(page.toggle()->isChecked()) << "the switch springs back";
    EXPECT_FALSE(SkelbrunePreferences::shared().contains(offKey));

    // The same click now succeeds, which also has to clear the earlier problem text.
    TestEnvironment::writeFile(ClaudePermissions::settingsPath(), "{}");
    QTest::mouseClick(page.toggle(), Qt::LeftButton);
    EXPECT_EQ(page.problem(), std::nullopt);
    EXPECT_FALSE(page.toggle()->isChecked());
    EXPECT_TRUE(SkelbrunePreferences::shared().boolValue(offKey));
    QTest::mouseClick(page.toggle(), Qt::LeftButton);
    EXPECT_TRUE(ClaudePermissions::isInstalled());
    // The fallback is true, so a missing key would fail here: switching on must store false, not
    // just remove the key.
    EXPECT_FALSE(SkelbrunePreferences::shared().boolValue(offKey, true));

    QTest::keyClick(&page, Qt::Key_Return);
    EXPECT_EQ(moves, 1);
    EXPECT_TRUE(ClaudePermissions::isInstalled()) << "Continue leaves the hook as it is";
    // The failed click reports nothing, and neither does Continue.
    EXPECT_EQ(recorded.events(), QStringList({"setting_changed setting=claude_prompts on=false",
                                              "setting_changed setting=claude_prompts on=true"}));
}

TEST(AnswersPage, theMockIsPressedAfterAMomentThenEveryThreeSecondsWhileShown)
{
    ManualClock clock;
    AnswersPage page([] {});
    page.resize(460, 560);
    page.show();
    // The card is pressed 1.4 s into a cycle and held for 1.6 s, which makes 3 s. The steps add up
    // to 1399, 1400, 2999, 3000, 4399, 4400, 6000 and 7400 ms, so the table ends with the card
    // pressed, as the check after hiding expects.
    const struct {
        std::chrono::milliseconds step;
        bool tapped;
    } timeline[] = {{1399ms, false}, {1ms, true}, {1599ms, true}, {1ms, false},
                    {1399ms, false}, {1ms, true}, {1600ms, false}, {1400ms, true}};
    for (const auto& moment : timeline) {
        clock.advance(moment.step);
        EXPECT_EQ(page.art()->tapped(), moment.tapped);
    }
    page.hide();
    clock.advance(10s);
    EXPECT_TRUE(page.art()->tapped()) << "the loop stops while hidden";
    page.show();
    EXPECT_FALSE(page.art()->tapped()) << "showing again starts released";
    // The wait starts over from the second show, so the press comes a full 1.4 s later.
    clock.advance(1400ms);
    EXPECT_TRUE(page.art()->tapped());
}
