#pragma once

#include "onboarding/OnboardingPage.h"
#include "services/Account.h"

#include <QPointer>

#include <functional>

class AccountArt;
class OnboardingButton;
class ProviderButton;
class QLabel;
class QStackedWidget;

// The tour's sign-in step: Apple or Google through the account service, the running sign-in's spinner,
// a failure in orange, and once a user arrives "You're in" and a move on by itself 1.2 seconds later.
class AccountPage final : public OnboardingPage {
    Q_OBJECT
public:
    AccountPage(Account& account, std::function<void()> next, QWidget* parent = nullptr);

    // "Signed in as " with the email, else the name, else "you", and ".".
    [[nodiscard]] static QString greeting(const Account::User& user);

    [[nodiscard]] ProviderButton* appleButton() const { return m_apple; }
    [[nodiscard]] ProviderButton* googleButton() const { return m_google; }
    [[nodiscard]] OnboardingButton* continueButton() const { return m_continue; }
    [[nodiscard]] QString problemText() const;
    [[nodiscard]] bool showsBadge() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Parts {
        AccountArt* art;
        QLabel* problem;
        QStackedWidget* buttons;
    };
    AccountPage(Account& account, std::function<void()> next, Parts parts, QWidget* parent);

    void refresh();
    void userChanged();

    QPointer<Account> m_account;
    std::function<void()> m_next;
    AccountArt* m_art;
    QLabel* m_problem;
    QStackedWidget* m_buttons;
    ProviderButton* m_apple;
    ProviderButton* m_google;
    OnboardingButton* m_continue;
};
