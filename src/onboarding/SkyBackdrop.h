#pragma once

#include "services/LocalSky.h"
#include "ui/Transition.h"
#include "ui/FrameTicker.h"

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <array>

class QPainter;

// The animated picture of the local sky behind the tour's pages: gradient, glow, four drifting clouds,
// rain, drizzle or snow, and a shade that keeps text readable. Every frame is a pure function of the
// size, the sky's values and t; it redraws at most 30 times a second while shown.
class SkyBackdrop final : public QWidget {
    Q_OBJECT
public:
    // What a frame needs of the sky, taken when the sky changes.
    struct Sky {
        LocalSky::Colours colours;
        double elevation = 0;
        bool morning = false;
        double cloud = 0;
        LocalSky::Weather weather = LocalSky::Weather::clear;
    };

    struct Puff {
        QPointF centre;
        double opacity = 0;
    };
    struct Streak {
        QPointF from;
        QPointF to;
        double opacity = 0;
        double width = 0;
    };
    struct Flake {
        QPointF centre;
        double radius = 0;
        double opacity = 0;
    };
    // One frame's shapes.
    struct Scene {
        QPointF glowCentre;
        double glowRadius = 0;
        double glowOpacity = 0;
        std::array<Puff, 4> clouds;
        QSizeF cloudSize;
        QList<Streak> streaks;
        QList<Flake> flakes;
    };

    explicit SkyBackdrop(LocalSky& sky, QWidget* parent = nullptr);

    [[nodiscard]] static Sky snapshot(const LocalSky& sky);
    // `from` blended into `to` by `f` (colours, elevation and cloud; the rest is `to`'s).
    [[nodiscard]] static Sky blend(const Sky& from, const Sky& to, double f);
    // The values the next frame draws with.
    [[nodiscard]] const Sky& current() const { return m_snapshot; }
    [[nodiscard]] static Scene scene(QSizeF size, const Sky& sky, double t);
    static void paint(QPainter& painter, QSizeF size, const Sky& sky, double t);
    // Seconds since 2001-01-01 00:00 UTC, the frames' time.
    [[nodiscard]] static double referenceSeconds(const QDateTime& date);

    [[nodiscard]] bool isTicking() const { return m_frames != 0; }
    // Rounds the picture's corners (antialiased) to `radius`; 0 paints the full rectangle.
    void setCornerRadius(double radius) { m_cornerRadius = radius; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void stopTicking();
    void skyChanged();

    QPointer<LocalSky> m_sky;
    Sky m_snapshot;
    FrameTicker::Subscription m_frames = 0;
    double m_cornerRadius = 0;
    Transition m_weatherChange;
};
