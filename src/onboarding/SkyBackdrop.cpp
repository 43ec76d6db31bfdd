/*
 * Paints an animated sky whose frames depend only on the widget's size, the current sky values and
 * the time. When the LocalSky reports a change, skyChanged() takes a new snapshot and either
 * adopts it at once or eases towards it. On each tick paintEvent() turns the clock into seconds,
 * scene() works out the shapes from them, and paint() draws the shapes from back to front. The
 * frame subscription lasts from show to hide, so a hidden backdrop asks for no redraws.
 */
#include "onboarding/SkyBackdrop.h"

#include "onboarding/OnboardingStyle.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace {

// Seconds between the Unix epoch and 2001-01-01 00:00 UTC.
constexpr qint64 referenceOffset = 978307200;
constexpr platform::Millis weatherChange{2000};

// `count` is the number of particles in a frame and `speed` the fall in points per second, before
// scene() slows each particle by its own factor. The default count of 0 makes a dry sky skip the
// particle loop.
struct Precipitation {
    enum class Kind { none, streaks, flakes } kind = Kind::none;
    int count = 0;
    double speed = 0;
};

Precipitation precipitation(LocalSky::Weather weather)
{
    using Kind = Precipitation::Kind;
    switch (weather) {
    case LocalSky::Weather::drizzle: return {Kind::streaks, 50, 500};
    case LocalSky::Weather::rain: return {Kind::streaks, 110, 900};
    case LocalSky::Weather::storm: return {Kind::streaks, 160, 1200};
    case LocalSky::Weather::snow: return {Kind::flakes, 70, 45};
    default: return {};
    }
}

// Height of the glow as a fraction measured from the top. On the horizon (0) it is 0.96, at 30
// degrees 0.48; from 52.5 up it stays at 0.12, and from about -5.6 down at 1.05, just below the
// bottom edge.
double glowHeight(double elevation) { return std::clamp(0.96 - 0.016 * elevation, 0.12, 1.05); }

// The strength changes in steps: exactly -12 already gives 0.6 and exactly 12 gives 0.4. It is not
// eased, so a blend whose elevation crosses a limit changes the glow in one frame.
double glowStrength(double elevation)
{
    if (elevation < -12) {
        return 0.2;
    }
    return elevation < 12 ? 0.6 : 0.4;
}

QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

void fillVertical(QPainter& painter, QSizeF size, const std::array<QColor, 3>& colours)
{
    QLinearGradient gradient(0, 0, 0, size.height());
    gradient.setColorAt(0, colours[0]);
    gradient.setColorAt(0.5, colours[1]);
    gradient.setColorAt(1, colours[2]);
    painter.fillRect(QRectF(QPointF(0, 0), size), gradient);
}

// The gradient is a circle while `area` may be flatter. A cloud passes half its width as the
// radius, so its ellipse ends above and below before the colour has faded out.
void fillRadial(QPainter& painter, const QRectF& area, QPointF centre, double radius, const QColor& colour)
{
    QRadialGradient gradient(centre, radius);
    gradient.setColorAt(0, colour);
    gradient.setColorAt(1, withAlpha(colour, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(area);
}

} // namespace

SkyBackdrop::SkyBackdrop(LocalSky& sky, QWidget* parent) : QWidget(parent), m_sky(&sky), m_snapshot(snapshot(sky))
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    connect(&sky, &LocalSky::changed, this, &SkyBackdrop::skyChanged);
}

void SkyBackdrop::skyChanged()
{
    if (!m_sky) {
        return;
    }
    // This is what is on screen, possibly the middle of a blend, so a new change starts there
    // without a jump. After its first step a blend already carries the new weather, so another
    // change with that same weather stops it and shows its values at once.
    const Sky from = m_snapshot;
    const Sky to = snapshot(*m_sky);
    if (from.weather == to.weather) {
        m_weatherChange.stop();
        m_snapshot = to;
        update();
        return;
    }
    // The weather arrives with a two-second ease into its colours and clouds.
    m_weatherChange.start(weatherChange, this, [this, from, to](double x) {
        m_snapshot = blend(from, to, Transition::easeInOut(x));
        update();
    });
}

SkyBackdrop::Sky SkyBackdrop::blend(const Sky& from, const Sky& to, double f)
{
    const auto mix = [f](const QColor& a, const QColor& b) {
        return QColor::fromRgbF(float(a.redF() + f * (b.redF() - a.redF())),
                                float(a.greenF() + f * (b.greenF() - a.greenF())),
                                float(a.blueF() + f * (b.blueF() - a.blueF())));
    };
    // Starting from `to` means weather and side of the sun switch at the first step, while the
    // mixed values follow `f`: elevation 10 to 30 at 0.25 is 15.
    Sky sky = to;
    sky.colours = {mix(from.colours.top, to.colours.top), mix(from.colours.mid, to.colours.mid),
                   mix(from.colours.low, to.colours.low), mix(from.colours.glow, to.colours.glow)};
    sky.elevation = from.elevation + f * (to.elevation - from.elevation);
    sky.cloud = from.cloud + f * (to.cloud - from.cloud);
    return sky;
}

SkyBackdrop::Sky SkyBackdrop::snapshot(const LocalSky& sky)
{
    const LocalSky::Sun sun = sky.sun(sky.now());
    return {sky.colours(), sun.elevation, sun.morning, sky.cloud(), sky.weather()};
}

double SkyBackdrop::referenceSeconds(const QDateTime& date)
{
    return double(date.toMSecsSinceEpoch()) / 1000.0 - double(referenceOffset);
}

// Nothing is random or stored: each particle's traits come from sines of its index, so it keeps
// its column and speed from frame to frame.
SkyBackdrop::Scene SkyBackdrop::scene(QSizeF size, const Sky& sky, double t)
{
    const double w = size.width();
    const double h = size.height();
    Scene scene;
    scene.glowCentre = QPointF(w * (sky.morning ? 0.15 : 0.85), h * glowHeight(sky.elevation));
    scene.glowRadius = 0.8 * w;
    scene.glowOpacity = glowStrength(sky.elevation) * (1 - 0.5 * sky.cloud);

    scene.cloudSize = QSizeF(0.9 * w, 0.18 * h);
    for (int i = 0; i < int(scene.clouds.size()); ++i) {
        // The first three clouds take rows at 0.12, 0.29 and 0.46 of the height; the fourth shares
        // the top row.
        const int row = i < 3 ? i : 0;
        // The centre runs from -0.2 to 1.2 of the width and starts over, one pass taking 160 * 1.4
        // = 224 seconds.
        const double x = w * (std::fmod(t / 160 + 0.33 * i, 1.4) - 0.2);
        scene.clouds[std::size_t(i)] = {QPointF(x, h * (0.12 + 0.17 * row)), 0.08 + 0.22 * sky.cloud};
    }

    const Precipitation falling = precipitation(sky.weather);
    for (int i = 0; i < falling.count; ++i) {
        const double s = i * 12.9898;
        // `p`, from 0.4 to 1, acts as nearness: a higher value makes a particle faster, larger and
        // more opaque.
        const double p = 0.4 + 0.6 * (0.5 + 0.5 * std::sin(s));
        const double baseX = (w + 60) * (0.5 + 0.5 * std::sin(3.1 * s));
        // The fall wraps from 20 points below the bottom to 20 above the top. With a height of 560
        // the cycle is 600, so a sum of 650 leaves 50 and y is 30.
        const double y = std::fmod(h * (0.5 + 0.5 * std::cos(1.7 * s)) + t * falling.speed * p, h + 40) - 20;
        if (falling.kind == Precipitation::Kind::streaks) {
            const double length = 10 + 14 * p;
            // Falling moves a streak left by 0.15 of y, the same slant as its own line, so it
            // slides along itself.
            const double x0 = baseX - 0.15 * y;
            scene.streaks.append({QPointF(x0, y), QPointF(x0 + 0.15 * length, y - length), 0.08 + 0.25 * p,
                                  0.6 + 0.8 * p});
        } else {
            // Adding `s` to the phase keeps the flakes from swaying in step.
            scene.flakes.append({QPointF(baseX + 10 * p * std::sin(t / 1.4 + s), y), 0.8 + 2 * p, 0.3 + 0.5 * p});
        }
    }
    return scene;
}

void SkyBackdrop::paint(QPainter& painter, QSizeF size, const Sky& sky, double t)
{
    const Scene frame = scene(size, sky, t);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    fillVertical(painter, size, {sky.colours.top, sky.colours.mid, sky.colours.low});

    const QRectF glow(frame.glowCentre - QPointF(frame.glowRadius, frame.glowRadius),
                      QSizeF(2 * frame.glowRadius, 2 * frame.glowRadius));
    fillRadial(painter, glow, frame.glowCentre, frame.glowRadius, withAlpha(sky.colours.glow, frame.glowOpacity));

    for (const Puff& puff : frame.clouds) {
        const QRectF ellipse(puff.centre - QPointF(frame.cloudSize.width() / 2, frame.cloudSize.height() / 2),
                             frame.cloudSize);
        fillRadial(painter, ellipse, puff.centre, frame.cloudSize.width() / 2, withAlpha(Qt::white, puff.opacity));
    }

    for (const Streak& streak : frame.streaks) {
        painter.setPen(QPen(withAlpha(Qt::white, streak.opacity), streak.width));
        painter.drawLine(streak.from, streak.to);
    }
    painter.setPen(Qt::NoPen);
    for (const Flake& flake : frame.flakes) {
        painter.setBrush(withAlpha(Qt::white, flake.opacity));
        painter.drawEllipse(flake.centre, flake.radius, flake.radius);
    }

    // The shade goes on last, so it darkens the clouds and the rain too, most of all towards the
    // bottom.
    fillVertical(painter, size, {withAlpha(Qt::black, 0.05), withAlpha(Qt::black, 0.25), withAlpha(Qt::black, 0.62)});
    painter.restore();
}

void SkyBackdrop::paintEvent(QPaintEvent*)
{
    const double t = referenceSeconds(platform::now());
    QPainter painter(this);
    if (m_cornerRadius <= 0) {
        paint(painter, size(), m_snapshot, t);
        return;
    }
    // Drawn once into an image and laid into the rounded shape, so the corners are antialiased.
    const qreal scale = devicePixelRatioF();
    // The image is sized in device pixels, and its pixel ratio lets paint() go on working in the
    // widget's coordinates.
    QImage image((QSizeF(size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the image is read as a brush.
        QPainter picture(&image);
        paint(picture, size(), m_snapshot, t);
    }
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(shape, QBrush(image));
}

void SkyBackdrop::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_sky) {
        m_sky->start();
    }
    // A second show without a hide between must not subscribe again, as the first subscription's
    // number would be lost.
    if (!m_frames) {
        m_frames = FrameTicker::shared().subscribe(OnboardingStyle::mascot.frame, this, [this] { update(); });
    }
}

void SkyBackdrop::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    stopTicking();
}

void SkyBackdrop::stopTicking()
{
    FrameTicker::shared().unsubscribe(m_frames);
    m_frames = 0;
}
