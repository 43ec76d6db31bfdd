/*
 * Builds up to two groups of rows in one form section, as the services report at construction. The
 * account group makes its signed-in and signed-out rows together, and `showAccount` switches
 * between them whenever the account reports a change. The usage switch keeps no state of its own:
 * a click writes to the preferences store, and the store's change signal sets the switch again.
 */
#include "settings/AccountAndPrivacy.h"

#include "platform/OutsideText.h"
#include "preferences/PreferenceKeys.h"
#include "preferences/SkelbrunePreferences.h"
#include "services/Account.h"
#include "settings/SettingsForm.h"
#include "settings/SettingsTheme.h"
#include "ui/FormButton.h"
#include "ui/OverlayStyle.h"
#include "ui/SettingsSwitch.h"
#include "ui/TextLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The stretch after the buttons takes the spare width, so they stay together at the left. The
// padding matches the form's other rows.
QWidget* buttonsRow(std::initializer_list<QPushButton*> buttons)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(int(SettingsTheme::form.row.paddingX), int(SettingsTheme::form.row.paddingY),
                               int(SettingsTheme::form.row.paddingX), int(SettingsTheme::form.row.paddingY));
    for (QPushButton* button : buttons) {
        layout->addWidget(button);
    }
    layout->addStretch(1);
    return row;
}

} // namespace

AccountAndPrivacy::AccountAndPrivacy(const SettingsServices& services, QWidget* parent) : QWidget(parent)
{
    // Each function is tested before its call, since calling an empty `std::function` throws.
    // `account` must be set too, because the rows below need the object it returns. Both answers
    // are read once, so a half that becomes available later does not appear in this widget.
    const bool accountHalf = services.accountAvailable && services.accountAvailable() && services.account;
    const bool analyticsHalf = services.analyticsAvailable && services.analyticsAvailable();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Returning here leaves the label and the switch null, so users of `signedInAs` and
    // `shareUsage` must allow for that. The same holds for either one when only its half is
    // absent.
    if (!accountHalf && !analyticsHalf) {
        setFixedHeight(0);
        return;
    }
    // As tall as its rows, which change with the account: the form has no chrome of its own to fill a
    // frame, and the pane above cannot spare the room.
    setMaximumHeight(int(SettingsTheme::about.accountHeight));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* form = new SettingsForm;
    layout->addWidget(form);
    SettingsSection* section = form->addSection();
    if (accountHalf) {
        // The address is borrowed, never deleted here; `showAccount` reads the user through it
        // each time.
        m_account = &services.account();
        m_signedIn = new QWidget;
        auto* signedInLayout = new QVBoxLayout(m_signedIn);
        signedInLayout->setContentsMargins(0, 0, 0, 0);
        signedInLayout->setSpacing(0);
        auto* who = new QWidget;
        auto* whoLayout = new QHBoxLayout(who);
        whoLayout->setContentsMargins(int(SettingsTheme::form.row.paddingX), int(SettingsTheme::form.row.paddingY),
                                      int(SettingsTheme::form.row.paddingX), int(SettingsTheme::form.row.paddingY));
        whoLayout->addWidget(TextLabel::plain(QStringLiteral("Signed in as"),
                                              OverlayStyle::system(SettingsTheme::form.rowSize),
                                              SettingsTheme::form.text.color()));
        whoLayout->addStretch(1);
        m_signedInAs = TextLabel::plain({}, OverlayStyle::system(SettingsTheme::form.rowSize),
                                        SettingsTheme::form.secondary.color());
        whoLayout->addWidget(m_signedInAs);
        signedInLayout->addWidget(who);
        auto* signOut = FormButton::make(QStringLiteral("Sign out"));
        signedInLayout->addWidget(buttonsRow({signOut}));
        section->addRow(m_signedIn);

        auto* apple = FormButton::make(QStringLiteral("Sign in with Apple"));
        auto* google = FormButton::make(QStringLiteral("Sign in with Google"));
        m_signedOut = buttonsRow({apple, google});
        section->addRow(m_signedOut);

        // The click handlers capture this pointer rather than the widget, and name the account as
        // their context, so Qt drops the connections when the account is destroyed.
        Account* account = m_account;
        connect(signOut, &QPushButton::clicked, account, [account] { account->signOut(); });
        connect(apple, &QPushButton::clicked, account, [account] { account->signIn(Account::Provider::apple); });
        connect(google, &QPushButton::clicked, account, [account] { account->signIn(Account::Provider::google); });
        connect(account, &Account::userChanged, this, &AccountAndPrivacy::showAccount);
        // The signal tells only of later changes, so the first state is shown by hand. It has to
        // follow the creation of both rows and the name label, which `showAccount` uses unchecked.
        showAccount();
    }
    if (analyticsHalf) {
        // The handlers below run long after the constructor ends. Their reference captures stay
        // valid because they refer to the shared store itself, not to a local object.
        PreferencesStore& store = SkelbrunePreferences::shared();
        m_shareUsage = section->addSwitch(QStringLiteral("Share usage"));
        // The switch shows the opposite of the stored "off".
        auto read = [this, &store] { m_shareUsage->setChecked(!store.boolValue(PreferenceKeys::analyticsOff)); };
        read();
        // Turning the switch on stores `false` under the "off" key, and turning it off stores
        // `true`.
        connect(m_shareUsage, &SettingsSwitch::clicked, this, [&store](bool on) { store.setValue(PreferenceKeys::analyticsOff.key, !on); });
        // Follows changes made elsewhere in the application; other keys are ignored.
        connect(&store, &PreferencesStore::changed, this, [read](const QString& key) {
            if (key == PreferenceKeys::analyticsOff.key) {
                read();
            }
        });
        section->addFooter(QStringLiteral("Which features get used, so we can make Skelbrune better. Never your "
                                          "prompts, code, files or conversations."));
    }
}

// Exactly one of the two rows is left unhidden, whichever way the user changed.
void AccountAndPrivacy::showAccount()
{
    const auto& user = m_account->user();
    m_signedIn->setVisible(user.has_value());
    m_signedOut->setVisible(!user.has_value());
    // The name label keeps its last text after a sign-out, but its row is hidden and the text is
    // replaced at the next sign-in.
    if (!user) {
        return;
    }
    m_signedInAs->setText(shownName(*user));
}

// An empty text counts as missing, so an empty e-mail with the name "Ada" gives "Ada", and two
// empty ones give "you".
QString AccountAndPrivacy::shownName(const Account::User& user)
{
    if (user.email && !user.email->isEmpty()) {
        return OutsideText::line(*user.email);
    }
    if (user.name && !user.name->isEmpty()) {
        return OutsideText::line(*user.name);
    }
    return QStringLiteral("you");
}
