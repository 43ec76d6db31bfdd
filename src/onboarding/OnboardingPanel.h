#pragma once

#include <QRectF>
#include <QWidget>

namespace platform {
class WindowSystem;
}

// The tour's own window: frameless and translucent with a painted shadow around the card, it takes the
// keyboard and drags by its background. Its frame is set through the window system, in edge coordinates.
class OnboardingPanel final : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingPanel(platform::WindowSystem& windows, QWidget* parent = nullptr);

    // The card's frame (the window less the shadow margin), in edge coordinates.
    [[nodiscard]] QRectF cardFrame() const;
    void setCardFrame(const QRectF& frame);
    // Replaces the card (the old one is deleted).
    void setCard(QWidget* card);
    [[nodiscard]] QWidget* card() const { return m_card; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    platform::WindowSystem& m_windows;
    QWidget* m_card = nullptr;
};
