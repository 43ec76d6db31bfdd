/*
 * Paints a mascot whose outline and height are computed from the clock at each repaint. The frame
 * ticker only asks for an update, so no animation state is stored and a mascot shown again picks
 * up where the clock is.
 */
#include "onboarding/MorphingMascot.h"

#include "onboarding/OnboardingStyle.h"
#include "onboarding/SkyBackdrop.h"
#include "ui/MascotView.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>

#include <cmath>

namespace {
}

MorphingMascot::MorphingMascot(double size, QWidget* parent) : QWidget(parent), m_size(size)
{
    setFixedSize(int(std::ceil(size)), int(std::ceil(size + 2 * OnboardingStyle::mascot.bob)));
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(OnboardingStyle::mascot.shadow.color());
    shadow->setBlurRadius(OnboardingStyle::mascot.shadowRadius * 2);
    shadow->setOffset(0, OnboardingStyle::mascot.shadowDrop);
    setGraphicsEffect(shadow);
}

double MorphingMascot::progress(double f)
{
    if (f < OnboardingStyle::mascot.hold) {
        return 0;
    }
    const double p = (f - OnboardingStyle::mascot.hold) / (1 - OnboardingStyle::mascot.hold);
    // Quadratic ease in and out, both halves meeting at 0.5. With a hold of 0.66, f = 0.745 gives
    // p = 0.25 and a progress of 0.125.
    return p < 0.5 ? 2 * p * p : 1 - (2 - 2 * p) * (2 - 2 * p) / 2;
}

MascotShape MorphingMascot::shapeAt(double t)
{
    const double phase = t / OnboardingStyle::mascot.period;
    const double whole = std::floor(phase);
    const int count = int(MascotForms::allCases.size());
    // The second modulo keeps the index in range for times before the reference date: with five
    // forms, cycle -1 gives 4.
    const int index = int(((qint64(whole) % count) + count) % count);
    const MascotForm from = MascotForms::allCases[std::size_t(index)];
    const MascotForm to = MascotForms::allCases[std::size_t((index + 1) % count)];
    return {from, to, progress(phase - whole)};
}

double MorphingMascot::bob(double t)
{
    return OnboardingStyle::mascot.bob * std::sin(OnboardingStyle::mascot.bobRate * t);
}

void MorphingMascot::paintEvent(QPaintEvent*)
{
    const double t = SkyBackdrop::referenceSeconds(platform::now());
    QPainter painter(this);
    // The top edge moves between 0 and twice the bob, which is the extra height the constructor
    // reserved.
    const QRectF square(0, OnboardingStyle::mascot.bob + bob(t), m_size, m_size);
    MascotView::paint(painter, square, shapeAt(t));
}

void MorphingMascot::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A repeated show must not take a second subscription, since only one is remembered for
    // hideEvent to end.
    if (!m_frames) {
        m_frames = FrameTicker::shared().subscribe(OnboardingStyle::mascot.frame, this, [this] { update(); });
    }
}

void MorphingMascot::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    FrameTicker::shared().unsubscribe(m_frames);
    m_frames = 0;
}
