#pragma once

#include "onboarding/OnboardingPage.h"
#include "platform/Clock.h"

#include <functional>
#include <optional>

class OnboardingButton;
class PermissionCardArt;
class QLabel;
class SettingsSwitch;

// The tour's answers step: one switch that installs or removes Claude Code's permission hook at once,
// under a mock permission card whose "Yes" is pressed 1.4 s after the page shows and every 3 s after.
// The switch starts from "settings.claudePermissionsOff" alone. Return presses "Continue".
class AnswersPage final : public OnboardingPage {
    Q_OBJECT
public:
    AnswersPage(std::function<void()> next, QWidget* parent = nullptr);
    ~AnswersPage() override;

    // The only way the switch changes: installs or removes the hook; on failure the switch stays and the
    // failure shows in orange.
    void set(bool on);

    [[nodiscard]] bool isOn() const { return m_on; }
    [[nodiscard]] const std::optional<QString>& problem() const { return m_problem; }
    [[nodiscard]] SettingsSwitch* toggle() const { return m_switch; }
    [[nodiscard]] PermissionCardArt* art() const { return m_art; }
    [[nodiscard]] OnboardingButton* continueButton() const { return m_continue; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Parts {
        PermissionCardArt* art;
        QWidget* content;
        OnboardingButton* button;
    };
    AnswersPage(std::function<void()> next, Parts parts, QWidget* parent);

    // The press loop: pressed after 1.4 s, released 1.6 s later, again and again while shown.
    void schedule(platform::Millis delay, bool press);
    void stopLoop();

    std::function<void()> m_next;
    PermissionCardArt* m_art;
    OnboardingButton* m_continue;
    SettingsSwitch* m_switch = nullptr;
    QLabel* m_problemLine = nullptr;
    bool m_on;
    std::optional<QString> m_problem;
    std::optional<platform::Clock::Ticket> m_loop;
};
