#include "conversation/ComposerActionButton.h"

#include "conversation/ComposerTheme.h"
#include "ui/Symbols.h"

#include <QPainter>

namespace {
const ConversationTheme::Composer& look = ConversationTheme::composer;
}

ComposerActionButton::ComposerActionButton(QWidget* parent) : QAbstractButton(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

QSize ComposerActionButton::sizeHint() const { return QSize(int(look.button), int(look.button)); }

void ComposerActionButton::present(Mode mode, bool busy, bool ready, const QString& label, const QString& help)
{
    m_mode = mode;
    m_busy = busy;
    m_ready = ready;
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
    if (stop || !m_busy) {
        const Theme::Rgba fill = stop ? look.stopFill : (m_ready ? look.sendFill : look.sendIdleFill);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill.color());
        painter.drawEllipse(box.center(), look.button / 2, look.button / 2);
    }
    if (m_busy) {
        const QRectF frame(box.center() - QPointF(look.spinnerFrame / 2, look.spinnerFrame / 2),
                           QSizeF(look.spinnerFrame, look.spinnerFrame));
        Spinner::paint(painter, frame, Theme::spinner.miniSide, (stop ? look.stopSpinner : look.sendSpinner).color(),
                       m_spinner.step());
        return;
    }
    const double size = stop ? look.stopSymbol : look.sendSymbol;
    const double side = Symbols::side(size);
    const QColor color = (stop ? look.stopSymbolColor : (m_ready ? look.sendSymbolColor : look.sendIdleSymbol)).color();
    Symbols::draw(painter, symbol(), QRectF(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), color);
}
