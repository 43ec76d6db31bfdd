#pragma once

#include <QPointer>
#include <QWidget>

// The conversation window's one modal overlay: it covers the window's content, dims it, and holds one
// sheet centred on it. A child of the content rather than a dialog window, which frameless windows on X11
// place and stack unreliably. Key monitors ignore keys aimed inside it (`conversationSheet` property), and
// an Escape the sheet leaves alone stops here rather than closing the window behind it.
class SheetLayer final : public QWidget {
    Q_OBJECT
public:
    explicit SheetLayer(QWidget* parent);

    // Takes ownership of `sheet`; replaces (deletes later) any current sheet; shows the layer raised.
    void present(QWidget* sheet);
    // Deletes the current sheet and hides the layer.
    void dismiss();
    [[nodiscard]] QWidget* current() const { return m_sheet; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    QPointer<QWidget> m_sheet;
};
