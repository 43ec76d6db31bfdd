/*
 * Ties one switch to Claude Code's prompt setting and keeps a mock card's button tapping while the
 * page is on screen. A click on the switch goes to set(), which tries the change first and then
 * writes the resulting state and any failure text back to the widgets. The press loop runs apart
 * from that: each tick schedules the next through m_loop, showEvent() starts it, and hideEvent()
 * and the destructor stop it.
 */
#include "onboarding/AnswersPage.h"

#include "onboarding/OnboardingButton.h"
#include "onboarding/OnboardingStyle.h"
#include "onboarding/PermissionCardArt.h"
#include "preferences/PreferenceKeys.h"
#include "preferences/SkelbrunePreferences.h"
#include "services/ClaudePrompts.h"
#include "ui/SettingsSwitch.h"
#include "ui/TextLabel.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace {

} // namespace

AnswersPage::AnswersPage(std::function<void()> next, QWidget* parent)
    : AnswersPage(std::move(next), Parts{new PermissionCardArt, new QWidget, new OnboardingButton(QStringLiteral("Continue"), true)},
                  parent)
{
}

// The preference stores that the prompts are off, hence the negation: a stored true starts the
// switch unchecked.
AnswersPage::AnswersPage(std::function<void()> next, Parts parts, QWidget* parent)
    : OnboardingPage(QStringLiteral("Answer from here"),
                     QStringLiteral("When Claude Code asks a question or wants permission, it comes straight to "
                                    "Skelbrune, so you can answer without finding its terminal. Codex approvals "
                                    "come too."),
                     parts.art, parts.content, parts.button, parent),
      m_next(std::move(next)), m_art(parts.art), m_continue(parts.button),
      m_on(!SkelbrunePreferences::shared().boolValue(PreferenceKeys::claudePermissionsOff))
{
    auto* column = new QVBoxLayout(parts.content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(OnboardingStyle::answers.contentSpacing));
    auto* row = new QHBoxLayout;
    row->setSpacing(int(OnboardingStyle::answers.contentSpacing));
    auto* label = new QVBoxLayout;
    label->setSpacing(int(OnboardingStyle::answers.labelSpacing));
    const QString title = QStringLiteral("Send Claude Code's prompts to Skelbrune");
    label->addWidget(TextLabel::plain(title, OnboardingStyle::system(OnboardingStyle::answers.titleSize, QFont::Medium),
                                      Theme::palette.primary.color(), TextLabel::Lines::wrapped));
    label->addWidget(
        TextLabel::plain(QStringLiteral("Adds a small hook to Claude Code's settings. You can still answer in the "
                                        "terminal."),
                         OnboardingStyle::system(OnboardingStyle::answers.detailSize), OnboardingStyle::page.detail.color(),
                         TextLabel::Lines::wrapped));
    row->addLayout(label, 1);
    m_switch = new SettingsSwitch;
    m_switch->setTint(OnboardingStyle::blue.color());
    m_switch->setChecked(m_on);
    m_switch->setAccessibleName(title);
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
    column->addLayout(row);
    m_problemLine = TextLabel::plain(QString(), OnboardingStyle::system(OnboardingStyle::answers.problemSize),
                                     OnboardingStyle::answers.problem.color(), TextLabel::Lines::wrapped);
    m_problemLine->hide();
    column->addWidget(m_problemLine);

    // The click flips the button; the hook's result decides where it rests.
    connect(m_switch, &QAbstractButton::clicked, this, [this](bool on) { set(on); });
    connect(m_continue, &QAbstractButton::clicked, this, [this] {
        if (m_next) {
            m_next();
        }
    });
}

// A pending tick captures this page, so it is cancelled before the members go.
AnswersPage::~AnswersPage() { stopLoop(); }

void AnswersPage::set(bool on)
{
    const Status changed = ClaudePrompts::set(on);
    if (changed) {
        m_on = on;
        m_problem.reset();
    } else {
        m_problem = QStringLiteral("Couldn't change Claude Code's settings: ") + changed.error();
    }
    // A click has already flipped the button, so after a failure this puts it back: a click to on
    // that fails leaves m_on false and the switch unchecked again. setChecked() emits no clicked
    // signal, so set() is not entered a second time.
    m_switch->setChecked(m_on);
    TextLabel::setSentence(*m_problemLine, m_problem.value_or(QString()));
    m_problemLine->setVisible(m_problem.has_value());
}

void AnswersPage::schedule(platform::Millis delay, bool press)
{
    m_loop = platform::Clock::shared().schedule(delay, this, [this, press] {
        // This ticket has fired, so it is dropped before the next one is stored. m_loop therefore
        // holds a value only while a tick is pending, which is what showEvent() and stopLoop()
        // test.
        m_loop.reset();
        m_art->setTapped(press);
        schedule(press ? OnboardingStyle::answers.held : OnboardingStyle::answers.firstPress, !press);
    });
}

void AnswersPage::stopLoop()
{
    if (m_loop) {
        platform::Clock::shared().cancel(*m_loop);
        m_loop.reset();
    }
}

void AnswersPage::showEvent(QShowEvent* event)
{
    OnboardingPage::showEvent(event);
    // A second show event without a hide between them must not start a second loop. A hide may
    // have stopped the loop with the button pressed, so the card begins again released.
    if (!m_loop) {
        m_art->setTapped(false, false);
        schedule(OnboardingStyle::answers.firstPress, true);
    }
}

void AnswersPage::hideEvent(QHideEvent* event)
{
    OnboardingPage::hideEvent(event);
    stopLoop();
}

void AnswersPage::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        m_continue->click();
        return;
    }
    OnboardingPage::keyPressEvent(event);
}
