/*
 * Checks the onboarding page that offers the double-tap shortcut and launch at login. The shortcut
 * switch writes a shared preference and also follows writes made elsewhere, while the launch
 * switch mirrors a desktop file on disk. Opening the panel with the shortcut on marks the trial as
 * done, and Control presses light two drawn keys for a moment. Clicks on the page are reported as
 * events, which the tests compare as text.
 */
#include "onboarding/AnswersPage.h"
#include "onboarding/ExtrasPage.h"
#include "onboarding/OnboardingButton.h"
#include "onboarding/OnboardingTestSupport.h"
#include "platform/LaunchAtLogin.h"
#include "platform/NotificationCenter.h"
#include "preferences/SkelbrunePreferences.h"
#include "services/SkelbruneModel.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"
#include "ui/SettingsSwitch.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

const QString shortcutKey = QStringLiteral("settings.doubleOptionOpens");

class ExtrasPageTest : public testing::Test {
protected:
    ExtrasPage& open()
    {
        page = std::make_unique<ExtrasPage>(model, [this] { ++moves; });
        page->resize(460, 560);
        page->show();
        return *page;
    }
    // windowHandle() is null until the widget has a native window, so open() has to come first.
    QWindow* window() const { return page->windowHandle(); }

    // The clock and the event recorder are built before the model and page and outlive them.
    ManualClock clock;
    RecordedEvents recorded;
    SkelbruneModel model{false};
    std::unique_ptr<ExtrasPage> page;
    int moves = 0;
};

} // namespace

TEST_F(ExtrasPageTest, turningTheShortcutOnAndOpeningThePanelWalksTheHint)
{
    // The spy has to exist before the first click, since it counts just the signals sent after it
    // is attached.
    QSignalSpy posted(&platform::NotificationCenter::shared(), &platform::NotificationCenter::shortcutChanged);
    ExtrasPage& shown = open();
    EXPECT_EQ(shown.hint(), "Turn it on below, then try it.");
    EXPECT_EQ(shown.shortcutDetail(), "Double-tap Control in any app to open your agents.");

    QTest::mouseClick(shown.shortcutSwitch(), Qt::LeftButton);
    EXPECT_TRUE(SkelbrunePreferences::shared().boolValue(shortcutKey));
    EXPECT_EQ(shown.hint(), "Try it now: tap Control twice, quickly.");
    EXPECT_EQ(shown.shortcutDetail(), "Works in Skelbrune now. This desktop doesn't let it work in other apps.")
        << "no global watch without an X11 session";
    EXPECT_EQ(posted.size(), 1);

    // What completes the trial is the panel becoming visible while the shortcut is on; no key is
    // pressed here. Closing the panel again doesn't take it back.
    model.setPanelVisible(true);
    EXPECT_TRUE(shown.worked());
    EXPECT_EQ(shown.hint(), "That's the one. Your agents opened.");
    EXPECT_TRUE(shown.keyLit(0) && shown.keyLit(1));
    model.setPanelVisible(false);
    EXPECT_TRUE(shown.worked());

    QTest::mouseClick(shown.shortcutSwitch(), Qt::LeftButton);
    // The fallback of true means a missing key would fail, so switching off has to store false.
    EXPECT_FALSE(SkelbrunePreferences::shared().boolValue(shortcutKey, true));
    EXPECT_EQ(posted.size(), 2);
    EXPECT_EQ(recorded.events(), QStringList({"setting_changed setting=double_option on=true where=tour",
                                              "setting_changed setting=double_option on=false where=tour"}));
    QTest::keyClick(&shown, Qt::Key_Return);
    EXPECT_EQ(moves, 1);
}

TEST_F(ExtrasPageTest, withTheSwitchOffOpeningThePanelChangesNothingAndWritesElsewhereAreFollowed)
{
    ExtrasPage& shown = open();
    // An opening with the shortcut off may have come from anywhere, so it doesn't count as a
    // successful try.
    model.setPanelVisible(true);
    EXPECT_FALSE(shown.worked());
    EXPECT_EQ(shown.hint(), "Turn it on below, then try it.");
    SkelbrunePreferences::shared().setValue(shortcutKey, true);  // the settings window
    EXPECT_TRUE(shown.shortcutSwitch()->isChecked());
    EXPECT_EQ(shown.hint(), "Try it now: tap Control twice, quickly.");
    // The change was written to the preferences directly and not made with this page's switch, so
    // the page must not report it as its own.
    EXPECT_EQ(recorded.events(), QStringList());
}

TEST_F(ExtrasPageTest, controlPressesLightTheKeysForAMoment)
{
    open();
    ExtrasPage& shown = *page;
    // The keys go to the QWindow and so travel through the application like real input, not
    // straight to one widget.
    QTest::keyPress(window(), Qt::Key_Shift);
    QTest::keyRelease(window(), Qt::Key_Control);
    EXPECT_EQ(shown.lit(), 0) << "Shift and a release light nothing";
    QTest::keyPress(window(), Qt::Key_Control);
    EXPECT_TRUE(shown.keyLit(0));
    EXPECT_FALSE(shown.keyLit(1));
    clock.advance(300ms);
    QTest::keyPress(window(), Qt::Key_Control);
    EXPECT_TRUE(shown.keyLit(0) && shown.keyLit(1));
    // The first press is at 0 ms and the second at 300 ms. Both keys are still lit at 599 ms and
    // dark at 600 ms, so the second press doesn't extend the time.
    clock.advance(299ms);
    EXPECT_EQ(shown.lit(), 2);
    clock.advance(1ms);
    EXPECT_EQ(shown.lit(), 0) << "dark 0.6 s after the first press";
    // This reaches 600 ms after the second press, past anything that press may have set to run,
    // before the keys are used again.
    clock.advance(300ms);

    // Hiding ends the key watch and showing starts it again, with the next press counting as the
    // first.
    page->hide();
    EXPECT_FALSE(shown.isWatchingKeys());
    page->show();
    QTest::keyPress(window(), Qt::Key_Control);
    EXPECT_EQ(shown.lit(), 1);
    // The key is still lit, so its reset is pending when the page goes. The reference "shown" is
    // dangling from here on.
    page.reset();
    clock.advance(1s);  // the reset outlives the page and touches nothing
}

TEST_F(ExtrasPageTest, launchAtLoginShowsTheRealStateAndReportsIt)
{
    ExtrasPage& shown = open();
    EXPECT_FALSE(shown.launchSwitch()->isChecked());
    // The desktop file is the state itself: one click creates it, the next removes it.
    QTest::mouseClick(shown.launchSwitch(), Qt::LeftButton);
    EXPECT_TRUE(QFile::exists(platform::LaunchAtLogin::desktopFilePath()));
    EXPECT_TRUE(shown.launchSwitch()->isChecked());
    QTest::mouseClick(shown.launchSwitch(), Qt::LeftButton);
    EXPECT_FALSE(QFile::exists(platform::LaunchAtLogin::desktopFilePath()));

    // A folder that cannot be made refuses the entry.
    const QString autostart = QFileInfo(platform::LaunchAtLogin::desktopFilePath()).path();
    // The folder must go first, because a plain file can't be written where a folder stands. With
    // the file in its place, neither the folder nor the entry can be created.
    QDir(autostart).removeRecursively();
    TestEnvironment::writeFile(autostart, "not a folder");
    QTest::mouseClick(shown.launchSwitch(), Qt::LeftButton);
    EXPECT_FALSE(shown.launchSwitch()->isChecked());
    EXPECT_FALSE(shown.launchAtLogin());
    // The third click asked for on but reports off, since the event carries the state after the
    // attempt and not the wish.
    EXPECT_EQ(recorded.events(), QStringList({"setting_changed setting=launch_at_login on=true where=tour",
                                              "setting_changed setting=launch_at_login on=false where=tour",
                                              "setting_changed setting=launch_at_login on=false where=tour"}));
}

// A screen reader names each of the tour's switches by the title beside it.
TEST_F(ExtrasPageTest, theTourSwitchesAreNamedByTheirTitles)
{
    ExtrasPage& extras = open();
    // This page is not shown, so the name must be in place from construction.
    AnswersPage answers([] {});
    const struct {
        QWidget* toggle;
        const char* name;
    } cases[] = {
        {answers.toggle(), "Send Claude Code's prompts to Skelbrune"},
        {extras.shortcutSwitch(), "Open with ⌃⌃"},
        {extras.launchSwitch(), "Launch at login"},
    };
    for (const auto& c : cases) {
        // The query can return null, so it is checked before the name is read.
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(c.toggle);
        ASSERT_NE(element, nullptr) << c.name;
        EXPECT_EQ(element->text(QAccessible::Name), QString::fromUtf8(c.name));
    }
}
