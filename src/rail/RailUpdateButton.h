#pragma once

#include "platform/Clock.h"
#include "ui/FrameTicker.h"
#include "ui/SkelbruneButtonStyle.h"

class Updates;

// The rail's update pill: a blue disc with a down arrow and a ring that swells and fades every 1.8 s
// (still with Reduce Motion). A click starts the update framework, brings Skelbrune to the front and
// asks the framework to check now.
class RailUpdateButton final : public SkelbruneButton {
    Q_OBJECT
public:
    RailUpdateButton(const QString& version, Updates& updates, QWidget* parent = nullptr);
    ~RailUpdateButton() override;

    [[nodiscard]] const QString& version() const { return m_version; }
    [[nodiscard]] bool pulsing() const { return m_pulse != 0; }
    // The ring's scale and opacity now.
    [[nodiscard]] QPair<double, double> ring() const;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintLabel(QPainter& painter, const QRectF& box) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QString m_version;
    FrameTicker::Subscription m_pulse = 0;
    QDateTime m_pulseStart;
};
