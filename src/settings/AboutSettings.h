#pragma once

#include "settings/SettingsServices.h"

#include <QWidget>

class AccountAndPrivacy;
class QLabel;
class QPushButton;

// The About pane: the icon art, the name, the version, the update check when this build can update,
// the one-line description, and the account and privacy section at its foot.
class AboutSettings final : public QWidget {
    Q_OBJECT
public:
    explicit AboutSettings(const SettingsServices& services, QWidget* parent = nullptr);

    [[nodiscard]] QLabel* version() const { return m_version; }
    // The one-line description of the app.
    [[nodiscard]] QWidget* description() const { return m_description; }
    // Null when this build has no update signing key.
    [[nodiscard]] QPushButton* checkForUpdates() const { return m_check; }
    [[nodiscard]] AccountAndPrivacy* account() const { return m_account; }

private:
    QLabel* m_version;
    QWidget* m_description = nullptr;
    QPushButton* m_check = nullptr;
    AccountAndPrivacy* m_account;
};
