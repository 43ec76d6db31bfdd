#pragma once

#include "platform/SessionLock.h"
#include "platform/WindowSystem.h"

#include <QList>

// A session lock the test locks and unlocks.
class FakeSessionLock final : public platform::SessionLock {
public:
    using platform::SessionLock::setLocked;
};

// A window system with a synthetic pointer, screens, key window and session lock, in edge coordinates.
class FakeWindowSystem final : public platform::WindowSystem {
    Q_OBJECT
public:
    // One screen of `width` by `height` whose visible frame leaves out `menuBar` points at the top.
    explicit FakeWindowSystem(double width = 1440, double height = 900, double menuBar = 25);

    [[nodiscard]] static platform::Screen screen(QRectF frame, double menuBar = 0);

    // Replaces the screens (the first is the main one) and reports the change.
    void setScreens(const QList<platform::Screen>& screens);
    void setPointer(QPointF pointer) { m_pointer = pointer; }
    void setReduceMotion(bool reduce) { m_reduceMotion = reduce; }
    // The session is locked, or unlocked.
    void setLocked(bool locked) { m_lock.setLocked(locked); }
    // The user clicked into `window` (nullptr: into another application).
    void setKeyWindow(const QWidget* window) { m_key = window; }
    [[nodiscard]] const QWidget* keyWindow() const { return m_key; }

    [[nodiscard]] QPointF pointerLocation() const override { return m_pointer; }
    [[nodiscard]] std::optional<platform::Screen> mainScreen() const override;
    [[nodiscard]] std::optional<platform::Screen> screenFor(const QRectF& frame) const override;
    [[nodiscard]] bool reduceMotion() const override { return m_reduceMotion; }
    [[nodiscard]] const platform::SessionLock& sessionLock() const override { return m_lock; }
    void setFrame(QWidget& window, const QRectF& frame) override;
    void makeKey(QWidget& window) override;
    [[nodiscard]] bool isKey(const QWidget& window) const override { return m_key == &window; }
    [[nodiscard]] QPointF fromQtPoint(const QPointF& qtGlobal) const override;

private:
    [[nodiscard]] QRectF primary() const;

    QList<platform::Screen> m_screens;
    QPointF m_pointer{-1000, -1000};
    bool m_reduceMotion = false;
    const QWidget* m_key = nullptr;
    FakeSessionLock m_lock;
};

// The middle of `frame`: where a test puts the pointer to be over that window.
inline QPointF centre(const QRectF& frame) { return {frame.x() + frame.width() / 2, frame.y() + frame.height() / 2}; }
