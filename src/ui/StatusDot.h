#pragma once

#include "ui/Theme.h"

#include <QWidget>

// A filled circle of one colour that says a state beside its words: a connection's, Herdr's.
class StatusDot final : public QWidget {
    Q_OBJECT
public:
    StatusDot(double side, Theme::Rgba color, QWidget* parent = nullptr);

    void setColor(Theme::Rgba color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_side;
    Theme::Rgba m_color;
};
