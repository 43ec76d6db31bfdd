#pragma once

#include <QPointer>
#include <QWidget>

// The one in-window modal overlay over the conversation window's content: it shows one sheet at a time,
// centred over a dimmed backdrop, and takes every click meant for what lies below. Key presses aimed
// inside it are not the window's (its "conversationSheet" property says so).
class SheetLayer final : public QWidget {
public:
    explicit SheetLayer(QWidget* parent);
    void present(QWidget* sheet);      // takes ownership; replaces (deletes later) any current sheet; shows the layer raised
    void dismiss();                    // deletes the current sheet, hides the layer
    [[nodiscard]] QWidget* current() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    QPointer<QWidget> m_sheet;
};
