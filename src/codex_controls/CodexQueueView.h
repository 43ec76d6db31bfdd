#pragma once

#include <QJsonObject>
#include <QList>
#include <QWidget>

#include <optional>
#include <utility>

class CodexQueueState;
class CodexDailyButton;
class QLabel;
class QPlainTextEdit;
class ScrolledStack;

// The Queue tab: the queued messages with their edit, order, start and remove buttons, the edit area,
// and stop and steer of the running response. Keeps no state: reads and drives its tab's state. Only the
// rows in or near the panel's view are built.
class CodexQueueView final : public QWidget {
    Q_OBJECT
public:
    explicit CodexQueueView(CodexQueueState& state, QWidget* parent = nullptr);

    // Brings the view up to the state; a row is rebuilt only when it changed, editors keep their cursor.
    void sync();

private:
    void placeRows();
    // Scrolls the panel until the edit's buttons stand whole in view, as the edit area opens and as the
    // panel's content grows to hold it.
    void revealEdit();
    // Row `index`, its "Move up" and "Start now" enabled as `canMoveUp` and `canStart` say.
    [[nodiscard]] QWidget* row(int index, const QJsonObject& item, bool canMoveUp, bool canStart);

    CodexQueueState& m_state;
    CodexDailyButton* m_stop;
    QLabel* m_empty;
    ScrolledStack* m_rows;
    // What the rows were last given: the queue and whether a response ran.
    std::optional<std::pair<QList<QJsonObject>, bool>> m_shown;
    QWidget* m_editArea;
    QPlainTextEdit* m_editor;
    QLabel* m_kept;
    CodexDailyButton* m_save;
    QPlainTextEdit* m_prompt;
    CodexDailyButton* m_send;
    bool m_editing = false;
    bool m_revealing = false;
    QMetaObject::Connection m_onRange;
};
