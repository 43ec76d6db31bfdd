#pragma once

#include "services/Account.h"
#include "settings/SettingsServices.h"

#include <QWidget>

class QLabel;
class QPushButton;
class SettingsForm;
class SettingsSwitch;

// The foot of the About pane: the account half (sign in with Apple or Google, who is signed in, sign
// out) when the backend is configured, and the "Share usage" switch when analytics is. As high as its
// rows, at most 170 points, with either half; no height with neither.
class AccountAndPrivacy final : public QWidget {
    Q_OBJECT
public:
    AccountAndPrivacy(const SettingsServices& services, QWidget* parent = nullptr);

    // "Signed in as"'s value: the e-mail, else the name, else "you"; plain outside text.
    [[nodiscard]] static QString shownName(const Account::User& user);

    [[nodiscard]] QLabel* signedInAs() const { return m_signedInAs; }
    [[nodiscard]] SettingsSwitch* shareUsage() const { return m_shareUsage; }

private:
    void showAccount();

    Account* m_account = nullptr;
    QWidget* m_signedIn = nullptr;
    QWidget* m_signedOut = nullptr;
    QLabel* m_signedInAs = nullptr;
    SettingsSwitch* m_shareUsage = nullptr;
};
