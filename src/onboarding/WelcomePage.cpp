#include "onboarding/WelcomePage.h"

#include "onboarding/CentredLines.h"
#include "onboarding/FadingLine.h"
#include "onboarding/MorphingMascot.h"
#include "onboarding/OnboardingButton.h"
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

} // namespace

WelcomePage::WelcomePage(LocalSky& sky, std::function<void()> next, QWidget* parent) :
      QWidget(parent), m_sky(&sky), m_next(std::move(next)),
      m_button(new OnboardingButton(QStringLiteral("Get started"), true, this)),
      m_skyLine(new FadingLine(sky.label(), OnboardingStyle::system(OnboardingStyle::welcome.skySize),
                               OnboardingStyle::welcome.skyLine.color(), this))
{
    const OnboardingStyle::Page& page = OnboardingStyle::page;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(int(page.sidePadding), 0, int(page.sidePadding), int(page.bottomPadding));
    column->setSpacing(0);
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
    column->addWidget(new CentredLines({QStringLiteral("All your coding agents on one quiet edge of your computer."),
                                        QStringLiteral("It only speaks up when they need you.")},
                                       OnboardingStyle::system(OnboardingStyle::welcome.descriptionSize),
                                       OnboardingStyle::welcome.description.color(),
                                       OnboardingStyle::welcome.lineSpacing, this, CentredLines::Fit::wholeLines));
    column->addSpacing(int(OnboardingStyle::welcome.durationSpace));
    QLabel* duration = TextLabel::plain(QStringLiteral("Takes about a minute."),
                                        OnboardingStyle::system(OnboardingStyle::welcome.durationSize),
                                        OnboardingStyle::welcome.duration.color(), TextLabel::Lines::one, this);
    duration->setAlignment(Qt::AlignCenter);
    column->addWidget(duration);
    column->addSpacing(int(OnboardingStyle::welcome.skySpace));
    column->addWidget(m_skyLine);
    column->addSpacerItem(
        new QSpacerItem(0, int(OnboardingStyle::welcome.minimumGap), QSizePolicy::Minimum, QSizePolicy::Expanding));
    column->addWidget(m_button);

    connect(m_button, &QAbstractButton::clicked, this, [this] {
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
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        m_button->click();
        return;
    }
    QWidget::keyPressEvent(event);
}
