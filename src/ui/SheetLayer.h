#pragma once

#include "ui/SheetWindow.h"

#include <QPointer>
#include <QWidget>

// A window's one modal overlay: it covers the window's content, dims it, and holds one
// sheet centred on it. A child of the content rather than a dialog window, which frameless windows on X11
// place and stack unreliably; only a sheet larger than the content gets a window of its own
// (`SheetWindow`), centred over the window and modal to it, shown while the layer is. Key monitors ignore
// keys aimed inside it (`conversationSheet` property), and an Escape the sheet leaves alone stops here
// rather than closing the window behind it: it cancels the sheet.
class SheetLayer final : public QWidget {
    Q_OBJECT
public:
    explicit SheetLayer(QWidget* parent);
    ~SheetLayer() override;

    // Takes ownership of `sheet`; replaces (deletes later) any current sheet; shows the layer raised.
    void present(QWidget* sheet);
    // Deletes the current sheet and hides the layer.
    void dismiss();
    [[nodiscard]] QWidget* current() const { return m_sheet; }
    // The window of a sheet too large for the layer; null for a sheet inside it.
    [[nodiscard]] SheetWindow* sheetWindow() const { return m_window; }

signals:
    // Escape reached the layer or the sheet's window, or that window was asked to close.
    void cancelled();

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
    // Whether `sheet` at its preferred size fits inside the layer's margin.
    [[nodiscard]] bool fits(const QWidget& sheet) const;
    // Hides and deletes the current sheet, with its window.
    void release();
    // Shows the sheet's window while the layer shows, and takes the keyboard to it.
    void showWindow();
    // Brings the keyboard back into the sheet when it moved to the content behind it.
    void keepFocus(QWidget* old, QWidget* now);

    QPointer<QWidget> m_sheet;
    QPointer<SheetWindow> m_window;
    QPointer<QWidget> m_host;  // the window the sheet window stands over, watched for moves
};
