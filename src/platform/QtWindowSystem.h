#pragma once

#include "platform/DesktopSessionLock.h"
#include "platform/WindowSystem.h"

#include <QDBusVariant>

#include <memory>

// The window system of an X11 desktop through Qt: QCursor for the pointer, QScreen for the displays.
// Reduce Motion is the desktop's "animations off" setting (GNOME's enable-animations, KDE's animation
// speed 0), read through the settings portal and kept current by its change signal. The session lock is the
// desktop's (DesktopSessionLock).
class QtWindowSystem final : public platform::WindowSystem {
    Q_OBJECT
public:
    explicit QtWindowSystem(QObject* parent = nullptr);

    [[nodiscard]] QPointF pointerLocation() const override;
    [[nodiscard]] std::optional<platform::Screen> mainScreen() const override;
    [[nodiscard]] std::optional<platform::Screen> screenFor(const QRectF& frame) const override;
    [[nodiscard]] bool reduceMotion() const override;
    [[nodiscard]] const platform::SessionLock& sessionLock() const override { return *m_lock; }
    void setFrame(QWidget& window, const QRectF& frame) override;
    void makeKey(QWidget& window) override;
    [[nodiscard]] bool isKey(const QWidget& window) const override;
    [[nodiscard]] QPointF fromQtPoint(const QPointF& qtGlobal) const override;

    // `rect` in whole pixels, each edge rounded to the nearest one.
    [[nodiscard]] static QRect pixelRect(const QRectF& rect);

private slots:
    void settingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void watchScreen(class QScreen* screen);
    void readMotionSettings();
    void applyMotionSetting(const QString& group, const QString& key, const QVariant& value);
    [[nodiscard]] QRectF primaryGeometry() const;
    // Every screen's geometry in Qt coordinates, with its scale.
    [[nodiscard]] static QList<platform::QtScreen> screenGeometries();

    bool m_animationsOff = false;
    std::unique_ptr<platform::DesktopSessionLock> m_lock = platform::DesktopSessionLock::forDesktop();
};
