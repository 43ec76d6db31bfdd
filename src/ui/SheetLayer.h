#pragma once

#include "ui/SheetWindow.h"

#include <QPointer>
#include <QWidget>

// A window's one modal overlay: it covers the window's content, dims it, and holds one
// sheet centred on it. A child of the content rather than a dialog window, which frameless windows on X11
// place and stack unreliably; only a sheet larger than the content gets a window of its own
// (`SheetWindow`), centred over the window, shown while the layer is; the layer then holds the window's
// keyboard and passes every key on to that window's focused field, so what is typed before the window
// system hands that window the keyboard is not lost. Key monitors ignore
// keys aimed inside it (`conversationSheet` property), and an Escape the sheet leaves alone stops here
// rather than closing the window behind it: it cancels the sheet.
class SheetLayer final : public QWidget {
    Q_OBJECT
public:
    explicit SheetLayer(QWidget* parent);
    ~SheetLayer() override;

    // Where a sheet stands: inside the layer when it fits there, else in a window of its own; or inside
    // the layer whatever its size (its window is growing to take it).
    enum class Placement { fitting, inside };

    // Takes ownership of `sheet`; replaces (deletes later) any current sheet; shows the layer raised.
    void present(QWidget* sheet, Placement placement = Placement::fitting);
    // Deletes the current sheet and hides the layer.
    void dismiss();
    [[nodiscard]] QWidget* current() const { return m_sheet; }
    // The window of a sheet too large for the layer; null for a sheet inside it.
    [[nodiscard]] SheetWindow* sheetWindow() const { return m_window; }
    // Sheets stand below `top` (the window's header), never over it; the scrim still dims it.
    void keepClear(QWidget* top) { m_top = top; }
    // Whether `sheet`, at its height at its width, fits the room sheets stand in, with `more` height.
    [[nodiscard]] bool fits(const QWidget& sheet, int more = 0) const;

signals:
    // Escape reached the layer or the sheet's window, or that window was asked to close.
    void cancelled();
    // The sheet inside the layer asks for more height than the layer has: it is cut until the window grows.
    void cramped();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void place();
    // The room sheets stand in: the layer less its margin, below what it keeps clear.
    [[nodiscard]] QRect room() const;
    // Hides and deletes the current sheet, with its window.
    void release();
    // Shows the sheet's window while the layer shows, and takes the keyboard to it.
    void showWindow();
    // Brings the keyboard back into the sheet when it moved to the content behind it.
    void keepFocus(QWidget* old, QWidget* now);
    // Gives the keyboard back to where it was before the sheet took it, if that is still there.
    void giveBack();

    QPointer<QWidget> m_sheet;
    QPointer<SheetWindow> m_window;
    QPointer<QWidget> m_host;
    QPointer<QWidget> m_returnTo;
    QPointer<QWidget> m_top;  // what sheets stand below  // where the keyboard was when the sheet came  // the window the sheet window stands over, watched for moves
};
