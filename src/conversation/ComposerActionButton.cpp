/*
 * Draws a round button from the state last handed to present(), which is the one place that state
 * changes. present() stores mode, busy and ready, derives whether the button can be clicked, and
 * asks for a repaint; paintEvent() then picks disc, spinner or symbol from the same three values.
 */
#include "conversation/ComposerActionButton.h"

#include "conversation/ComposerTheme.h"
#include "ui/Symbols.h"

#include <QPainter>

namespace {
}

ComposerActionButton::ComposerActionButton(QWidget* parent) : QAbstractButton(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    // The size is fixed here once, so a busy or mode change never moves its neighbours in the row.
    setFixedSize(sizeHint());
}

QSize ComposerActionButton::sizeHint() const
{
    return QSize(int(ConversationTheme::composer.button), int(ConversationTheme::composer.button));
}

void ComposerActionButton::present(Mode mode, bool busy, bool ready, const QString& label, const QString& help)
{
    m_mode = mode;
    m_busy = busy;
    m_ready = ready;
    // Stop can be pressed until stopping has begun. For send `ready` alone decides: `busy` does
    // not disable it, so a caller that wants no second send passes `ready` as false.
    setEnabled(mode == Mode::stop ? !busy : ready);
    setAccessibleName(label);
    setToolTip(help);
    m_spinner.setRunning(busy, *this);
    update();
}

QString ComposerActionButton::symbol() const
{
    if (m_busy) {
        return {};
    }
    return m_mode == Mode::stop ? QStringLiteral("stop.fill") : QStringLiteral("arrow.up");
}

void ComposerActionButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    const bool stop = m_mode == Mode::stop;
    // The disc is left out in one case, a send under way, where the spinner stands on the bare
    // background; a busy stop keeps its disc beneath the spinner.
    if (stop || !m_busy) {
        const Theme::Rgba fill = stop
            ? ConversationTheme::composer.stopFill
            : (m_ready ? ConversationTheme::composer.sendFill : ConversationTheme::composer.sendIdleFill);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill.color());
        painter.drawEllipse(box.center(), ConversationTheme::composer.button / 2,
                            ConversationTheme::composer.button / 2);
    }
    if (m_busy) {
        // Centred by stepping back half the frame: a 28 point frame in the 32 point button leaves
        // 2 points on each side.
        const QRectF frame(box.center()
                               - QPointF(ConversationTheme::composer.spinnerFrame / 2,
                                         ConversationTheme::composer.spinnerFrame / 2),
                           QSizeF(ConversationTheme::composer.spinnerFrame, ConversationTheme::composer.spinnerFrame));
        Spinner::paint(
            painter, frame, Theme::spinner.miniSide,
            (stop ? ConversationTheme::composer.stopSpinner : ConversationTheme::composer.sendSpinner).color(),
            m_spinner.step());
        // Nothing follows the spinner, in line with symbol(), which is empty while busy.
        return;
    }
    const double size = stop ? ConversationTheme::composer.stopSymbol : ConversationTheme::composer.sendSymbol;
    const double side = Symbols::side(size);
    const QColor color =
        (stop ? ConversationTheme::composer.stopSymbolColor
              : (m_ready ? ConversationTheme::composer.sendSymbolColor : ConversationTheme::composer.sendIdleSymbol))
            .color();
    Symbols::draw(painter, symbol(), QRectF(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), color);
}
