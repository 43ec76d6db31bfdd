#pragma once

#include "ui/SkelbruneButtonStyle.h"

#include <functional>

// The overlays' compact text button: a short label on a faint rounded tile, always exactly as large as
// its padded title (never cut short). The title is shown verbatim; a click calls the action.
class OverlayTextButton final : public SkelbruneButton {
    Q_OBJECT
public:
    OverlayTextButton(const QString& title, std::function<void()> action, QWidget* parent = nullptr);

    [[nodiscard]] const QString& title() const { return m_title; }
    // Changes the title; the button takes the new title's size.
    void setTitle(const QString& title);
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }
    // The label's colour; primary until set (a destructive action's is red).
    void setLabelColour(const QColor& colour);

protected:
    void paintTile(QPainter& painter, const QRectF& box) override;
    void paintLabel(QPainter& painter, const QRectF& box) override;

private:
    QString m_title;
    QColor m_labelColour;
};
