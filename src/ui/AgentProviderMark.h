#pragma once

#include "model/HerdrAgent.h"

#include <QRectF>
#include <QWidget>

class QPainter;

// An agent's mark: its provider's icon with, at the bottom-right, the badge of where it runs (none for
// an unknown host or one without an image), in a square of the icon size plus 6. The badge reaches a little past that square at
// the right and bottom; the widget is that much larger with the square at its top-left, so nothing is
// cut off (a row that lays out the square itself can `paint` it instead). Its tooltip names the
// provider and the host.
class AgentProviderMark final : public QWidget {
    Q_OBJECT
public:
    // "Claude Code in Ghostty", "Codex in Codex app", or the provider's name alone; plain text.
    [[nodiscard]] static QString toolTipText(const HerdrAgent& agent);
    // The icon's and the badge's squares for an icon of `size` in `frame`; the badge is empty without one.
    struct Layout {
        QRectF icon;
        QRectF badge;
    };
    [[nodiscard]] static Layout layout(const HerdrAgent& agent, const QRectF& frame, double size);

    static void paint(QPainter& painter, const QRectF& frame, const HerdrAgent& agent, double size);
    // The square of a mark of `size`, and how far its badge (with its ring) reaches past it right and down.
    [[nodiscard]] static double side(double size);
    [[nodiscard]] static QSizeF overflow(double size);

    AgentProviderMark(const HerdrAgent& agent, double size, QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    HerdrAgent m_agent;
    double m_size;
};
