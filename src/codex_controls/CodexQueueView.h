#pragma once

#include <QJsonObject>
#include <QList>
#include <QWidget>

class CodexQueueState;
class CodexDailyButton;
class QLabel;
class QPlainTextEdit;
class QVBoxLayout;

// The Queue tab: the queued messages with their edit, order, start and remove buttons, the edit area,
// and stop and steer of the running response. Keeps no state: reads and drives its tab's state.
class CodexQueueView final : public QWidget {
    Q_OBJECT
public:
    explicit CodexQueueView(CodexQueueState& state, QWidget* parent = nullptr);

    // Brings the view up to the state; rows are rebuilt only when the queue changed, editors keep their cursor.
    void sync();

private:
    void rebuildRows();
    [[nodiscard]] QWidget* row(int index, const QJsonObject& item);

    CodexQueueState& m_state;
    CodexDailyButton* m_stop;
    QLabel* m_empty;
    QVBoxLayout* m_rows;
    QList<CodexDailyButton*> m_moveUp;
    QList<CodexDailyButton*> m_startNow;
    QList<QJsonObject> m_shown;
    bool m_rowsBuilt = false;
    QWidget* m_editArea;
    QPlainTextEdit* m_editor;
    QLabel* m_kept;
    CodexDailyButton* m_save;
    QPlainTextEdit* m_prompt;
    CodexDailyButton* m_send;
};
