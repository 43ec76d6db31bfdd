#pragma once

#include <QPlainTextEdit>

// A terminal's rows as the terminal shows them: one line each, never wrapped, left to right whatever
// their script, in the kit's monospaced face. A row wider than the view scrolls sideways, the view
// resting on the rows' left edge. Selectable to copy from; the line above them that says how much of the
// terminal came before ("… (N KB earlier)") is the window's, not the terminal's, and a copy leaves it out.
class TerminalRows : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TerminalRows(QWidget* parent = nullptr);

    // Shows `rows` (prepared for selecting: no controls, no isolates) under `earlier` (empty: nothing
    // came before), at their left edge. False when it showed them already.
    bool setRows(const QString& rows, const QString& earlier = {});
    // The height of one row as it lays them out.
    [[nodiscard]] int rowHeight() const;
    // The width of its widest row.
    [[nodiscard]] double widestRow() const { return m_widest; }
    // The height the sideways indicator takes below the rows when a row is wider than `width`, else none.
    [[nodiscard]] int sidewaysHeight(int width) const;

protected:
    [[nodiscard]] QMimeData* createMimeDataFromSelection() const override;

private:
    QString m_rows;
    QString m_earlier;
    double m_widest = 0;
};
