#pragma once

#include <QJsonObject>
#include <QList>
#include <QWidget>

class CodexControlsState;
class QVBoxLayout;

// The Tasks tab: the background commands of the conversation, each with its stop button. Keeps no
// state: reads and drives the panel's state.
class CodexTasksView final : public QWidget {
    Q_OBJECT
public:
    explicit CodexTasksView(CodexControlsState& state, QWidget* parent = nullptr);

    // Rebuilds the rows when the list changed.
    void sync();

private:
    [[nodiscard]] QWidget* row(int index, const QJsonObject& task);

    CodexControlsState& m_state;
    QVBoxLayout* m_rows;
    QList<QJsonObject> m_shown;
    bool m_built = false;
};
