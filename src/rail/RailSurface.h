#pragma once

#include <QWidget>

// One rail element on its floating surface: the content with 4 points of padding on a rounded dark
// surface (radius 19), with room around it for the surface's shadow. `id` names the element
// ("update", "lights", "more").
class RailSurface final : public QWidget {
    Q_OBJECT
public:
    RailSurface(const QString& id, QWidget* content, QWidget* parent = nullptr);

    [[nodiscard]] const QString& id() const { return m_id; }
    [[nodiscard]] QWidget* content() const { return m_content; }
    // The surface's rectangle, inside the room left for its shadow.
    [[nodiscard]] QRectF surface() const;
    // The room around the surface for its shadow: its radius on the sides and above, radius and drop below.
    [[nodiscard]] static QMargins shadowRoom();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_id;
    QWidget* m_content;
};
