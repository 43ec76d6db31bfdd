#pragma once

#include "model/AgentCommand.h"
#include "ui/FrameTicker.h"
#include "ui/Transition.h"

#include <QList>
#include <QWidget>

#include <functional>

class CardRow;
class QScrollArea;

// The slash commands that match the draft, one row each, on the glass surface above the reply field.
// It has no keys of its own: the composer moves the highlight; the menu shows it, keeps it scrolled into
// view and chooses a row that is clicked. Its height follows the number of rows: six at most show, and
// a row is made only once it scrolls into view.
class CommandMenu final : public QWidget {
    Q_OBJECT
public:
    using Choose = std::function<void(const AgentCommand&)>;

    explicit CommandMenu(Choose choose, QWidget* parent = nullptr);
    ~CommandMenu() override;

    // Shows `commands` with the row at `highlighted` highlighted (none when outside the list). A new
    // highlight scrolls to its row in 0.1 s; a new list starts at the top without scrolling.
    void setCommands(const QList<AgentCommand>& commands, int highlighted);
    [[nodiscard]] const QList<AgentCommand>& commands() const { return m_commands; }
    [[nodiscard]] int highlighted() const { return m_highlighted; }
    // The row of the command at `index`; null while it has not scrolled into view.
    [[nodiscard]] CardRow* row(int index) const { return m_rows.value(index); }
    [[nodiscard]] QScrollArea* scrollArea() const { return m_scroll; }
    // Where the list is scrolling to (where it is when it is not moving).
    [[nodiscard]] int scrollTarget() const;

    // 44 per row for up to six rows, plus 12.
    [[nodiscard]] static int heightFor(qsizetype commands);
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    // Makes the rows that lie in view and places every made row.
    void fillView();
    [[nodiscard]] CardRow* makeRow(int index);
    void scrollToHighlight();
    void applyScroll();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:

    Choose m_choose;
    QList<AgentCommand> m_commands;
    int m_highlighted = -1;
    QList<CardRow*> m_rows;
    QScrollArea* m_scroll;
    QWidget* m_list;
    Transition m_offset;
    FrameTicker::Subscription m_scrolling = 0;
};
