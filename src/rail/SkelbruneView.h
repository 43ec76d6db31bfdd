#pragma once

#include "settings/SettingsCard.h"

#include <QWidget>

#include <functional>

class AgentSelectorPanel;
class QLabel;
class SettingsCard;
class SkelbruneModel;

// The agents panel's content: the page of the selected tab. Tab 4 shows the settings card, tabs 2, 5 and 6
// a plain titled page for now; every other tab shows the agent selector, built afresh each time its tab becomes the
// selected one (so its keyboard selection starts empty).
class SkelbruneView final : public QWidget {
    Q_OBJECT
public:
    SkelbruneView(SkelbruneModel& model, std::function<void()> close, SettingsCardActions settings = {},
                  QWidget* parent = nullptr);

    // The agent selector, while its tab is shown; null otherwise.
    [[nodiscard]] AgentSelectorPanel* selector() const { return m_selector; }
    // The settings card, while tab 4 is shown; null otherwise.
    [[nodiscard]] SettingsCard* settingsCard() const { return m_settings; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showTab();
    [[nodiscard]] bool showsSelector() const;
    [[nodiscard]] QString pageTitle() const;

    SkelbruneModel& m_model;
    std::function<void()> m_close;
    QWidget* m_plain;
    QLabel* m_title;
    AgentSelectorPanel* m_selector = nullptr;
    SettingsCardActions m_settingsActions;
    SettingsCard* m_settings = nullptr;
};
