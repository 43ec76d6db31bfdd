#pragma once

#include "model/AgentHost.h"

#include <QRectF>
#include <QString>
#include <QWidget>

#include <optional>

class QPainter;
struct HerdrAgent;

// The round badge of the place an agent runs in: Herdr's split-pane symbol on a dark grey disc, the Codex
// app's or the host application's icon, with a 1-point black ring; nothing at all for a host without an
// image (no Codex app installed, an application without an icon, no host).
class AgentHostBadge final : public QWidget {
    Q_OBJECT
public:
    // The agent's host label as views show it: an application's name comes from outside, so it is made
    // plain and isolated; the app's own labels ("Herdr", "Codex app") are shown as they are.
    [[nodiscard]] static std::optional<QString> shownLabel(const HerdrAgent& agent);

    // Whether `host` has something to show: Herdr always, an application when it has an icon.
    [[nodiscard]] static bool hasContent(const AgentHost& host);
    // Paints the badge of `host` in the square `frame` (the ring reaches 1 point beyond it); nothing
    // without content.
    static void paint(QPainter& painter, const QRectF& frame, const AgentHost& host);

    AgentHostBadge(const AgentHost& host, double size, QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AgentHost m_host;
    double m_size;
};
