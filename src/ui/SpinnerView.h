#pragma once

#include "ui/Spinner.h"

#include <QColor>
#include <QWidget>

// The small indeterminate progress indicator as a widget of its own, painted centred in it. It turns only
// while shown. The owner gives it its size (a square, or a row the indicator stands in the middle of).
class SpinnerView final : public QWidget {
    Q_OBJECT
public:
    // Paints the indicator `side` across in `colour`.
    SpinnerView(double side, const QColor& colour, QWidget* parent = nullptr);

    [[nodiscard]] bool isRunning() const { return m_spinner.isRunning(); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    double m_side;
    QColor m_colour;
    Spinner m_spinner;
};
