/*
 * Animates a page between hidden and shown by scaling and blurring a picture of it. One progress
 * value drives everything: setShown() sends it towards 1 or 0, hiddenAmount() inverts it, and
 * scale() and blurRadius() derive from that what paint() draws.
 */
#include "ui/PanelBloom.h"

#include "ui/FrameTicker.h"
#include "ui/PanelTheme.h"
#include "ui/Spring.h"

#include <QPainter>
#include <QWidget>

#include <cmath>

PanelBloom::PanelBloom(QWidget& page, bool visible) : PictureEffect(page), m_page(&page), m_visible(visible)
{
    m_progress.jumpTo(visible ? 1 : 0);
}

QEasingCurve PanelBloom::spring()
{
    QEasingCurve curve;
    curve.setCustomType(
        springEasing<Theme::bloom.springResponse, Theme::bloom.springDamping, Theme::bloom.springDuration.count()>);
    return curve;
}

QPixmap PanelBloom::softened(const QPixmap& source, double radius)
{
    if (radius <= 0.05) {
        return source;
    }
    // Down and up again with smoothing: a soft, see-through blur spreading about `radius` points.
    const double shrink = 1 + radius * source.devicePixelRatio() / 2;
    // A radius of 4 at a pixel ratio of 2 shrinks by 5, so 400 by 200 pixels pass through 80 by
    // 40. The floor of one pixel keeps a tiny picture from scaling to nothing.
    const QSize small = (QSizeF(source.size()) / shrink).toSize().expandedTo(QSize(1, 1));
    QPixmap shown = source.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        .scaled(source.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    shown.setDevicePixelRatio(source.devicePixelRatio());
    return shown;
}

void PanelBloom::setShown(bool visible)
{
    if (visible == m_visible) {
        return;
    }
    m_visible = visible;
    // The page is held weakly; once it is gone the new state is still recorded, but there is
    // nothing to animate.
    if (!m_page) {
        return;
    }
    wake();
    if (visible) {
        m_progress.animateTo(1, Theme::bloom.springDuration, spring(), *m_page);
    } else {
        m_progress.animateTo(0, Theme::bloom.hide, QEasingCurve(QEasingCurve::InQuad), *m_page);
    }
}

double PanelBloom::hiddenAmount() const
{
    // With reduced motion this is 0 whatever the progress, which gives full scale and no blur.
    return FrameTicker::shared().reduceMotion() ? 0 : 1 - m_progress.value();
}

double PanelBloom::scale() const
{
    // Fully hidden gives 1 - 0.06 = 0.94, and halfway gives 0.97. Progress beyond 1 makes the
    // hidden amount negative and the scale slightly more than 1, which is why the blur is clamped
    // at 0.
    return 1 - (1 - Theme::bloom.hiddenScale) * hiddenAmount();
}

double PanelBloom::blurRadius() const
{
    return std::max(0.0, Theme::bloom.hiddenBlur * hiddenAmount());
}

bool PanelBloom::atRest() const { return !m_progress.isRunning() && scale() == 1 && blurRadius() <= 0; }

void PanelBloom::paint(QPainter& painter, const QPixmap& picture, QPoint offset)
{
    const double factor = scale();
    const QPixmap shown = softened(picture, blurRadius());
    const QRectF bounds(QPointF(offset), QSizeF(picture.size()) / picture.devicePixelRatio());
    // Scaling about the middle of the right edge holds that edge still: at 0.94 a page 400 points
    // wide spans 24 to 400.
    const QPointF anchor(bounds.right(), bounds.center().y());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(anchor);
    painter.scale(factor, factor);
    painter.translate(-anchor);
    painter.drawPixmap(bounds.topLeft(), shown);
}
