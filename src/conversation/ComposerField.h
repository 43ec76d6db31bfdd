#pragma once

#include <QPlainTextEdit>

#include <functional>

// The reply field: plain text on a faint rounded field, one to five lines high. Return (without Shift)
// goes to `onReturn` and is consumed; Shift+Return inserts a line.
class ComposerField final : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ComposerField(std::function<void()> onReturn, QWidget* parent = nullptr);

    // The lines shown now, 1 to 5.
    [[nodiscard]] int shownLines() const;
    // The height its lines ask for, at least one line's.
    [[nodiscard]] int naturalHeight() const;
    // The height the window gives it: below its lines' it shows fewer and scrolls, never below one line;
    // above, it stands that tall with its lines from the top (room the conversation left). QWIDGETSIZE_MAX:
    // its lines' height.
    void setCeiling(int height);
    // The hint an empty field shows, painted anew when it changes: the editor itself repaints its
    // placeholder only when it comes or goes. It stands on one line, cut with "…" where the field is
    // narrower: the editor would wrap it onto a line the field does not show.
    void setHint(const QString& hint);

signals:
    // The height its lines ask for changed: a window that gave it more than that plans its room again.
    void naturalHeightChanged();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    using QPlainTextEdit::setPlaceholderText;  // through setHint
    void fitHeight();
    // The hint cut to the text's width.
    void fitHint();

    std::function<void()> m_onReturn;
    int m_ceiling = QWIDGETSIZE_MAX;
    int m_natural = 0;
    QString m_hint;
};
