/*
 * Paints the update pill and drives its pulse. While the pill is shown without Reduce Motion, a
 * frame ticker subscription keeps asking for repaints, and ring() works out scale and opacity from
 * the time since m_pulseStart, so late frames do not slow the pulse. m_pulse is both the
 * subscription and the sign that the pill pulses, so it has to return to 0 when the subscription
 * ends on hiding.
 */
#include "rail/RailUpdateButton.h"

#include "services/Updates.h"
#include "ui/OverlayStyle.h"
#include "ui/PanelTheme.h"
#include "ui/RailTheme.h"
#include "ui/Symbols.h"

#include <QEasingCurve>
#include <QPainter>
#include <QTextDocument>

namespace {
}

RailUpdateButton::RailUpdateButton(const QString& version, Updates& updates, QWidget* parent) :
      SkelbruneButton(Theme::railButtons.radius, parent), m_version(version)
{
    setFixedSize(sizeHint());
    // Converting to rich text escapes markup characters in the version and keeps the tip on one
    // line.
    setToolTip(Qt::convertFromPlainText(QStringLiteral("Skelbrune ") + version + QStringLiteral(" is ready. Click to install."),
                                        Qt::WhiteSpaceNoWrap));
    setAccessibleName(QStringLiteral("Update to Skelbrune ") + version);
    connect(this, &QAbstractButton::clicked, this, [this, &updates] {
        updates.start();
        window()->activateWindow();
        updates.checkForUpdates();
    });
}

RailUpdateButton::~RailUpdateButton() { FrameTicker::shared().unsubscribe(m_pulse); }

QSize RailUpdateButton::sizeHint() const
{
    return Theme::railButtons.frame.toSize();
}

QPair<double, double> RailUpdateButton::ring() const
{
    if (m_pulse == 0) {
        return {1, Theme::railButtons.ringOpacity};
    }
    const qint64 period = Theme::railButtons.ringPulse.count();
    // With a period of 1800 ms, 2250 ms after the start is 450 ms into the second pulse, a phase
    // of 0.25. The easing turns that into 0.4375, so the ring has made 43.75% of its growth and
    // keeps 56.25% of its opacity.
    const double phase = double(m_pulseStart.msecsTo(platform::now()) % period) / double(period);
    const double eased = QEasingCurve(QEasingCurve::OutQuad).valueForProgress(phase);
    return {1 + (Theme::railButtons.ringPulseScale - 1) * eased, Theme::railButtons.ringOpacity * (1 - eased)};
}

void RailUpdateButton::showEvent(QShowEvent* event)
{
    SkelbruneButton::showEvent(event);
    // The check for 0 prevents a second subscription when a show event comes while one is active.
    // Reduce Motion is read only here, so a change made while the pill is visible counts from the
    // next time it is shown.
    if (m_pulse == 0 && !FrameTicker::shared().reduceMotion()) {
        m_pulseStart = platform::now();
        m_pulse = FrameTicker::shared().subscribe(Theme::animationFrame, this, [this] { update(); });
    }
}

void RailUpdateButton::hideEvent(QHideEvent* event)
{
    SkelbruneButton::hideEvent(event);
    FrameTicker::shared().unsubscribe(m_pulse);
    m_pulse = 0;
}

void RailUpdateButton::paintLabel(QPainter& painter, const QRectF& box)
{
    const QPointF centre = box.center();
    const QColor blue = Theme::palette.systemBlue.color();
    const auto [scale, opacity] = ring();
    painter.save();
    QPen pen(Theme::palette.systemBlue.opacity(opacity).color());
    pen.setWidthF(Theme::railButtons.ringWidth);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The pen is centred on the outline, so half its width is taken off to put the ring's outer
    // edge at exactly the scaled radius.
    const double ringRadius = Theme::railButtons.ring / 2 * scale - Theme::railButtons.ringWidth / 2;
    painter.drawEllipse(centre, ringRadius, ringRadius);
    // The glow: rings of fading blue around the disc.
    painter.setPen(Qt::NoPen);
    const int layers = 4;
    // The four discs overlap: the area next to the blue disc is covered by all of them, the
    // outermost band by one, which makes the glow fade outwards.
    for (int i = layers; i >= 1; --i) {
        const double grow = Theme::railButtons.discGlowRadius * i / layers;
        painter.setBrush(Theme::railButtons.discGlow.opacity(1.0 / layers).color());
        painter.drawEllipse(centre, Theme::railButtons.disc / 2 + grow, Theme::railButtons.disc / 2 + grow);
    }
    // Drawn after the glow to cover its middle.
    painter.setBrush(blue);
    painter.drawEllipse(centre, Theme::railButtons.disc / 2, Theme::railButtons.disc / 2);
    painter.restore();
    const double side = Symbols::side(Theme::railButtons.arrowSize);
    Symbols::draw(painter, QStringLiteral("arrow.down"), QRectF(centre - QPointF(side / 2, side / 2), QSizeF(side, side)),
                  Theme::palette.white.color());
}
