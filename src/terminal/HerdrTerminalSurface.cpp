/*
 * Fills its area with one terminal view and turns mouse and wheel input on that view into session
 * calls. An event filter sees the view's events first: left-button events are converted from
 * pixels to a grid cell and sent with their modifier bits, and wheel turns become scroll steps.
 * With Shift held, events pass through untouched, which leaves selection and scroll-back to the
 * view.
 */
#include "terminal/HerdrTerminalSurface.h"

#include "terminal/SkelbruneTerminalView.h"
#include "terminal_session/TerminalSession.h"

#include <QMouseEvent>
#include <QWheelEvent>

#include <cmath>
#include <limits>

// The session is kept by reference and must outlive this widget.
HerdrTerminalSurface::HerdrTerminalSurface(TerminalSession& session, QWidget* parent)
    : QWidget(parent), m_session(session), m_view(new SkelbruneTerminalView(this))
{
    m_view->attach(m_session);
    m_view->setGeometry(rect());
    m_view->installEventFilter(this);
}

void HerdrTerminalSurface::resizeEvent(QResizeEvent*) { m_view->setGeometry(rect()); }

// With an optimal width of 815, a scroller of 15 and 100 columns, a cell is 8 wide: x = 83 gives
// column 10, and x = 812 gives 101, held to 99. Cells are at least 1 wide and high, so a tiny view
// cannot cause a division by zero.
std::optional<QPoint> HerdrTerminalSurface::cell(QPointF position, const Grid& grid)
{
    const int columns = std::max(grid.columns, 1);
    const int rows = std::max(grid.rows, 1);
    const double cellWidth = std::max((grid.optimal.width() - grid.scroller) / columns, 1.0);
    const double cellHeight = std::max(grid.optimal.height() / rows, 1.0);
    const double column = std::trunc(position.x() / cellWidth);
    const double row = std::trunc(position.y() / cellHeight);
    constexpr double limit = std::numeric_limits<int>::max();
    // Tested before the casts, since converting a double that does not fit an int is undefined
    // behaviour.
    if (!std::isfinite(column) || !std::isfinite(row) || std::abs(column) > limit || std::abs(row) > limit) {
        return std::nullopt;  // no real pointer position gives this; the event is dropped
    }
    return QPoint(std::clamp(static_cast<int>(column), 0, columns - 1), std::clamp(static_cast<int>(row), 0, rows - 1));
}

// A sum of bits: Control with Alt gives 2 + 4 = 6.
int HerdrTerminalSurface::modifiers(Qt::KeyboardModifiers held)
{
    return (held.testFlag(Qt::ShiftModifier) ? 1 : 0) + (held.testFlag(Qt::ControlModifier) ? 2 : 0)
           + (held.testFlag(Qt::AltModifier) ? 4 : 0);
}

void HerdrTerminalSurface::sendMouse(QPointF position, Qt::KeyboardModifiers held, const QString& action)
{
    // Read afresh for each event, so a resized grid takes effect at once.
    const Grid grid{m_view->optimalSize(), SkelbruneTerminalView::scrollerWidth(), m_view->columns(), m_view->rows()};
    if (const std::optional<QPoint> at = cell(position, grid)) {
        m_session.mouse(action, at->x(), at->y(), modifiers(held));
    }
}

bool HerdrTerminalSurface::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_view) {
        return false;
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    // Qt sends this in place of the second press of a double click, so it is reported as another
    // "down".
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->modifiers().testFlag(Qt::ShiftModifier)) {
            return false;  // local selection
        }
        const bool move = event->type() == QEvent::MouseMove;
        // A move event names no button of its own, so the held buttons are tested instead. Plain
        // moves are then swallowed, while other buttons' presses and releases still reach the
        // view.
        if (move ? !(mouse->buttons() & Qt::LeftButton) : mouse->button() != Qt::LeftButton) {
            return move;  // other buttons and plain moves write nothing
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            sendMouse(mouse->position(), mouse->modifiers(), QStringLiteral("up"));
        } else if (move) {
            sendMouse(mouse->position(), mouse->modifiers(), QStringLiteral("drag"));
        } else {
            m_view->setFocus(Qt::MouseFocusReason);  // the keyboard goes to the terminal from the first click
            sendMouse(mouse->position(), mouse->modifiers(), QStringLiteral("down"));
        }
        return true;
    }
    case QEvent::Wheel: {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (wheel->modifiers().testFlag(Qt::ShiftModifier)) {
            return false;  // the local scroll-back
        }
        const int vertical = wheel->angleDelta().y() != 0 ? wheel->angleDelta().y() : wheel->pixelDelta().y();
        if (vertical != 0) {
            // One step for each event, however large the delta. A purely sideways turn scrolls
            // nothing but is still consumed.
            m_session.scroll(vertical > 0 ? QStringLiteral("up") : QStringLiteral("down"));
        }
        return true;
    }
    default:
        return false;
    }
}
