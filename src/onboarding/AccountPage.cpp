/*
 * Shows the sign-in step: two provider buttons or, once there is a user, a Continue button,
 * beneath a mascot that can carry a check badge. refresh reads the user, the problem and the
 * running sign-in from the account and rewrites the page from them, so the widgets follow the
 * account and hold no sign-in state of their own. The account's signals drive refresh, and a user
 * change that leaves somebody signed in also schedules the move to the next step.
 */
#include "onboarding/AccountPage.h"

#include "onboarding/MorphingMascot.h"
#include "onboarding/OnboardingButton.h"
#include "onboarding/OnboardingStyle.h"
#include "onboarding/ProviderButton.h"
#include "platform/Clock.h"
#include "platform/OutsideText.h"
#include "ui/TextLabel.h"
#include "ui/Transition.h"
#include "ui/Symbols.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

} // namespace

// The mascot, with the check badge at its lower right while signed in (scaling and fading in and out).
class AccountArt final : public QWidget {
public:
    explicit AccountArt(QWidget* parent) :
          QWidget(parent), m_mascot(new MorphingMascot(OnboardingStyle::account.mascot, this))
    {
        // The badge's room is counted twice because the mascot sits in the centre: the space
        // needed on its right is matched on its left.
        const double side = OnboardingStyle::account.mascot
            + 2 * (OnboardingStyle::account.badgeRight + OnboardingStyle::account.badgeSize);
        setFixedSize(int(side), int(OnboardingStyle::page.artHeight));
        m_mascot->move(int((width() - m_mascot->width()) / 2), int((height() - m_mascot->height()) / 2));
    }

    void setBadge(bool shown, bool animated)
    {
        // Asking for the state already set ends here, so refresh can call this on each account
        // change without restarting the animation.
        if (shown == m_shown) {
            return;
        }
        m_shown = shown;
        // Starts from the scale now drawn, not from 0 or 1: a badge told to hide when it has grown
        // to 0.4 shrinks from 0.4 without a jump.
        const double from = m_scale;
        const double to = shown ? 1 : 0;
        if (!animated) {
            m_scale = to;
            update();
            return;
        }
        m_tween.start(OnboardingStyle::account.badge, this, [this, from, to](double x) {
            m_scale = from + (to - from) * Transition::easeOut(x);
            update();
        });
    }
    [[nodiscard]] bool badgeShown() const { return m_shown; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_scale <= 0) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF centre = QPointF(width() / 2.0 + OnboardingStyle::account.badgeRight,
                                       height() / 2.0 + OnboardingStyle::account.badgeDown);
        // The side shrinks with the scale while the box stays centred on the same point, so the
        // badge grows out of its own middle.
        const double side = Symbols::side(OnboardingStyle::account.badgeSize) * m_scale;
        const QRectF box(centre - QPointF(side / 2, side / 2), QSizeF(side, side));
        painter.setOpacity(m_scale);
        // The check is white on a green disc: a white disc under the glyph shows through its cut-out check.
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(box.center(), side * 0.3, side * 0.3);
        Symbols::draw(painter, QStringLiteral("checkmark.circle.fill"), box, Theme::palette.systemGreen.color());
    }

private:
    MorphingMascot* m_mascot;
    bool m_shown = false;
    double m_scale = 0;
    Transition m_tween;
};

namespace {

QLabel* problemLabel()
{
    return TextLabel::plain(QString(), OnboardingStyle::system(OnboardingStyle::account.problemSize),
                            OnboardingStyle::account.problem.color(), TextLabel::Lines::wrapped);
}

} // namespace

// The parts are made before delegating because the base class and this class's members need the
// same pointers.
AccountPage::AccountPage(Account& account, std::function<void()> next, QWidget* parent)
    : AccountPage(account, std::move(next), Parts{new AccountArt(nullptr), problemLabel(), new QStackedWidget}, parent)
{
}

AccountPage::AccountPage(Account& account, std::function<void()> next, Parts parts, QWidget* parent)
    : OnboardingPage(QString(), QString(), parts.art, parts.problem, parts.buttons, parent), m_account(&account),
      m_next(std::move(next)), m_art(parts.art), m_problem(parts.problem), m_buttons(parts.buttons),
      m_apple(new ProviderButton(Account::Provider::apple)), m_google(new ProviderButton(Account::Provider::google)),
      m_continue(new OnboardingButton(QStringLiteral("Continue"), true))
{
    auto* providers = new QWidget;
    auto* column = new QVBoxLayout(providers);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(OnboardingStyle::account.buttonSpacing));
    column->addWidget(m_apple);
    column->addWidget(m_google);
    // refresh picks the stack's pages by position: the provider buttons are 0 and the signed-in
    // page is 1, so these must be added in this order.
    m_buttons->addWidget(providers);
    auto* signedIn = new QWidget;
    auto* single = new QVBoxLayout(signedIn);
    single->setContentsMargins(0, 0, 0, 0);
    // Pushes Continue to the bottom of the stack's area.
    single->addStretch(1);
    single->addWidget(m_continue);
    m_buttons->addWidget(signedIn);
    // Room for two buttons and the gap between them, fixed so that the area keeps its height when
    // the page with a single button is shown.
    m_buttons->setFixedHeight(int(2 * OnboardingStyle::account.buttonHeight + OnboardingStyle::account.buttonSpacing));

    for (ProviderButton* button : {m_apple, m_google}) {
        connect(button, &QAbstractButton::clicked, this, [this, button] {
            if (m_account) {
                m_account->signIn(button->provider());
            }
        });
    }
    connect(m_continue, &QAbstractButton::clicked, this, [this] {
        if (m_next) {
            m_next();
        }
    });
    connect(&account, &Account::userChanged, this, [this] { userChanged(); });
    connect(&account, &Account::signingInChanged, this, [this] { refresh(); });
    connect(&account, &Account::problemChanged, this, [this] { refresh(); });
    // The signals tell only of later changes, so the account's present state has to be read once
    // here.
    refresh();
    m_art->setBadge(m_account->user().has_value(), false);
}

QString AccountPage::greeting(const Account::User& user)
{
    QString who = QStringLiteral("you");
    // The email wins over the name, and an empty one counts as missing. A user with neither gets
    // "Signed in as you."
    if (user.email && !user.email->isEmpty()) {
        who = OutsideText::line(*user.email);
    } else if (user.name && !user.name->isEmpty()) {
        who = OutsideText::line(*user.name);
    }
    return QStringLiteral("Signed in as ") + who + '.';
}

void AccountPage::refresh()
{
    if (!m_account) {
        return;
    }
    const auto& user = m_account->user();
    setTitle(user ? QStringLiteral("You're in") : QStringLiteral("Sign in to Skelbrune"));
    setSubtitle(user ? greeting(*user)
                     : QStringLiteral("Your account keeps you up to date with Skelbrune. Your agents, conversations "
                                      "and code never leave your computer."));
    const auto& problem = m_account->problem();
    // Without a problem the label is emptied as well as hidden, so problemText does not return an
    // old sentence.
    TextLabel::setSentence(*m_problem, problem.value_or(QString()));
    m_problem->setVisible(problem.has_value());
    m_buttons->setCurrentIndex(user ? 1 : 0);
    const auto running = m_account->signingIn();
    for (ProviderButton* button : {m_apple, m_google}) {
        // A running sign-in disables both buttons, so no second one can be started from here,
        // while only the button of the running provider spins. With none running, the empty
        // optional equals neither provider and both spinners stop.
        button->setEnabled(!running);
        button->setSpinning(running == button->provider());
    }
    m_art->setBadge(user.has_value(), true);
}

void AccountPage::userChanged()
{
    // Comes before the check for a user, so that signing out also brings the provider buttons
    // back.
    refresh();
    if (!m_account || !m_account->user()) {
        return;
    }
    // Only a user arriving while the page is shown moves on; the card drops the call once the step changed.
    QPointer<AccountPage> self(this);
    // The call runs later, when the page may be gone, hence the guarded pointer tested inside it.
    platform::Clock::shared().schedule(OnboardingStyle::account.autoMove, this, [self] {
        if (self && self->m_next) {
            self->m_next();
        }
    });
}

QString AccountPage::problemText() const { return m_problem->text(); }

// Tells which state was last asked for, not how far the animation has come: true as soon as the
// badge starts to appear.
bool AccountPage::showsBadge() const { return m_art->badgeShown(); }

void AccountPage::keyPressEvent(QKeyEvent* event)
{
    // Return and Enter stand for Continue only while a user is signed in; otherwise they go to the
    // base class like other keys. Going through click keeps the button's own handler, with its
    // test of m_next, as the one way on.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_account && m_account->user()) {
        m_continue->click();
        return;
    }
    OnboardingPage::keyPressEvent(event);
}
