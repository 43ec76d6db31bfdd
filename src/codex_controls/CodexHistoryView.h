#pragma once

#include <QJsonObject>
#include <QList>
#include <QWidget>

class CodexHistoryState;
class CodexDailyButton;
class QLabel;
class QVBoxLayout;

// The History tab: the saved items newest first, page by page. Only reads; keeps no state of its own.
class CodexHistoryView final : public QWidget {
    Q_OBJECT
public:
    explicit CodexHistoryView(CodexHistoryState& state, QWidget* parent = nullptr);

    // Appends the items not shown yet (an older page) or rebuilds on a new first page.
    void sync();

private:
    CodexHistoryState& m_state;
    QVBoxLayout* m_rows;
    QList<QJsonObject> m_shown;
    bool m_built = false;
    QLabel* m_end;
    CodexDailyButton* m_older;
};
