#include "platform/LaunchAtLogin.h"
#include "services/SkelbruneModel.h"
#include "settings/AgentSettings.h"
#include "settings/GeneralSettings.h"
#include "settings/SettingsCard.h"
#include "settings/SettingsView.h"
#include "settings/SettingsWindow.h"
#include "support/Gallery.h"
#include "support/QuietServices.h"
#include "support/TestEnvironment.h"
#include "ui/SettingsSwitch.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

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
        EXPECT_GT(Gallery::brightPixels(image, QRect(170, 0, 470, 440)), 0) << c.name << ": the pane's texts";
    }
}

TEST(Gallery, SettingsWindowOrangeErrors)
{
    SettingsWindow settings(QuietServices::settings());
    TestEnvironment::writeFile(QFileInfo(platform::LaunchAtLogin::desktopFilePath()).path(), "not a folder");
    settings.show(SettingsPane::general);
    auto* general = qobject_cast<GeneralSettings*>(settings.view()->pane());
    ASSERT_NE(general, nullptr);
    general->launchAtLogin()->click();
    general->doubleOption()->click();
    (void)renderWindow(settings, "settings-general-error");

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
