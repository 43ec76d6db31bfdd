/*
 * Draws a spinner in the middle of a widget, joining the spinners' shared tick on show and leaving
 * it on hide; the step is kept between.
 */
#include "ui/SpinnerView.h"

#include <QPainter>

SpinnerView::SpinnerView(double side, const QColor& colour, QWidget* parent)
    : QWidget(parent), m_side(side), m_colour(colour)
{
}

void SpinnerView::showEvent(QShowEvent*) { m_spinner.setRunning(true, *this); }

void SpinnerView::hideEvent(QHideEvent*) { m_spinner.setRunning(false, *this); }

void SpinnerView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Spinner::paint(painter, QRectF(rect()), m_side, m_colour, m_spinner.step());
}
