#pragma once

#include <QRectF>
#include <QSize>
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

    // The card's frame (the window less the shadow margin), in edge coordinates. A frame of another size
    // gives the card that size.
    [[nodiscard]] QRectF cardFrame() const;
    void setCardFrame(const QRectF& frame);
    // The card's size: the full one, or shorter on a short screen.
    void setCardSize(QSize size);
    [[nodiscard]] QSize cardSize() const { return m_cardSize; }
    // Replaces the card (the old one is deleted).
    void setCard(QWidget* card);
    [[nodiscard]] QWidget* card() const { return m_card; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    platform::WindowSystem& m_windows;
    QWidget* m_card = nullptr;
    QSize m_cardSize;
};
