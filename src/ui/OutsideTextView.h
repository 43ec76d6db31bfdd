#pragma once

#include "ui/Theme.h"

#include <QPlainTextEdit>

// Outside text (a command, program output, a diff, JSON) in a read-only, selectable view. Agents may send
// megabytes, and Qt's cost of wrapping a long line grows with the square of its length, so the view lays
// out only the start of the text (OutsideText::capped) and either runs lines on and scrolls sideways
// (`Wrap::none`, for large text) or wraps them anywhere (`Wrap::anywhere`, for short rows, capped lower),
// or, for a command, only at its blanks (`Wrap::command`, as CommandBreaks says, capped as `anywhere`). It
// is as tall as its lines up to `maxLines` (0: no limit) and scrolls beyond. Nothing is added to what a
// user selects and copies; the direction is held left to right on the view instead.
class OutsideTextView final : public QPlainTextEdit {
    Q_OBJECT
public:
    enum class Wrap { none, anywhere, command };

    OutsideTextView(const QFont& font, const Theme::Rgba& color, Wrap wrap, int maxLines = 0, QWidget* parent = nullptr);

    // Shows `text` as it came from outside: control characters removed, the start kept when it is long.
    void setOutsideText(const QString& text);
    // The most characters laid out before "… (N KB more)".
    [[nodiscard]] static qsizetype limit(Wrap wrap);

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    // A command's copy is the text as it came, without the breaks laid into it for showing.
    [[nodiscard]] QMimeData* createMimeDataFromSelection() const override;

private:
    [[nodiscard]] int linesHeight(int width) const;
    void fit();
    // Shows a command broken at the view's width where CommandBreaks says.
    void breakCommand();

    Wrap m_wrap;
    int m_maxLines;
    QString m_text;    // the text shown, before a command's breaks
    QList<qsizetype> m_breaks;  // where a command's breaks were laid into the shown text, in m_text's offsets
    int m_breakWidth = -1;
    int m_widest = 0;  // the widest line, unwrapped
    mutable QPair<int, int> m_measured{-1, 0};
};
