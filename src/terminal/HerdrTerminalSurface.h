#pragma once

#include <QPoint>
#include <QPointF>
#include <QSizeF>
#include <QWidget>

#include <optional>

class SkelbruneTerminalView;
class TerminalSession;

// Hosts the emulator view of a session and takes the mouse and the wheel away from it: left-button
// presses, drags and releases become mouse records, wheel events scroll records. With Shift held both
// reach the view itself, which selects text and scrolls its local scroll-back.
class HerdrTerminalSurface final : public QWidget {
    Q_OBJECT
public:
    // The grid's geometry as the mouse mapping needs it.
    struct Grid {
        QSizeF optimal;        // the size that holds the grid, scroller included
        double scroller = 0;   // the scroller's width
        int columns = 1;
        int rows = 1;
    };

    // `session` must outlive this surface.
    explicit HerdrTerminalSurface(TerminalSession& session, QWidget* parent = nullptr);

    [[nodiscard]] SkelbruneTerminalView* view() const { return m_view; }

    // The cell under `position` (view coordinates, origin top left), clamped to the grid; nothing
    // when it cannot be computed. Pure.
    [[nodiscard]] static std::optional<QPoint> cell(QPointF position, const Grid& grid);
    // 1 for Shift, 2 for Control, 4 for Alt.
    [[nodiscard]] static int modifiers(Qt::KeyboardModifiers modifiers);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void sendMouse(QPointF position, Qt::KeyboardModifiers held, const QString& action);

    TerminalSession& m_session;
    SkelbruneTerminalView* m_view;
};
