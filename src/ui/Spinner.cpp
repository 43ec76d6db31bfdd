#include "ui/Spinner.h"

#include "ui/Theme.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

namespace {

// Every running spinner steps on one shared tick: their repaints then land in one paint of each window per
// step, instead of each spinner waking the app and repainting its window on a beat of its own.
struct SharedTick {
    FrameTicker::Subscription subscription = 0;
    std::map<Spinner*, QPointer<QWidget>> owners;
};

SharedTick& sharedTick()
{
    static SharedTick tick;
    return tick;
}

} // namespace

Spinner::~Spinner() { stop(); }

void Spinner::setRunning(bool running, QWidget& owner)
{
    if (running == isRunning()) {
        return;
    }
    if (running) {
        start(owner);
    } else {
        stop();
    }
}

void Spinner::setStep(int step)
{
    const int spokes = Theme::spinner.spokes;
    m_step = (step % spokes + spokes) % spokes;
}

void Spinner::stop()
{
    SharedTick& tick = sharedTick();
    if (tick.owners.erase(this) == 0) {
        return;
    }
    m_running = false;
    if (tick.owners.empty()) {
        FrameTicker::shared().unsubscribe(tick.subscription);
        tick.subscription = 0;
    }
}

void Spinner::start(QWidget& owner)
{
    SharedTick& tick = sharedTick();
    tick.owners[this] = &owner;
    m_running = true;
    if (tick.subscription == 0) {
        const auto period = Theme::spinner.revolution / Theme::spinner.spokes;
        tick.subscription = FrameTicker::shared().subscribe(period, nullptr, [] {
            // A step only asks for a repaint, which comes later: no spinner starts or stops during the loop.
            for (const auto& [spinner, owner] : sharedTick().owners) {
                spinner->advance(owner.data());
            }
        });
    }
}

void Spinner::advance(QWidget* owner)
{
    m_step = (m_step + 1) % Theme::spinner.spokes;
    if (owner == nullptr) {
        return;
    }
    if (m_area.isEmpty()) {
        owner->update();
    } else {
        owner->update(m_area);
    }
}

namespace {

void paintSpokes(QPainter& painter, const QRectF& box, double side, const QColor& color, int step, qreal ratio)
{
    const Theme::Spinner& look = Theme::spinner;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.center());
    QPen pen(color);
    pen.setWidthF(std::max(side * look.spokeWidth, look.leastSpoke / ratio));
    pen.setCapStyle(Qt::RoundCap);
    for (int i = 0; i < look.spokes; ++i) {
        // Spoke i trails the lead by `behind` places; the lead turns clockwise.
        const int behind = ((step - i) % look.spokes + look.spokes) % look.spokes;
        const double fade = 1.0 - (1.0 - look.faintest) * behind / (look.spokes - 1);
        QColor spoke = color;
        spoke.setAlphaF(float(color.alphaF() * fade));
        pen.setColor(spoke);
        painter.setPen(pen);
        const double angle = 2 * std::numbers::pi * i / look.spokes - std::numbers::pi / 2;
        const QPointF direction(std::cos(angle), std::sin(angle));
        painter.drawLine(direction * side * look.spokeInner, direction * side * look.spokeOuter);
    }
    painter.restore();
}

} // namespace

// A spinner that shows all day steps several times a second: each step of each look is drawn once and
// then only copied.
void Spinner::paint(QPainter& painter, const QRectF& box, double side, const QColor& color, int step)
{
    const qreal ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    const int pixels = int(std::ceil(side * ratio)) + 2;
    const quint64 key = (quint64(color.rgba()) << 32) | (quint64(pixels & 0xffffff) << 8) | quint64(step & 0xff);
    static QHash<quint64, QPixmap> drawn;
    auto found = drawn.constFind(key);
    if (found == drawn.constEnd()) {
        if (drawn.size() > 256) {
            drawn.clear();
        }
        QPixmap frame(pixels, pixels);
        frame.setDevicePixelRatio(ratio);
        frame.fill(Qt::transparent);
        QPainter framePainter(&frame);
        const double extent = pixels / ratio;
        paintSpokes(framePainter, QRectF(0, 0, extent, extent), side, color, step, ratio);
        framePainter.end();
        found = drawn.insert(key, frame);
    }
    const double extent = pixels / ratio;
    painter.drawPixmap(QPointF(box.center().x() - extent / 2, box.center().y() - extent / 2), *found);
}
