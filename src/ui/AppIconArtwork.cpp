/*
 * Fits the largest centred square into a frame and hands its padded inside to the mascot painter,
 * so the widget and any caller with its own painter get the same picture.
 */
#include "ui/AppIconArtwork.h"

#include "ui/MascotView.h"
#include "ui/Theme.h"

#include <QPainter>

namespace {
}

void AppIconArtwork::paint(QPainter& painter, const QRectF& frame)
{
    const double side = std::min(frame.width(), frame.height());
    // The padding scales with the square: 44 in a side of 1024 becomes 11 in a side of 256.
    const double padding = Theme::mascotIcon.artworkPadding * side / Theme::mascotIcon.artworkSide;
    const QRectF square(frame.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    MascotView::paint(painter, square.adjusted(padding, padding, -padding, -padding),
                      MascotShape{MascotForm::triangle, MascotForm::triangle, 1});
}

AppIconArtwork::AppIconArtwork(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TranslucentBackground); }

QSize AppIconArtwork::sizeHint() const
{
    return QSizeF(Theme::mascotIcon.artworkSide, Theme::mascotIcon.artworkSide).toSize();
}

void AppIconArtwork::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()));
}
