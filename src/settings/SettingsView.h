#pragma once

#include "settings/SettingsPane.h"
#include "settings/SettingsServices.h"

#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;

// The settings window's content: the sidebar of the four panes and the selected pane with its title.
// The selected pane starts as `initial`; a pane's state is rebuilt each time it is selected. The
// sidebar always has a selection.
class SettingsView final : public QWidget {
    Q_OBJECT
public:
    SettingsView(SettingsPane initial, const SettingsServices& services, std::function<void()> openConnections,
                 QWidget* parent = nullptr);

    [[nodiscard]] SettingsPane selected() const { return m_selected; }
    // Shows `pane` (choosing its row in the sidebar, by mouse or keys, does the same).
    void select(SettingsPane pane);
    // The pane's view (GeneralSettings, NotificationSettings, AgentSettings or AboutSettings).
    [[nodiscard]] QWidget* pane() const { return m_pane; }
    [[nodiscard]] QWidget* sidebar() const { return m_sidebar; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const SettingsServices& m_services;
    std::function<void()> m_openConnections;
    SettingsPane m_selected;
    QWidget* m_sidebar;
    QLabel* m_title;
    QVBoxLayout* m_detail;
    QWidget* m_pane = nullptr;
};
