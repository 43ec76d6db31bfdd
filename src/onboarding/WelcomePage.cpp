/*
 * Builds the tour's first page as one column of widgets and forwards two things to its owner's
 * code: a press of the button runs the callback given to the constructor, and a change of the sky
 * replaces the text of the sky line. The column is filled from top to bottom, while the button
 * goes into a separate area below it. Return and Enter are turned into a click on that button, so
 * keyboard and mouse take the same path.
 */
#include "onboarding/WelcomePage.h"

#include "ui/CentredLines.h"
#include "onboarding/FadingLine.h"
#include "onboarding/MorphingMascot.h"
#include "onboarding/OnboardingButton.h"
#include "onboarding/OnboardingPage.h"
#include "onboarding/OnboardingStyle.h"
#include "services/LocalSky.h"
#include "ui/OverlayStyle.h"
#include "ui/TextLabel.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The sky line fades with the sky's own change when its weather arrives.
constexpr platform::Millis skyChange{2000};

// Shared by the duration line and the sky line, so both get a capsule of the same colour and the
// same two measures.
FadingLine::Backing quietBacking()
{
    const OnboardingStyle::Welcome& look = OnboardingStyle::welcome;
    return {look.quietBacking.color(), look.backingAcross, look.backingAlong};
}

} // namespace

// The sky is not owned here. It is read directly for the first text, then kept in a QPointer,
// which turns null if the sky is destroyed before the page.
WelcomePage::WelcomePage(LocalSky& sky, std::function<void()> next, QWidget* parent) :
      QWidget(parent), m_sky(&sky), m_next(std::move(next)),
      m_button(new OnboardingButton(QStringLiteral("Get started"), true, this)),
      m_skyLine(new FadingLine(sky.label(), OnboardingStyle::system(OnboardingStyle::welcome.skySize),
                               OnboardingStyle::welcome.skyLine.color(), quietBacking(), this))
{
    // On a short screen the block above the button scrolls; the button stays in sight.
    const PageColumns columns = pageColumns(*this);
    QVBoxLayout* column = columns.middle;
    // This spacer and its twin after the sky line both expand, so spare height is split between
    // the two ends and the block stays centred.
    column->addSpacerItem(
        new QSpacerItem(0, int(OnboardingStyle::welcome.minimumGap), QSizePolicy::Minimum, QSizePolicy::Expanding));
    column->addWidget(new MorphingMascot(OnboardingStyle::welcome.mascot, this), 0, Qt::AlignHCenter);
    column->addSpacing(int(OnboardingStyle::welcome.headingSpace));

    QFont heading = OverlayStyle::serif(OnboardingStyle::welcome.headingSize);
    heading.setLetterSpacing(QFont::AbsoluteSpacing, OnboardingStyle::welcome.headingTracking);
    QLabel* welcome = TextLabel::plain(QStringLiteral("Welcome to Skelbrune"), heading, Theme::palette.primary.color(),
                                       TextLabel::Lines::one, this);
    welcome->setAlignment(Qt::AlignCenter);
    column->addWidget(welcome);
    column->addSpacing(int(OnboardingStyle::welcome.descriptionSpace));
    auto* description = new CentredLines({QStringLiteral("All your coding agents on one quiet edge of your computer."),
                                        QStringLiteral("It only speaks up when they need you.")},
                                       OnboardingStyle::system(OnboardingStyle::welcome.descriptionSize),
                                       OnboardingStyle::welcome.description.color(),
                                       OnboardingStyle::welcome.lineSpacing, this, CentredLines::Fit::wholeLines);
    column->addWidget(description);
    // The quiet lines below keep their own capsules.
    plateBehind(columns, welcome, {description});
    column->addSpacing(int(OnboardingStyle::welcome.durationSpace));
    column->addWidget(new FadingLine(QStringLiteral("Takes about a minute."),
                                     OnboardingStyle::system(OnboardingStyle::welcome.durationSize),
                                     OnboardingStyle::welcome.duration.color(), quietBacking(), this));
    column->addSpacing(int(OnboardingStyle::welcome.skySpace));
    // Made in the initialiser list because the sky handler below writes to it; here it just takes
    // its place in the column.
    column->addWidget(m_skyLine);
    column->addSpacerItem(
        new QSpacerItem(0, int(OnboardingStyle::welcome.minimumGap), QSizePolicy::Minimum, QSizePolicy::Expanding));
    columns.below->addWidget(m_button);

    connect(m_button, &QAbstractButton::clicked, this, [this] {
        // The callback may be empty, and calling an empty std::function throws.
        if (m_next) {
            m_next();
        }
    });
    connect(&sky, &LocalSky::changed, this, [this] {
        if (m_sky) {
            m_skyLine->setText(m_sky->label(), skyChange);
        }
    });
}

QString WelcomePage::skyLine() const { return m_skyLine->text(); }

void WelcomePage::keyPressEvent(QKeyEvent* event)
{
    // Qt reports the main key as Key_Return and the keypad's as Key_Enter, so both are tested.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        m_button->click();
        // Returning without the base call leaves the event accepted, so a parent does not handle
        // the same key again.
        return;
    }
    QWidget::keyPressEvent(event);
}
