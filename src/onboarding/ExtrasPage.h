#pragma once

#include "onboarding/OnboardingPage.h"

#include <QPointer>

#include <functional>

class ControlKey;
class HintLine;
class OnboardingButton;
class QLabel;
class SettingsSwitch;
class SkelbruneModel;

// The tour's extras step: the double-tap Control shortcut and launch at login as switches, and two drawn
// Control keys that light as the user presses Control in Skelbrune's windows. While the shortcut is on,
// the agents panel opening during the page counts as the shortcut working. Return presses "Continue".
class ExtrasPage final : public OnboardingPage {
    Q_OBJECT
public:
    ExtrasPage(SkelbruneModel& model, std::function<void()> next, QWidget* parent = nullptr);
    ~ExtrasPage() override;

    // The switches' operations, as a click runs them.
    void setDoubleOption(bool on);
    void setLaunchAtLogin(bool on);

    [[nodiscard]] int lit() const { return m_lit; }
    [[nodiscard]] bool worked() const { return m_worked; }
    [[nodiscard]] bool trusted() const { return m_trusted; }
    [[nodiscard]] bool launchAtLogin() const { return m_launchAtLogin; }
    [[nodiscard]] bool doubleOption() const;
    [[nodiscard]] QString hint() const;
    [[nodiscard]] QString shortcutDetail() const;
    // Whether drawn key 0 or 1 is lit.
    [[nodiscard]] bool keyLit(int index) const;
    [[nodiscard]] SettingsSwitch* shortcutSwitch() const { return m_shortcut; }
    [[nodiscard]] SettingsSwitch* launchSwitch() const { return m_launch; }
    [[nodiscard]] OnboardingButton* continueButton() const { return m_continue; }
    [[nodiscard]] bool isWatchingKeys() const { return m_watching; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Parts {
        QWidget* art;
        QWidget* content;
        OnboardingButton* button;
    };
    ExtrasPage(SkelbruneModel& model, std::function<void()> next, Parts parts, QWidget* parent);

    void watchKeys(bool on);
    void controlPressed();
    void panelVisibilityChanged();
    void refresh();

    QPointer<SkelbruneModel> m_model;
    std::function<void()> m_next;
    OnboardingButton* m_continue;
    ControlKey* m_keys = nullptr;
    HintLine* m_hint = nullptr;
    SettingsSwitch* m_shortcut = nullptr;
    SettingsSwitch* m_launch = nullptr;
    QLabel* m_shortcutDetail = nullptr;
    bool m_launchAtLogin;
    bool m_trusted;
    int m_lit = 0;
    bool m_worked = false;
    bool m_watching = false;
};
