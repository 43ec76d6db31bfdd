#pragma once

#include <QWidget>

class QPainter;

// The application icon's full artwork: the mascot as a triangle, 44 points in from every side of a
// 1024 by 1024 square (the About pane shows it scaled down).
class AppIconArtwork final : public QWidget {
    Q_OBJECT
public:
    static void paint(QPainter& painter, const QRectF& frame);

    explicit AppIconArtwork(QWidget* parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
