#pragma once

#include "platform/Clock.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

// The unsent reply text of every agent, keyed by agent id. Saved half a second after the last change, so
// a burst of keystrokes costs one write, to "Drafts.jsonl" in the data folder: one line per draft, written
// whole and atomically, so one damaged line costs one draft, never all of them. A file with a line that
// cannot be read is moved aside before the next save. Main thread only.
class DraftStore final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QHash<QString, QString> drafts READ drafts WRITE setDrafts NOTIFY draftsChanged)
public:
    enum class Persistence { saved, memoryOnly };

    // With `saved`, loads the drafts file; without one, the drafts an earlier version kept in the
    // preference "skelbrune.messageDrafts" (all of it, or nothing when any value is not a text).
    explicit DraftStore(Persistence persistence, QObject* parent = nullptr);
    // Writes a pending save at once, so nothing typed in the last half second is lost.
    ~DraftStore() override;

    [[nodiscard]] Persistence persistence() const { return m_persistence; }
    [[nodiscard]] const QHash<QString, QString>& drafts() const { return m_drafts; }
    [[nodiscard]] QString draft(const QString& agentID) const { return m_drafts.value(agentID); }

    // Every assignment (even of the same value) schedules a save 0.5 s later, replacing a pending one;
    // draftsChanged fires only when the value differs.
    void setDrafts(const QHash<QString, QString>& drafts);
    void setDraft(const QString& agentID, const QString& text);

    // Writes a pending (or earlier failed) save now and cancels its timer; nothing when none is pending.
    // Called at quit.
    void flush();

    // The drafts file.
    [[nodiscard]] static QString filePath();

signals:
    void draftsChanged();

private:
    void scheduleSave();
    void save();
    void load();
    [[nodiscard]] bool write();

    const Persistence m_persistence;
    std::optional<platform::Clock::Ticket> m_saveTicket;
    QHash<QString, QString> m_drafts;
    bool m_saveFailed = false;
    // The file on disk holds something this store could not read: it is moved aside before a save.
    bool m_fileDamaged = false;
    // The drafts still sit in the preference of earlier versions, removed after the first save.
    bool m_inPreferences = false;
};
