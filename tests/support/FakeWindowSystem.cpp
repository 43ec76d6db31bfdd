/*
 * Keeps the screens and the key window in memory, while real widgets are still moved and shown.
 * Conversions from and to Qt's coordinates go through primary(), the first screen's frame, so they
 * follow setScreens().
 */
#include "support/FakeWindowSystem.h"

#include <QWidget>

FakeWindowSystem::FakeWindowSystem(double width, double height, double menuBar)
    : m_screens{screen(QRectF(0, 0, width, height), menuBar)}
{
}

platform::Screen FakeWindowSystem::screen(QRectF frame, double menuBar)
{
    // y grows upwards, so the menu bar comes off the far edge: 900 high less 25 leaves 0 to 875
    // visible.
    return {frame, frame.adjusted(0, 0, 0, -menuBar)};
}

void FakeWindowSystem::setScreens(const QList<platform::Screen>& screens)
{
    m_screens = screens;
    emit screensChanged();
}

std::optional<platform::Screen> FakeWindowSystem::mainScreen() const
{
    if (m_screens.isEmpty()) {
        return std::nullopt;
    }
    return m_screens.first();
}

std::optional<platform::Screen> FakeWindowSystem::screenFor(const QRectF& frame) const
{
    std::optional<platform::Screen> best;
    double bestArea = 0;
    for (const platform::Screen& candidate : m_screens) {
        const QRectF overlap = candidate.frame.intersected(frame);
        // Strictly greater, so a frame that merely touches a screen does not match it, and on a
        // tie the earlier screen stays.
        if (overlap.width() * overlap.height() > bestArea) {
            bestArea = overlap.width() * overlap.height();
            best = candidate;
        }
    }
    return best;
}

QRectF FakeWindowSystem::primary() const { return m_screens.isEmpty() ? QRectF() : m_screens.first().frame; }

void FakeWindowSystem::setFrame(QWidget& window, const QRectF& frame)
{
    // Rounds outwards to whole pixels, so a fractional frame still fits inside the window.
    window.setGeometry(platform::toQt(frame, primary()).toAlignedRect());
}

void FakeWindowSystem::makeKey(QWidget& window)
{
    window.show();
    m_key = &window;
}

QPointF FakeWindowSystem::fromQtPoint(const QPointF& qtGlobal) const { return platform::pointFromQt(qtGlobal, primary()); }
