#include "ui/SheetWindow.h"

#include "platform/WindowSystem.h"
#include "platform/X11WindowStates.h"
#include "ui/GlassSurface.h"
#include "ui/OverlayPalette.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <tuple>

SheetWindow::SheetWindow(QWidget* sheet, QWidget& host)
    : QWidget(host.window(), Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint),
      m_sheet(sheet)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // A dialog transient for its host, so every window manager keeps it over the host; not a utility window,
    // which KWin hides while another application is active. Above, on every workspace and out of the task
    // bar like its host.
    platform::keepStates(*this, platform::WindowState::above | platform::WindowState::sticky
                                    | platform::WindowState::skipTaskbar | platform::WindowState::skipPager);
    // Not modal to the host in Qt's way: the window system hands the keyboard over a moment after the
    // window shows, and Qt drops what a blocked window gets meanwhile. The host's sheet layer stops its
    // clicks and passes its keys on to the sheet instead.
    OverlayPalette::apply(*this);  // a window of its own: it inherits nothing from its host
    setProperty("conversationSheet", true);
    GlassSurface::standOverContent(*this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The layout would force the window to the sheet's least size, past the screen's edges; the window
    // takes the size `place` gives it, within the screen, and the sheet makes do with it.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->addWidget(sheet);
}

namespace {

// The height a sheet sized by the sheets' rule stands at where it has the room.
const char* const designedHeight = "sheetDesignedHeight";

} // namespace

void SheetWindow::sizeSheet(QWidget& sheet, QSize size)
{
    sheet.setFixedWidth(size.width());
    sheet.setMinimumHeight(0);
    sheet.setMaximumHeight(size.height());
    sheet.setProperty(designedHeight, size.height());
    // Alone, where no window lays it out, it stands at its designed size.
    sheet.resize(size);
}

QSize SheetWindow::shownSize(const QWidget& sheet, int widest)
{
    if (const QVariant designed = sheet.property(designedHeight); designed.isValid()) {
        return {std::max(std::min(sheet.maximumWidth(), widest), sheet.minimumWidth()), designed.toInt()};
    }
    const QSize hint = sheet.sizeHint().expandedTo(sheet.minimumSizeHint()).expandedTo(QSize(0, 0));
    QSize size = hint.boundedTo(sheet.maximumSize()).expandedTo(sheet.minimumSize());
    size.setWidth(std::max(std::min(size.width(), widest), sheet.minimumWidth()));
    // Never lower than its height at that width: a hint made at another width, or before the content
    // changed, would cut it. A sheet that hints at more (its own size) keeps it.
    if (sheet.hasHeightForWidth()) {
        const int height = std::max(size.height(), sheet.heightForWidth(size.width()));
        size.setHeight(std::clamp(height, sheet.minimumHeight(), sheet.maximumHeight()));
    }
    return size;
}

namespace {

// The room left between a sheet's window and a window it stands clear of, and between it and the screen's
// edges.
constexpr int clearance = 8;
const char* const keptClear = "sheetKeepsClear";
QPointer<const platform::WindowSystem> screens;

qint64 covered(const QRect& frame, const QList<QRect>& others)
{
    qint64 area = 0;
    for (const QRect& other : others) {
        const QRect both = frame.intersected(other);
        area += qint64(both.width()) * both.height();
    }
    return area;
}

} // namespace

void SheetWindow::keepClearOf(QWidget& window) { window.setProperty(keptClear, true); }

QRect SheetWindow::frameFor(QSize preferred, const QRect& host, const QRect& screen, const QList<QRect>& others,
                            const QList<QRect>& fixed)
{
    const QRect room = screen.adjusted(clearance, clearance, -clearance, -clearance);
    QRect frame(QPoint(0, 0), preferred.boundedTo(room.size()));
    frame.moveCenter(host.center());
    const auto clampX = [&](int x) { return std::clamp(x, room.left(), room.right() + 1 - frame.width()); };
    const auto clampY = [&](int y) { return std::clamp(y, room.top(), room.bottom() + 1 - frame.height()); };
    frame.moveTopLeft(QPoint(clampX(frame.left()), clampY(frame.top())));
    if (covered(frame, fixed) == 0 && covered(frame, others) == 0) {
        return frame;
    }
    // Where it may stand: beside each other window, on either side, above or below it, or against the
    // room's edges; of those, the one that covers least of the windows that cannot move, then least of the
    // others, then the nearest.
    QList<int> xs{frame.left(), room.left(), room.right() + 1 - frame.width()};
    QList<int> ys{frame.top(), room.top(), room.bottom() + 1 - frame.height()};
    for (const QList<QRect>* windows : {&others, &fixed}) {
        for (const QRect& other : *windows) {
            xs << clampX(other.left() - clearance - frame.width()) << clampX(other.right() + 1 + clearance);
            ys << clampY(other.top() - clearance - frame.height()) << clampY(other.bottom() + 1 + clearance);
        }
    }
    const auto cost = [&](const QRect& candidate) {
        const qint64 dx = candidate.left() - frame.left();
        const qint64 dy = candidate.top() - frame.top();
        return std::tuple{covered(candidate, fixed), covered(candidate, others), dx * dx + dy * dy};
    };
    QRect best = frame;
    auto bestCost = cost(frame);
    for (const int x : xs) {
        for (const int y : ys) {
            const QRect candidate(QPoint(x, y), frame.size());
            const auto candidateCost = cost(candidate);
            if (candidateCost < bestCost) {
                best = candidate;
                bestCost = candidateCost;
            }
        }
    }
    return best;
}

void SheetWindow::setWindowSystem(const platform::WindowSystem* windows) { screens = windows; }

namespace {

// The visible frame of the screen that holds most of `frame` (Qt coordinates), as the window system has
// it, in Qt coordinates. It speaks edge coordinates: one Qt point read through it gives the primary
// screen's left and bottom edges, which is all the conversion back needs.
std::optional<QRect> visibleFrame(const platform::WindowSystem& windows, const QRect& frame)
{
    const QPointF corner = windows.fromQtPoint(QPointF(frame.topLeft()));  // that pixel's centre
    constexpr double half = 0.5;
    const double left = frame.left() + half - corner.x();
    const double bottom = corner.y() + frame.top() + half;
    const QRectF edge(corner.x() - half, corner.y() + half - frame.height(), frame.width(), frame.height());
    const std::optional<platform::Screen> screen = windows.screenFor(edge);
    if (!screen) {
        return std::nullopt;
    }
    const QRectF shown = screen->visibleFrame;
    return QRectF(shown.x() + left, bottom - shown.y() - shown.height(), shown.width(), shown.height()).toAlignedRect();
}

} // namespace

QRect SheetWindow::room() const
{
    const QWidget* host = parentWidget();
    if (screens) {
        if (const std::optional<QRect> shown = visibleFrame(*screens, host->frameGeometry())) {
            return *shown;
        }
    }
    const QScreen* screen = host->screen();
    return screen ? screen->availableGeometry() : host->geometry();
}

SheetWindow::Around SheetWindow::around() const
{
    Around frames;
    const QWidget* host = parentWidget() ? parentWidget()->window() : nullptr;
    for (const QWidget* window : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = window->windowType();
        if (window == this || window == host || !window->isVisible() || type == Qt::Popup || type == Qt::ToolTip
            || type == Qt::Desktop) {
            continue;
        }
        (window->property(keptClear).toBool() ? frames.fixed : frames.others) << window->frameGeometry();
    }
    return frames;
}

QRect SheetWindow::frameAt(QSize size) const
{
    const Around windows = around();
    return frameFor(size, parentWidget()->geometry(), room(), windows.others, windows.fixed);
}

void SheetWindow::place()
{
    if (!parentWidget()) {
        return;
    }
    setGeometry(frameAt(shownSize(*m_sheet, room().width() - 2 * clearance)));
}

// A sheet that grows or shrinks once shown (a chosen file's name, an error) asks again for its height at
// its width here.
bool SheetWindow::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::LayoutRequest && parentWidget() && isVisible()) {
        const QRect screen = room();
        const QSize wanted =
            frameFor(shownSize(*m_sheet, screen.width() - 2 * clearance), parentWidget()->geometry(), screen).size();
        if (wanted != size()) {
            place();
        }
    }
    return handled;
}

// Centred on what is shown: a sheet whose size its window cannot take (larger than the screen), or that
// grows or shrinks once shown, is centred again at its new size.
void SheetWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!parentWidget()) {
        return;
    }
    const QPoint corner = frameAt(size()).topLeft();
    if (corner != geometry().topLeft()) {
        setGeometry(QRect(corner, size()));
    }
}

void SheetWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        emit cancelled();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The window manager's close is a cancel: the window stays until its owner dismisses the sheet. The
// application's own closing of its windows (on quit) goes through.
void SheetWindow::closeEvent(QCloseEvent* event)
{
    if (!event->spontaneous()) {
        QWidget::closeEvent(event);
        return;
    }
    event->ignore();
    emit cancelled();
}
