#pragma once

#include "hub/AgentHost.h"

#include <QRectF>
#include <QWidget>

class QPainter;

// The round badge of the place an agent runs in: Herdr's split-pane symbol on a dark grey disc, the Codex
// app's or the host application's icon, or nothing. A badge with content has a 1-point black ring.
class AgentHostBadge final : public QWidget {
    Q_OBJECT
public:
    // Paints the badge of `host` in the square `frame` (the ring reaches 1 point beyond it).
    static void paint(QPainter& painter, const QRectF& frame, const AgentHost& host);

    AgentHostBadge(const AgentHost& host, double size, QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AgentHost m_host;
    double m_size;
};
