#pragma once

#include <QJsonObject>
#include <QList>
#include <QWidget>

class CodexTasksState;
class QLabel;
class ScrolledStack;

// The Tasks tab: the background commands of the conversation, each with its stop button. Keeps no
// state: reads and drives its tab's state. Only the rows in or near the panel's view are built.
class CodexTasksView final : public QWidget {
    Q_OBJECT
public:
    explicit CodexTasksView(CodexTasksState& state, QWidget* parent = nullptr);

    // Rebuilds the rows when the list changed.
    void sync();

private:
    [[nodiscard]] QWidget* row(int index, const QJsonObject& task);

    CodexTasksState& m_state;
    QLabel* m_empty;
    ScrolledStack* m_rows;
    QList<QJsonObject> m_shown;
    bool m_built = false;
};
