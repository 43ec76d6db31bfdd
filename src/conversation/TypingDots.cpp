/*
 * Draws three dots whose brightness is computed from the time since they were made. A ticker
 * subscription, held while the widget shows, asks for repaints, and each paint works out the
 * opacities afresh, so a late frame does not shift the pulse. The owner sets presence and anchor,
 * which scale and fade the whole drawing.
 */
#include "conversation/TypingDots.h"

#include "conversation/ConversationContentTheme.h"
#include "platform/Clock.h"
#include "ui/PanelTheme.h"

#include <QEasingCurve>
#include <QPainter>

#include <cmath>

namespace {
constexpr int dots = 3;
}

TypingDots::TypingDots(QWidget* parent)
    : QWidget(parent), m_still(FrameTicker::shared().reduceMotion()), m_start(platform::now())
{
    setFixedSize(int(ConversationContentTheme::typing.dotsWidth), int(ConversationContentTheme::typing.dotsHeight));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// The pulse keeps its phase from when the dots were made; frames are drawn only while they show.
void TypingDots::showEvent(QShowEvent*)
{
    // A second show without a hide must not subscribe again: the first id would be overwritten and
    // could no longer be released.
    if (!m_still && m_subscription == 0) {
        m_subscription = FrameTicker::shared().subscribe(Theme::animationFrame, this, [this] { update(); });
    }
}

void TypingDots::hideEvent(QHideEvent*)
{
    FrameTicker::shared().unsubscribe(m_subscription);
    // Zero stands for no subscription: isAnimating() turns false and the next show subscribes
    // again.
    m_subscription = 0;
}

TypingDots::~TypingDots() { FrameTicker::shared().unsubscribe(m_subscription); }

double TypingDots::opacity(int index) const
{
    const double resting =
        m_still ? ConversationContentTheme::typing.reducedOpacity : ConversationContentTheme::typing.restingOpacity;
    if (m_still) {
        return resting;
    }
    // Later dots start later. With a stagger of 150 ms, dot 2 is at 200 - 300 = -100 ms when 200
    // ms have passed, and still rests.
    const double elapsed =
        double(m_start.msecsTo(platform::now()) - ConversationContentTheme::typing.stagger.count() * index);
    if (elapsed < 0) {
        return resting;
    }
    // From faint to bright over one pulse, then back over the next.
    const double cycle = std::fmod(elapsed / double(ConversationContentTheme::typing.pulse.count()), 2.0);
    // Folds the cycle of two pulses into a way there and back: with a pulse of 600 ms, 900 ms
    // gives cycle 1.5 and way 0.5, halfway back to faint.
    const double way = cycle < 1 ? cycle : 2 - cycle;
    static const QEasingCurve curve(QEasingCurve::InOutQuad);
    return ConversationContentTheme::typing.restingOpacity
        + (ConversationContentTheme::typing.brightest - ConversationContentTheme::typing.restingOpacity)
        * curve.valueForProgress(way);
}

void TypingDots::setPresence(double presence)
{
    // The bubble calls this from its own paint, so an unchanged value must not ask for another
    // frame.
    if (presence != m_presence) {
        m_presence = presence;
        update();
    }
}

void TypingDots::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double scale =
        ConversationContentTheme::typing.appearScale + (1 - ConversationContentTheme::typing.appearScale) * m_presence;
    painter.translate(m_anchor);
    painter.scale(scale, scale);
    painter.translate(-m_anchor);
    painter.setOpacity(m_presence);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < dots; ++i) {
        QColor color = ConversationContentTheme::typing.dotColor.color();
        // The pulse scales the colour's own alpha, while the painter's opacity carries the
        // presence; the two multiply.
        color.setAlphaF(float(color.alphaF() * opacity(i)));
        painter.setBrush(color);
        painter.drawEllipse(QRectF(ConversationContentTheme::typing.dotStep * i, 0,
                                   ConversationContentTheme::typing.dot, ConversationContentTheme::typing.dot));
    }
}
