#pragma once

#include "ui/LineField.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class CodexSessionsState;
class CodexDailyButton;
class SettingsSwitch;
class QLineEdit;
class ScrolledStack;

// The Sessions tab: search, the archived switch and the saved conversations with resume, restore,
// rename and archive. Keeps no state: reads and drives its tab's state. Only the rows in or near the
// panel's view are built.
class CodexSessionsView final : public QWidget {
    Q_OBJECT
public:
    explicit CodexSessionsView(CodexSessionsState& state, QWidget* parent = nullptr);

    [[nodiscard]] QLineEdit* searchField() const { return &m_search->edit(); }
    [[nodiscard]] SettingsSwitch* archivedSwitch() const { return m_archived; }
    // Brings the view up to the state; rows are rebuilt only when what they show changed.
    void sync();

private:
    void placeRows();
    [[nodiscard]] QWidget* row(const QJsonObject& entry, bool renaming);

    CodexSessionsState& m_state;
    LineField* m_search;
    SettingsSwitch* m_archived;
    ScrolledStack* m_rows;
    CodexDailyButton* m_more;
    QList<QJsonObject> m_shown;
    bool m_shownArchived = false;
    std::optional<QString> m_shownRename;
    bool m_built = false;
    // The name field and its button, while the row being renamed is built.
    QPointer<LineField> m_name;
    QPointer<CodexDailyButton> m_saveName;
};
