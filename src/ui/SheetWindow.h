#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <QWidget>

// A sheet larger than the conversation window, in a window of its own over it: frameless and on top like
// the window it belongs to, transient for it, centred on it and kept on its screen, clear of the app's
// other windows where the screen has room, never larger than the
// screen's room for windows whatever the sheet asks for; the host's sheet layer keeps the host's clicks from
// it and passes its keys on. Escape that reaches it, or
// the window manager's close, asks for the sheet to be cancelled; its owner decides.
class SheetWindow final : public QWidget {
    Q_OBJECT
public:
    // Holds `sheet` (owning it) for `host`'s window, which it is transient for and modal to.
    SheetWindow(QWidget* sheet, QWidget& host);

    // The size `sheet` is shown at when nothing bounds it: its size hint's width, and at least its height
    // at that width (a wrapped line asks for more height as it narrows), within its minimum and maximum
    // sizes (a sheet of fixed size may hint at less, or at nothing). No wider than `widest`.
    [[nodiscard]] static QSize shownSize(const QWidget& sheet, int widest = QWIDGETSIZE_MAX);
    // The sheet's preferred size, no larger than `screen`, centred on `host`, moved inside `screen`; where
    // that covers any of `others` (the app's other windows), moved the least way that stands clear of them
    // on the screen, or, where the screen has no such room, to where it covers least of them.
    [[nodiscard]] static QRect frameFor(QSize preferred, const QRect& host, const QRect& screen,
                                        const QList<QRect>& others = {});
    // Places the window by `frameFor` over its host window, on that window's screen.
    void place();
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
    // The frames of the app's other shown windows, the host's and this one's aside.
    [[nodiscard]] QList<QRect> others() const;

    QWidget* m_sheet;
};
