#pragma once

#include "ui/SkelbruneButtonStyle.h"

#include <functional>

// The rail's square icon button: a symbol in a 30 by 28 frame, in the accent colour while active. Its
// title is its tooltip and accessibility name; a click calls the action.
class RailButton final : public SkelbruneButton {
    Q_OBJECT
public:
    RailButton(const QString& symbol, const QString& title, bool active, std::function<void()> action,
               QWidget* parent = nullptr);

    void setActive(bool active);
    [[nodiscard]] const QString& symbol() const { return m_symbol; }
    [[nodiscard]] QColor symbolColor() const;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintLabel(QPainter& painter, const QRectF& box) override;

private:
    QString m_symbol;
};
