#pragma once

#include "ui/PanelTheme.h"

#include <QAbstractButton>

#include <functional>

// The round icon button of panel headers, cards and pages: a symbol on a faint circle that brightens
// under the pointer as its look says. Its label is its tooltip and accessibility name; a click calls the action.
// It takes no keyboard focus unless its owner lets Tab reach it; then it is ringed while Tab has brought the
// keyboard to it.
class CircleIconButton final : public QAbstractButton {
    Q_OBJECT
public:
    CircleIconButton(const QString& symbol, const QString& label, std::function<void()> action,
                     QWidget* parent = nullptr, const Theme::CircleButton& look = Theme::circleButton);

    [[nodiscard]] const QString& symbol() const { return m_symbol; }
    [[nodiscard]] bool isHovered() const { return m_hovered; }
    // The circle's colour now: the look's fill, or its hovered fill.
    [[nodiscard]] QColor fill() const;

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    [[nodiscard]] bool hitButton(const QPoint& pos) const override;

private:
    Theme::CircleButton m_look;
    QString m_symbol;
    bool m_hovered = false;
};
