#pragma once

#include <QColor>
#include <QWidget>

// A bar `height` tall and as wide as its layout gives it: a fully rounded track, and over it a fill of
// the same rounding from the leading edge to `fraction` (0 to 1) of the width.
class RoundedBar final : public QWidget {
    Q_OBJECT
public:
    RoundedBar(double fraction, double height, QColor track, QColor fill, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_fraction;
    QColor m_track;
    QColor m_fill;
};
