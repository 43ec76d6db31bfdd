#pragma once

#include "settings/SettingsServices.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class SettingsSwitch;

// The Agents pane: Claude Code's permission hook, where usage comes from (with the status-line snippet
// to copy) and the way to the connections page.
class AgentSettings final : public QWidget {
    Q_OBJECT
public:
    AgentSettings(const SettingsServices& services, std::function<void()> openConnections, QWidget* parent = nullptr);

    // The line to paste into Claude Code's settings.json: its status line writes the usage file.
    [[nodiscard]] static QString statusLineSnippet();

    [[nodiscard]] SettingsSwitch* permissions() const { return m_permissions; }
    [[nodiscard]] QLabel* permissionsError() const { return m_permissionsError; }
    [[nodiscard]] QLabel* claudeUsage() const { return m_claudeUsage; }
    // Null while the usage file exists.
    [[nodiscard]] QPushButton* copyButton() const { return m_copy; }
    [[nodiscard]] QPushButton* openConnectionsButton() const { return m_openConnections; }

private:
    void setPermissions(bool on);
    void copySnippet();

    const SettingsServices& m_services;
    SettingsSwitch* m_permissions;
    QLabel* m_permissionsError;
    QLabel* m_claudeUsage;
    QPushButton* m_copy = nullptr;
    QPushButton* m_openConnections;
};
