/*
 * Draws a fixed-size square spinner that is started by the show event and stopped by the hide
 * event, so it doesn't run while hidden; painting only reads the spinner's current step and never
 * advances it.
 */
#include "codex_controls/CodexBusyIndicator.h"

#include "codex_controls/CodexControlsTheme.h"

#include <QPainter>

CodexBusyIndicator::CodexBusyIndicator(QWidget* parent) : QWidget(parent)
{
    const int side = int(Theme::codexControls.spinnerSide);
    setFixedSize(side, side);
}

void CodexBusyIndicator::showEvent(QShowEvent*)
{
    m_spinner.setRunning(true, *this);
}

void CodexBusyIndicator::hideEvent(QHideEvent*)
{
    m_spinner.setRunning(false, *this);
}

void CodexBusyIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Spinner::paint(painter, QRectF(rect()), Theme::codexControls.spinnerSide, Theme::codexControls.secondary.color(),
                   m_spinner.step());
}
