/*
 * Holds the tour's current step and shows the page for it. Page callbacks, the back button and the
 * Left key all lead to go(), which settles the target, logs the move, updates the header and has
 * installPage slide the new page in. Skip and the last page call the finish callback instead. At
 * most two pages exist at once, the current and the leaving one, and both are held by guarded
 * pointers because transitions and late callbacks can outlast them.
 */
#include "onboarding/OnboardingCard.h"

#include "onboarding/AccountPage.h"
#include "onboarding/AgentsPage.h"
#include "onboarding/AnswersPage.h"
#include "onboarding/ExtrasPage.h"
#include "onboarding/OnboardingHeaderButton.h"
#include "onboarding/OnboardingProgress.h"
#include "onboarding/OnboardingStyle.h"
#include "onboarding/RepliesPage.h"
#include "onboarding/SkyBackdrop.h"
#include "onboarding/TryItPage.h"
#include "onboarding/WelcomePage.h"
#include "services/Account.h"
#include "services/Analytics.h"
#include "services/LocalSky.h"
#include "services/SkelbruneModel.h"
#include "ui/PictureEffect.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

namespace {

// The card's hairline border, laid over everything and transparent to the mouse.
class CardBorder final : public QWidget {
public:
    explicit CardBorder(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A pen is centred on its path, so the outline moves in by half its width to stay inside
        // the widget. The radius shrinks by the same amount to keep the corners concentric with
        // the card's.
        const double inset = OnboardingStyle::card.borderWidth / 2;
        painter.setPen(QPen(OnboardingStyle::card.border.color(), OnboardingStyle::card.borderWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset),
                                OnboardingStyle::card.radius - inset, OnboardingStyle::card.radius - inset);
    }
};

// Reuses the Fade already set on the page, so the frames of a slide adjust one effect instead of
// replacing it each time.
void setOpacity(QWidget* page, double opacity)
{
    if (auto* fade = qobject_cast<Fade*>(page->graphicsEffect())) {
        fade->setOpacity(opacity);
    } else {
        new Fade(*page, opacity);
    }
}

} // namespace

// The model, account and placement are kept as references and must outlive the card. The backdrop
// is built from *m_sky, so m_sky has to stay declared before m_backdrop.
OnboardingCard::OnboardingCard(SkelbruneModel& model, Account& account, OnboardingStep start,
                               OnboardingPlacement& placement, std::function<void()> finish,
                               RepliesPage::Check checkTerminal, QWidget* parent)
    : QWidget(parent), m_model(model), m_account(account), m_step(start), m_placement(placement),
      m_finish(std::move(finish)), m_checkTerminal(checkTerminal), m_sky(new LocalSky(QTimeZone::systemTimeZone(), this)),
      m_backdrop(new SkyBackdrop(*m_sky, this)), m_border(new CardBorder(this))
{
    setFixedSize(OnboardingStyle::card.size.toSize());
    setFocusPolicy(Qt::StrongFocus);
    // The card is always drawn dark, whatever the desktop's scheme.
    QPalette dark = palette();
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Text, Qt::white);
    setPalette(dark);
    m_backdrop->setCornerRadius(OnboardingStyle::card.radius);
    m_backdrop->lower();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildHeader();
    column->addWidget(m_header);
    m_pageArea = new QWidget(this);
    // The page area has no layout of its own. eventFilter watches its resizes and passes the size
    // on to the pages.
    m_pageArea->installEventFilter(this);
    column->addWidget(m_pageArea, 1);
    // The column layout has not run yet, so this page gets a provisional size, corrected by the
    // filter at the first resize.
    installPage(false);
    updateHeader();
    // The border was created before the header and the page area and would lie under them. Later
    // pages go inside the page area, so raising it once is enough.
    m_border->raise();
}

OnboardingCard::~OnboardingCard() = default;

void OnboardingCard::buildHeader()
{
    m_header = new QWidget(this);
    auto* row = new QHBoxLayout(m_header);
    row->setContentsMargins(int(OnboardingStyle::card.headerSide), int(OnboardingStyle::card.headerTop),
                            int(OnboardingStyle::card.headerSide), 0);
    row->setSpacing(int(OnboardingStyle::card.headerSpacing));
    m_back = new OnboardingHeaderButton(OnboardingHeaderButton::Kind::symbol, QStringLiteral("chevron.left"));
    m_skip = new OnboardingHeaderButton(OnboardingHeaderButton::Kind::text, QStringLiteral("Skip"));
    m_progress = new OnboardingProgress(m_step, Account::isConfigured());
    // The three widgets were made without a parent. Adding them to this row gives them m_header as
    // parent and owner.
    row->addWidget(m_back, 0, Qt::AlignVCenter);
    row->addWidget(m_progress, 1, Qt::AlignVCenter);
    row->addWidget(m_skip, 0, Qt::AlignVCenter);
    connect(m_back, &QAbstractButton::clicked, this, [this] { back(); });
    // Left belongs to the window, whichever control has the focus (a button would move the focus on).
    auto* left = new QShortcut(QKeySequence(Qt::Key_Left), this, nullptr, nullptr, Qt::WindowShortcut);
    connect(left, &QShortcut::activated, this, [this] {
        if (m_back->isEnabled()) {
            back();
        }
    });
    connect(m_skip, &QAbstractButton::clicked, this, [this] { skip(); });
}

void OnboardingCard::updateHeader()
{
    // The buttons are faded out rather than hidden, so they keep their place in the row and the
    // progress between them does not change width.
    const bool first = m_step == OnboardingStep::welcome;
    m_back->setEnabled(!first);
    static_cast<OnboardingHeaderButton*>(m_back)->setOpacity(first ? 0 : 1);
    const bool hideSkip = m_step == OnboardingStep::account || m_step == OnboardingStep::tryIt;
    static_cast<OnboardingHeaderButton*>(m_skip)->setOpacity(hideSkip ? 0 : 1);
    m_skip->setEnabled(m_step != OnboardingStep::account);
    m_progress->setStep(m_step);
}

std::function<void()> OnboardingCard::mover(OnboardingStep from, OnboardingStep to)
{
    // The closure may be called after the card is gone, and the guarded pointer then turns the
    // call into a no-op.
    QPointer<OnboardingCard> self(this);
    return [self, from, to] {
        // A page still on its way out (or a late timer of it) must not move the tour again.
        if (self && self->m_step == from) {
            self->go(to);
        }
    };
}

QWidget* OnboardingCard::makePage(OnboardingStep step)
{
    switch (step) {
    case OnboardingStep::welcome: return new WelcomePage(*m_sky, mover(step, OnboardingStep::account));
    case OnboardingStep::account: return new AccountPage(m_account, mover(step, OnboardingStep::agents));
    case OnboardingStep::agents: return new AgentsPage(m_model, mover(step, OnboardingStep::answers));
    case OnboardingStep::answers: return new AnswersPage(mover(step, OnboardingStep::replies));
    case OnboardingStep::replies: return new RepliesPage(mover(step, OnboardingStep::extras), m_checkTerminal);
    case OnboardingStep::extras: return new ExtrasPage(m_model, mover(step, OnboardingStep::tryIt));
    // The last page has no next step, so its callback ends the tour. It makes the same checks as
    // mover(), so a page on its way out cannot finish a tour that has gone back.
    case OnboardingStep::tryIt: {
        QPointer<OnboardingCard> self(this);
        return new TryItPage(m_model, m_placement, [self] {
            if (self && self->m_step == OnboardingStep::tryIt && self->m_finish) {
                self->m_finish();
            }
        });
    }
    }
    // installPage uses the result without a null check, so each step needs a case above.
    return nullptr;
}

void OnboardingCard::go(std::optional<OnboardingStep> target)
{
    if (!target) {
        return;
    }
    // Without a configured account its step is passed over in the direction of travel: from
    // welcome the target becomes agents, and going back from agents it becomes welcome. This comes
    // before the event, so the event names the step that is really shown.
    if (*target == OnboardingStep::account && !Account::isConfigured()) {
        target = m_step == OnboardingStep::welcome ? OnboardingStep::agents : OnboardingStep::welcome;
    }
    Analytics::capture(QStringLiteral("onboarding_step"), {{QStringLiteral("step"), OnboardingSteps::name(*target)}});
    if (m_step == OnboardingStep::tryIt) {
        // The last page is going away: the notch stops pulsing now, not when its slide ends.
        m_model.setHighlightNotch(false);
    }
    // Must be worked out while m_step still holds the old step, as it sets the direction of the
    // slide.
    m_forward = OnboardingSteps::raw(m_step) < OnboardingSteps::raw(*target);
    m_step = *target;
    updateHeader();
    installPage(true);
}

// Goes by the step's raw number. go() ignores an empty result and handles the account step where
// there is none to show.
void OnboardingCard::back() { go(OnboardingSteps::fromRaw(OnboardingSteps::raw(m_step) - 1)); }

void OnboardingCard::skip()
{
    // The event is sent first, while the step can still be read. Nothing of the card is touched
    // once the finish callback has run.
    Analytics::capture(QStringLiteral("onboarding_skipped"), {{QStringLiteral("step"), OnboardingSteps::name(m_step)}});
    if (m_finish) {
        m_finish();
    }
}

void OnboardingCard::installPage(bool animated)
{
    // A move during a slide ends that slide and deletes its leaving page, and the page that was
    // arriving becomes the leaving one. The page whose callback led here is thus still alive when
    // an animated call returns, which matters because its own code is on the call stack.
    m_slide.stop();
    delete m_leaving;
    m_leaving = m_page;
    m_page = makePage(m_step);
    m_page->setParent(m_pageArea);
    const QRect area = m_pageArea->rect();
    m_page->setGeometry(area);
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    m_page->show();
    // The focus must not go down with the leaving page, or Return reaches nothing until the card is clicked.
    const QWidget* focused = QApplication::focusWidget();
    if (!focused || (m_leaving && m_leaving->isAncestorOf(focused))) {
        setFocus(Qt::OtherFocusReason);
    }
    // The first page has nothing to replace, so it appears without a slide.
    if (!m_leaving) {
        return;
    }
    if (!animated) {
        delete m_leaving;
        return;
    }
    const double direction = m_forward ? 1 : -1;
    QPointer<QWidget> arriving = m_page;
    QPointer<QWidget> leaving = m_leaving;
    auto place = [arriving, leaving, direction](double x) {
        // The transition's fraction is turned into seconds for the spring, and the last frame is
        // forced to exactly 1 in case the spring has not fully settled. With a slide of 40, moving
        // forward at f = 0.25, the arriving page is at 30 and the leaving one at -10; moving back,
        // they are at -30 and 10. Only the opacity is clamped, so a spring that overshoots may
        // carry the pages past their places.
        const double seconds = x * std::chrono::duration<double>(OnboardingStyle::card.settle).count();
        const double f = x >= 1
            ? 1
            : Transition::spring(seconds, OnboardingStyle::card.springResponse, OnboardingStyle::card.springDamping);
        if (arriving) {
            arriving->move(qRound(direction * OnboardingStyle::card.slide * (1 - f)), 0);
            setOpacity(arriving, std::clamp(f, 0.0, 1.0));
        }
        if (leaving) {
            leaving->move(qRound(-direction * OnboardingStyle::card.slide * f), 0);
            setOpacity(leaving, std::clamp(1 - f, 0.0, 1.0));
        }
    };
    // The new page is already shown at its final place, so the starting position is set now to
    // avoid a frame of it there.
    place(0);
    m_slide.start(OnboardingStyle::card.settle, this, place, [this, arriving] {
        delete m_leaving;
        if (arriving) {
            // Clearing the effect also deletes it, so a page at rest is painted directly instead
            // of through a Fade.
            arriving->setGraphicsEffect(nullptr);
        }
    });
}

void OnboardingCard::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Left && event->modifiers() == Qt::NoModifier) {
        if (m_back->isEnabled()) {
            back();
        }
        // Accepted on the first step too, where Left does nothing, so the key does not travel on
        // to a parent.
        event->accept();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_page) {
        // A page that ignores the key hands it back up to the card: forward it only once.
        if (m_forwardingKey) {
            event->ignore();
            return;
        }
        m_forwardingKey = true;
        QCoreApplication::sendEvent(m_page, event);
        m_forwardingKey = false;
        // Accepted whether or not the page used it, because handling by the page may have left the
        // event ignored.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void OnboardingCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The backdrop and the border are not in the column layout, so they are fitted to the card by
    // hand.
    m_backdrop->setGeometry(rect());
    m_border->setGeometry(rect());
}

bool OnboardingCard::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_pageArea && event->type() == QEvent::Resize) {
        // Both pages are resized, as a slide may be running. Only the size changes, which leaves
        // the slide's positions alone.
        for (QWidget* page : {m_page.data(), m_leaving.data()}) {
            if (page) {
                page->resize(m_pageArea->size());
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}
