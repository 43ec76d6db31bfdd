#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <QWidget>

namespace platform {
class WindowSystem;
}

// A sheet larger than the conversation window, in a window of its own over it: frameless and on top like
// the window it belongs to, transient for it, centred on it and kept 8 points inside its screen's room for
// windows, never larger than that whatever the sheet asks for. It never covers a window that cannot move out
// of its way (the rail, the notch), and stands clear of the app's other windows where the screen has room;
// the host's sheet layer keeps the host's clicks from it and passes its keys on. Escape that reaches it, or
// the window manager's close, asks for the sheet to be cancelled; its owner decides.
class SheetWindow final : public QWidget {
    Q_OBJECT
public:
    // Holds `sheet` (owning it) for `host`'s window, which it is transient for and modal to.
    SheetWindow(QWidget* sheet, QWidget& host);

    // The one size rule of sheets, as AgentOverlaySurface::sizePage is of pages: `sheet` is `size` wide,
    // and `size` high where its window (the layer, or a window of its own on the screen) leaves the room,
    // shorter where it does not: it never stands taller than what holds it, so its buttons stay in view
    // and its middle, a PanelScrollArea that ends on whole rows, gives way.
    static void sizeSheet(QWidget& sheet, QSize size);
    // The size `sheet` is shown at when nothing bounds it: its size hint's width, and at least its height
    // at that width (a wrapped line asks for more height as it narrows), within its minimum and maximum
    // sizes (a sheet of fixed size may hint at less, or at nothing); a sheet sized by `sizeSheet` at its
    // size. No wider than `widest`.
    [[nodiscard]] static QSize shownSize(const QWidget& sheet, int widest = QWIDGETSIZE_MAX);
    // The sheet's preferred size, no larger than `screen` less a margin, centred on `host`, moved inside
    // that; where that covers any of `fixed` (windows that cannot move, which it must not cover) or `others`
    // (the app's other windows), moved the least way that stands clear of them all. Where the screen has no
    // such room it stands clear of `fixed` and covers the least of `others`; only where nothing clears
    // `fixed` does it cover the least of those.
    [[nodiscard]] static QRect frameFor(QSize preferred, const QRect& host, const QRect& screen,
                                        const QList<QRect>& others = {}, const QList<QRect>& fixed = {});
    // Marks `window` as one that cannot move out of a sheet's way (the rail, the notch): every sheet's
    // window stands clear of it rather than weighing it against the others.
    static void keepClearOf(QWidget& window);
    // Places the window by `frameFor` over its host window, on that window's screen.
    void place();
    // Where sheets' windows find their screens: the shell's window system, as its own windows do (tests
    // hand theirs a fake); Qt's screens while none is set. nullptr forgets it.
    static void setWindowSystem(const platform::WindowSystem* windows);
    [[nodiscard]] QWidget* sheet() const { return m_sheet; }

signals:
    // Escape reached the window, or it was asked to close.
    void cancelled();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The host's screen's room for windows.
    [[nodiscard]] QRect room() const;
    // The frames of the app's other shown windows, the host's and this one's aside: those it weighs, and
    // those it must keep clear of.
    struct Around {
        QList<QRect> others;
        QList<QRect> fixed;
    };
    [[nodiscard]] Around around() const;
    [[nodiscard]] QRect frameAt(QSize size) const;

    QWidget* m_sheet;
};
