#pragma once

#include <QJsonObject>
#include <QList>
#include <QWidget>

class CodexHistoryState;
class CodexDailyButton;
class QLabel;
class ScrolledStack;

// The History tab: the saved items newest first, page by page. Only reads; keeps no state of its own. A
// history can hold any number of long items: only those in or near the panel's scroll view are built.
class CodexHistoryView final : public QWidget {
    Q_OBJECT
public:
    explicit CodexHistoryView(CodexHistoryState& state, QWidget* parent = nullptr);

    // Appends the items not shown yet (an older page) or rebuilds on a new first page.
    void sync();

    // The items, built or not.
    [[nodiscard]] ScrolledStack& items() const { return *m_items; }

private:
    // Gives the stack `entries`: those of the page shown keep their items.
    void place(const QList<QJsonObject>& entries);

    CodexHistoryState& m_state;
    ScrolledStack* m_items;
    QList<QJsonObject> m_shown;
    // Counts the first pages shown: a new one builds every item anew.
    int m_page = 0;
    bool m_built = false;
    QLabel* m_end;
    CodexDailyButton* m_older;
};
