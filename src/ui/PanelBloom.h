#pragma once

#include "ui/PictureEffect.h"
#include "ui/Transition.h"

#include <QPointer>

// The entrance of an agents panel page: while the panel is not meant to be shown the page is drawn at
// 94 % of its size toward its trailing (right) edge and blurred by 4 points; it springs to full size and
// sharpness when it becomes visible and eases back in 0.1 s when it goes. Layout never changes, and
// opacity and position are the shell's. With Reduce Motion on it neither scales nor blurs.
class PanelBloom final : public PictureEffect {
    Q_OBJECT
public:
    // Decorates `page` (which owns the effect) in the state of `visible`, without animation.
    PanelBloom(QWidget& page, bool visible);

    // Follows a new `visible`: the spring when it turns true, the ease-in when it turns false.
    void setShown(bool visible);
    [[nodiscard]] bool isShown() const { return m_visible; }

    // The scale and blur radius drawn now.
    [[nodiscard]] double scale() const;
    [[nodiscard]] double blurRadius() const;
    // The easing of the spring with the entrance's response and damping, settled at 1.
    [[nodiscard]] static QEasingCurve spring();
    // `source` blurred by about `radius` points: soft and see-through, cheap enough for every frame.
    [[nodiscard]] static QPixmap softened(const QPixmap& source, double radius);

protected:
    [[nodiscard]] bool atRest() const override;
    void paint(QPainter& painter, const QPixmap& picture, QPoint offset) override;

private:
    [[nodiscard]] double hiddenAmount() const;

    QPointer<QWidget> m_page;
    bool m_visible;
    Transition m_progress;  // 1 shown, 0 hidden
};
