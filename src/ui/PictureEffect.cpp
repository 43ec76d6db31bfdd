/*
 * Draws a widget from a picture of itself and switches the effect off while it would change
 * nothing. A subclass calls wake when its look changes; draw then hands the picture to paint and,
 * once atRest holds, queues the switching off.
 */
#include "ui/PictureEffect.h"

#include <QMetaObject>
#include <QPainter>
#include <QWidget>

#include <algorithm>

PictureEffect::PictureEffect(QWidget& widget, PixmapPadMode pad) : QGraphicsEffect(&widget), m_pad(pad)
{
    widget.setGraphicsEffect(this);
}

// Enabling an effect already repaints the widget, so update is needed only when it is on.
void PictureEffect::wake()
{
    if (isEnabled()) {
        update();
    } else {
        setEnabled(true);
    }
}

void PictureEffect::draw(QPainter* painter)
{
    QPoint offset;
    const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &offset, m_pad);
    painter->save();
    paint(*painter, picture, offset);
    painter->restore();
    if (atRest()) {
        // Not in the middle of this paint: from the next one on, the widget is drawn plainly.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Asked again, as the look may have changed since the call was queued.
                if (atRest()) {
                    setEnabled(false);
                }
            },
            Qt::QueuedConnection);
    }
}

Fade::Fade(QWidget& widget, double opacity) : PictureEffect(widget), m_opacity(opacity) {}

void Fade::setOpacity(double opacity)
{
    m_opacity = opacity;
    wake();
}

void Fade::paint(QPainter& painter, const QPixmap& picture, QPoint offset)
{
    if (m_opacity <= 0) {
        return;
    }
    painter.setOpacity(painter.opacity() * std::min(m_opacity, 1.0));
    painter.drawPixmap(offset, picture);
}
