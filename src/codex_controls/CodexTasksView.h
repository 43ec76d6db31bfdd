#pragma once

#include <QJsonObject>
#include <QList>
#include <QWidget>

class CodexTasksState;
class QVBoxLayout;

// The Tasks tab: the background commands of the conversation, each with its stop button. Keeps no
// state: reads and drives its tab's state.
class CodexTasksView final : public QWidget {
    Q_OBJECT
public:
    explicit CodexTasksView(CodexTasksState& state, QWidget* parent = nullptr);

    // Rebuilds the rows when the list changed.
    void sync();

private:
    [[nodiscard]] QWidget* row(int index, const QJsonObject& task);

    CodexTasksState& m_state;
    QVBoxLayout* m_rows;
    QList<QJsonObject> m_shown;
    bool m_built = false;
};
