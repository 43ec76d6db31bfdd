/*
 * Renders the settings window, the settings card and the update window to named pictures, and
 * checks on the pixels and widget geometry what a plain state check would miss: focus rings, text
 * that fits, spacing, error states and button fills. The settings tests follow one path: build
 * services, show a pane, which creates the window, then render it and inspect the picture or the
 * live pane. Pixel checks are mostly thresholds or comparisons of two pictures from the same run,
 * so no reference pictures are needed. The About test also runs a local HTTP server that answers
 * the account's requests.
 */
#include "platform/LaunchAtLogin.h"
#include "services/SkelbruneModel.h"
#include "services/Account.h"
#include "settings/AboutSettings.h"
#include "settings/AccountAndPrivacy.h"
#include "settings/AgentSettings.h"
#include "settings/GeneralSettings.h"
#include "settings/SettingsCard.h"
#include "settings/SettingsView.h"
#include "settings/SettingsWindow.h"
#include "settings/UpdateWindow.h"
#include "support/Gallery.h"
#include "support/LocalHttpServer.h"
#include "support/MemorySecretStore.h"
#include "support/QuietServices.h"
#include "support/TestEnvironment.h"
#include "ui/SettingsSwitch.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

namespace {

// Needs an earlier show(), because the window doesn't exist before the first one. The picture
// takes the window's own size, so a wrong window size shows up in the image.
QImage renderWindow(SettingsWindow& settings, const char* name)
{
    QWidget* window = settings.window();
    return Gallery::render(*window, QSizeF(window->size()), name);
}

} // namespace

TEST(Gallery, SettingsWindowEachPaneWithDefaults)
{
    SettingsWindow settings(QuietServices::settings());
    const struct {
        SettingsPane pane;
        const char* name;
    } cases[] = {
        {SettingsPane::general, "settings-general"},
        {SettingsPane::notifications, "settings-notifications"},
        {SettingsPane::agents, "settings-agents"},
        {SettingsPane::about, "settings-about"},
    };
    for (const auto& c : cases) {
        settings.show(c.pane);
        const QImage image = renderWindow(settings, c.name);
        EXPECT_EQ(image.size(), QSize(640, 440)) << c.name;
        // Starts 170 points from the left (170 + 470 = 640), so bright text in the pane list can't
        // satisfy the check for an empty pane.
        EXPECT_GT(Gallery::brightPixels(image, QRect(170, 0, 470, 440)), 0) << c.name << ": the pane's texts";
    }
}

// The window as it opens: the pane list holds the focus but shows no ring, which only the keyboard brings.
TEST(Gallery, SettingsWindowAsItOpens)
{
    SettingsWindow settings(QuietServices::settings());
    settings.show(SettingsPane::general);
    QWidget* window = settings.window();
    // Keyboard focus belongs to the active window; without this the focus checks below would have
    // no focus widget to find.
    QApplication::setActiveWindow(window);
    QWidget* sidebar = settings.view()->sidebar();
    const QImage opened = renderWindow(settings, "settings-as-it-opens");
    ASSERT_TRUE(sidebar->hasFocus()) << "the pane list takes the keyboard as the window opens";
    // The list's place in window coordinates, used to cut the same area out of all three pictures.
    const QRect list(sidebar->mapTo(window, QPoint(0, 0)), sidebar->size());
    // Gives the reference picture: any ring drawn at opening would make the two crops differ.
    sidebar->clearFocus();
    const QImage unfocused = renderWindow(settings, "settings-pane-list-unfocused");
    EXPECT_EQ(opened.copy(list), unfocused.copy(list)) << "no ring as the window opens";

    // Focus was just cleared, so the first Tab may have no focus widget and goes to the window
    // instead. The limit of 40 ends the loop if Tab never comes round to the list.
    for (int presses = 0; presses < 40 && QApplication::focusWidget() != sidebar; ++presses) {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : window, Qt::Key_Tab);
    }
    ASSERT_EQ(QApplication::focusWidget(), sidebar);
    const QImage keyboard = renderWindow(settings, "settings-pane-list-by-keyboard");
    // Also proves the comparison above means something: a ring does change these pixels when it is
    // drawn.
    EXPECT_NE(keyboard.copy(list), unfocused.copy(list)) << "Tab rings the selected row";
}

// The About pane at the window's real size, whatever this build offers at its foot: everything shows
// whole inside the pane, and the account and privacy section rests 20 points above its bottom.
TEST(Gallery, SettingsAboutWithEachFoot)
{
    LocalHttpServer backend;
    backend.setHandler([](const LocalHttpServer::Request& request) -> LocalHttpServer::Response {
        // The target includes the query, so only the token refresh gets a user; other requests get
        // an empty 204.
        if (request.target == "/auth/v1/token?grant_type=refresh_token") {
            return {200, R"({"access_token":"a","refresh_token":"r2","user":{"id":"u","email":"ada.lovelace@example.com"}})",
                    "application/json"};
        }
        return {204, {}, "application/json"};
    });
    // Set before any Account is made below, and known only now that the server has its address.
    qputenv("SKELBRUNE_BACKEND_URL", backend.url().toString().toUtf8());
    qputenv("SKELBRUNE_BACKEND_KEY", "anon-key");
    // "unavailable" is a build without accounts, which is different from one where nobody is
    // signed in.
    enum class Signed { unavailable, out, in };
    const struct {
        const char* name;
        bool updates;
        Signed account;
        bool analytics;
    } cases[] = {
        {"settings-about-bare", false, Signed::unavailable, false},
        {"settings-about-updates-signed-out", true, Signed::out, false},
        {"settings-about-signed-out-analytics", false, Signed::out, true},
        {"settings-about-updates-signed-in-analytics", true, Signed::in, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemorySecretStore secrets;
        // The token that restore() trades for a session. It is stored in all four cases, but where
        // restore() isn't called the account stays signed out.
        secrets.secrets.insert({"Skelbrune", "supabase.refresh"}, "r1");
        Account account(secrets);
        if (c.account == Signed::in) {
            // Waits for the sign-in to finish, so the pane is built with the user already known.
            QCoro::waitFor(account.restore());
            ASSERT_TRUE(account.user().has_value());
        }
        SettingsServices services = QuietServices::settings();
        services.updatesConfigured = [&c] { return c.updates; };
        services.accountAvailable = [&c] { return c.account != Signed::unavailable; };
        // Hands out a reference to the local account. The window is declared after the account and
        // so is destroyed before it.
        services.account = [&account]() -> Account& { return account; };
        services.analyticsAvailable = [&c] { return c.analytics; };
        SettingsWindow settings(services);
        settings.show(SettingsPane::about);
        (void)renderWindow(settings, c.name);
        auto* pane = qobject_cast<AboutSettings*>(settings.view()->pane());
        ASSERT_NE(pane, nullptr);
        // The description stands on one line: its last word used to stand alone on a second.
        const QWidget* description = pane->description();
        ASSERT_NE(description, nullptr);
        // A label shorter than two line heights can hold just one line.
        EXPECT_LT(description->height(), 2 * QFontMetrics(description->font()).height());
        EXPECT_TRUE(QRect(QPoint(0, 0), pane->size()).contains(QRect(description->mapTo(pane, QPoint(0, 0)), description->size())));
        // With neither an account nor analytics the foot has nothing to place, so its spacing
        // isn't checked.
        if (c.account != Signed::unavailable || c.analytics) {
            const AccountAndPrivacy* foot = pane->account();
            // QRect::bottom() is the last row inside the rectangle, hence the extra 1. A foot 170
            // high starting at 250 has bottom() 419, and 440 - 419 - 1 = 20.
            EXPECT_EQ(pane->height() - foot->geometry().bottom() - 1, 20) << "the section rests 20 points above the bottom";
        }
    }
    // The environment belongs to the whole process, and the server it points to ends with this
    // test.
    qunsetenv("SKELBRUNE_BACKEND_URL");
    qunsetenv("SKELBRUNE_BACKEND_KEY");
}

TEST(Gallery, SettingsWindowOrangeErrors)
{
    SettingsWindow settings(QuietServices::settings());
    // Puts a plain file where the autostart folder belongs, so the entry can't be written and the
    // switch has to show its error.
    TestEnvironment::writeFile(QFileInfo(platform::LaunchAtLogin::desktopFilePath()).path(), "not a folder");
    settings.show(SettingsPane::general);
    auto* general = qobject_cast<GeneralSettings*>(settings.view()->pane());
    ASSERT_NE(general, nullptr);
    general->launchAtLogin()->click();
    general->doubleOption()->click();
    (void)renderWindow(settings, "settings-general-error");

    // JSON cut off in the middle: Claude Code's settings can't be parsed, so the permission switch
    // must refuse and explain.
    TestEnvironment::writeFile(qEnvironmentVariable("CLAUDE_CONFIG_DIR") + "/settings.json", "{\"hooks\": ");
    settings.show(SettingsPane::agents);
    auto* agents = qobject_cast<AgentSettings*>(settings.view()->pane());
    ASSERT_NE(agents, nullptr);
    agents->permissions()->click();
    (void)renderWindow(settings, "settings-agents-error");
}

TEST(Gallery, SettingsCardSummaries)
{
    SkelbruneModel model(false);
    model.setPanelVisible(true);
    SettingsCardActions actions;
    actions.version = "2.3";
    actions.buildNumber = "41";
    actions.feedbackURL = "https://feedback.invalid/skelbrune";
    SettingsCard card(model, 400, [] {}, actions);
    const QImage image = Gallery::render(card, QSizeF(416, 496), "settings-card");
    EXPECT_GT(Gallery::brightPixels(image, QRect(0, 0, 416, 496)), 0);
}

// "Software Update" as it opens from the dark settings window: dark too, its sentences light, its buttons
// the forms' own with the main one filled, at the size its sentences give it. Return takes the main one.
TEST(Gallery, SoftwareUpdateWindowOnTheDarkPalette)
{
    using Outcome = platform::UpdateCheck::Outcome;
    // The installed version is 0.1 throughout: once with 0.3 on offer, once with 0.1 as the
    // newest, and once with a failure that brings its own sentence.
    const struct {
        const char* name;
        platform::UpdateCheck check;
    } cases[] = {
        {"software-update-new-version", {Outcome::updateFound, {QStringLiteral("0.3"), QUrl("https://example.org/n")}, {}}},
        {"software-update-up-to-date", {Outcome::upToDate, {QStringLiteral("0.1"), {}}, {}}},
        {"software-update-failure", {Outcome::failed, {}, QStringLiteral("Skelbrune couldn't reach the update feed.")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int closed = 0;
        UpdateWindow window(c.check, QStringLiteral("0.1"), [&] { ++closed; });
        window.show();
        // The picture and the key press below need a window that is really on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        Gallery::settleAndCheck(window, QString::fromLatin1(c.name));
        // As the desktop shows it: the window's own background under its controls.
        const QImage image = window.grab().toImage();
        Gallery::save(image, QString::fromLatin1(c.name));
        EXPECT_EQ(window.width(), 380);
        // A point near the corner, clear of the controls; lightness runs from 0 to 255, so below
        // 60 is dark.
        EXPECT_LT(Gallery::at(image, QPointF(4, 4)).lightness(), 60) << "the window's own background";
        EXPECT_GT(Gallery::brightPixels(image, QRect(0, 0, window.width(), window.height() / 2)), 20) << "the headline";
        const QList<QPushButton*> buttons = window.findChildren<QPushButton*>();
        ASSERT_FALSE(buttons.isEmpty());
        // findChildren lists siblings in the order they became children, so the main button has to
        // be added last.
        QPushButton* main = buttons.last();
        EXPECT_EQ(main->text(), QStringLiteral("OK"));
        // Sampled at mid-width, 2 points below the top edge, where the button's fill shows and its
        // text doesn't reach.
        EXPECT_EQ(Gallery::at(image, QPointF(main->geometry().topLeft() + QPoint(main->width() / 2, 2))).rgb(),
                  Theme::formButton.prominent.color().rgb()) << "the main button is filled with the accent";
        for (QPushButton* button : buttons) {
            if (button != main) {
                const QPoint edge = button->geometry().topLeft() + QPoint(button->width() / 2, 2);
                EXPECT_LT(Gallery::at(image, edge).lightness(), 96) << button->text().toStdString();
            }
        }
        // Sent to the window rather than to the button, so it tests the default button and not a
        // focused one.
        QTest::keyClick(&window, Qt::Key_Return);
        EXPECT_EQ(closed, 1) << "Return is the main button's";
    }
}
