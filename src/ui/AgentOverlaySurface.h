#pragma once

#include <QWidget>

// The standard overlay pane: its content stands on the glass pane with 22-point corners, which sits
// 8 points inside the widget's frame on every side.
class AgentOverlaySurface final : public QWidget {
    Q_OBJECT
public:
    explicit AgentOverlaySurface(QWidget* parent = nullptr);

    // Puts `content` on the pane, filling it; the surface owns it. A previous content is deleted.
    void setContent(QWidget* content);
    [[nodiscard]] QWidget* content() const { return m_content; }
    // The pane's rectangle in the surface's coordinates.
    [[nodiscard]] QRectF pane() const;
    // The margin around the pane.
    [[nodiscard]] static double margin();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_content = nullptr;
};
