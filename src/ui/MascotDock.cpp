#include "ui/MascotDock.h"

#include "preferences/PreferenceKeys.h"
#include "preferences/SkelbrunePreferences.h"
#include "ui/FrameTicker.h"
#include "ui/MascotView.h"
#include "ui/Theme.h"

#include <QGuiApplication>
#include <QIcon>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

#include <optional>

namespace MascotDock {

namespace {

struct Morph {
    MascotForm from;
    MascotForm to;
    int frame = 0;
    int frames = 0;
};

// The icon's state lives as long as the run, as the icon does.
std::optional<MascotForm> g_current;
std::optional<Morph> g_morphing;
FrameTicker::Subscription g_timer = 0;

void stopTimer()
{
    FrameTicker::shared().unsubscribe(g_timer);
    g_timer = 0;
}

// Hands the window system the one frame it was given. A QIcon made from a pixmap files every pixmap it hands
// out in the shared pixmap cache, so each frame of a morph (a megabyte at 512 pixels) stayed resident long after
// the next one replaced it.
class FrameIconEngine final : public QIconEngine {
public:
    explicit FrameIconEngine(QPixmap frame) : m_frame(std::move(frame)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override
    {
        painter->drawPixmap(rect, m_frame);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        return size == m_frame.size() ? m_frame : m_frame.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        return m_frame.size().scaled(size, Qt::KeepAspectRatio).boundedTo(m_frame.size());
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {m_frame.size()}; }
    QIconEngine* clone() const override { return new FrameIconEngine(m_frame); }
    QString key() const override { return QStringLiteral("skelbrune-frame"); }
    bool isNull() override { return m_frame.isNull(); }

private:
    QPixmap m_frame;
};

// Cubic ease in and out.
double ease(double t) { return t < 0.5 ? 4 * t * t * t : 1 - std::pow(2 - 2 * t, 3) / 2; }

void step()
{
    if (!g_morphing) {
        return;
    }
    Morph& morph = *g_morphing;
    ++morph.frame;
    const double progress = ease(double(morph.frame) / morph.frames);
    const QPixmap frame = QPixmap::fromImage(iconImage(morph.from, morph.to, progress));
    QGuiApplication::setWindowIcon(QIcon(new FrameIconEngine(frame)));
    if (morph.frame >= morph.frames) {
        stopTimer();
        g_morphing.reset();
    }
}

void morph(MascotForm from, MascotForm to)
{
    stopTimer();
    const int frames = FrameTicker::shared().reduceMotion() ? 1 : Theme::mascotIcon.morphFrames;
    g_morphing = Morph{from, to, 0, frames};
    step();
    if (g_morphing && frames >= 2) {
        // The clock counts whole milliseconds: 29 ms a frame for 14 frames in 0.4 s.
        const platform::Millis period(qRound(double(Theme::mascotIcon.morphDuration.count()) / frames));
        g_timer = FrameTicker::shared().subscribe(period, nullptr, step);
    }
}

} // namespace

MascotForm current()
{
    if (!g_current) {
        const QVariant saved = SkelbrunePreferences::shared().value(PreferenceKeys::mascotForm.key);
        bool ok = false;
        const int raw = saved.toInt(&ok);
        g_current = ok ? MascotForms::fromRaw(raw).value_or(MascotForm::triangle) : MascotForm::triangle;
    }
    return *g_current;
}

bool isMorphing() { return g_morphing.has_value(); }

void advance()
{
    const MascotForm old = current();
    const MascotForm next = *MascotForms::fromRaw((MascotForms::raw(old) + 1) % int(MascotForms::allCases.size()));
    g_current = next;
    SkelbrunePreferences::shared().setValue(PreferenceKeys::mascotForm.key, MascotForms::raw(next));
    morph(old, next);
}

QImage iconImage(MascotForm from, MascotForm to, double progress)
{
    const int side = qRound(Theme::mascotIcon.iconSide);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const QRectF frame(0, 0, Theme::mascotIcon.iconSide, Theme::mascotIcon.iconSide);
    const double padding = Theme::mascotIcon.iconPadding;
    MascotView::paint(painter, frame.adjusted(padding, padding, -padding, -padding), MascotShape{from, to, progress});
    return image;
}

void reset()
{
    stopTimer();
    g_morphing.reset();
    g_current.reset();
}

} // namespace MascotDock
