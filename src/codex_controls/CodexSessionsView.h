#pragma once

#include <QJsonObject>
#include <QList>
#include <QWidget>

#include <optional>

class CodexSessionsState;
class CodexDailyButton;
class QCheckBox;
class QLineEdit;
class QVBoxLayout;

// The Sessions tab: search, the archived switch and the saved conversations with resume, restore,
// rename and archive. Keeps no state: reads and drives its tab's state.
class CodexSessionsView final : public QWidget {
    Q_OBJECT
public:
    explicit CodexSessionsView(CodexSessionsState& state, QWidget* parent = nullptr);

    [[nodiscard]] QLineEdit* searchField() const { return m_search; }
    [[nodiscard]] QCheckBox* archivedSwitch() const { return m_archived; }
    // Brings the view up to the state; rows are rebuilt only when what they show changed.
    void sync();

private:
    void rebuildRows();
    [[nodiscard]] QWidget* row(const QJsonObject& entry);

    CodexSessionsState& m_state;
    QLineEdit* m_search;
    QCheckBox* m_archived;
    QVBoxLayout* m_rows;
    CodexDailyButton* m_more;
    QList<QJsonObject> m_shown;
    bool m_shownArchived = false;
    std::optional<QString> m_shownRename;
    bool m_built = false;
    QLineEdit* m_name = nullptr;
    CodexDailyButton* m_saveName = nullptr;
};
