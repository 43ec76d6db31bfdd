#pragma once

#include <QWidget>

#include <functional>

class SkelbruneModel;
class Updates;

// The notch's content: one dot per agent (when "settings.notchLights" is on); a click opens the panel.
class EdgeNotchView final : public QWidget {
    Q_OBJECT
public:
    EdgeNotchView(SkelbruneModel& model, std::function<void()> open, Updates& updates, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    SkelbruneModel& m_model;
    std::function<void()> m_open;
};
