#pragma once

#include "model/HerdrAgent.h"
#include "platform/Clock.h"
#include "platform/Result.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

// The unsent reply text of every agent, keyed by the agent's identity as `HerdrProtocol::sameAgent` sees
// it: its id, terminal id and provider, and its id alone (session and pane) where it has no terminal id. So
// a draft stays with its own agent when Herdr lists another under the same id, and comes back with it.
// Callers name an agent by its id, read as the agent last listed under it (`noteListed`), or by the agent
// itself; the keys are the store's own, and only the store writes its map. A draft kept under the id
// alone (by an earlier version, or added before the agent was listed) goes into the draft of the first
// agent with a terminal id listed under it, after what that holds. Saved half a second after the last
// change, so
// a burst of keystrokes costs one write, to "Drafts.jsonl" in the data folder: one line per draft, written
// whole and atomically, so one damaged line costs one draft, never all of them. A file with a line that
// cannot be read is moved aside before the next save; a file that could not be read at all is never
// written this run. Drafts that cannot be saved there go to a recovery file, "Drafts (unsaved).jsonl" in
// the data folder, else "Skelbrune Drafts (unsaved).jsonl" in the home folder, else, when the home's file
// system is full too, "Drafts (unsaved).jsonl" in the runtime folder (`platform::runtimeFolder`, a file
// system of its own that lasts until logout). The next launch reads them over the drafts file (the user's
// own files alone, a few of them, and from the runtime folder only while it is the user's alone; its files
// are written, read, moved and removed through the folder as checked, `platform::PrivateFolder`), saves
// at once, and removes them once a save holding their drafts succeeded. Of a recovery file larger than a
// launch reads, the drafts in its first 16 MB are taken (it lists the newest first); one not read whole
// is then set aside in the data folder, never in the runtime folder, and is left where it is when the
// data folder cannot take it; `notice` says which. While saves fail, `problem` says so. Main thread only.
class DraftStore final : public QObject {
    Q_OBJECT
public:
    enum class Persistence { saved, memoryOnly };

    // What an identity key stands for, written out as its parts.
    struct Identity {
        QString id;
        QString terminalID;
        QString provider;

        [[nodiscard]] QString key() const;
    };

    // With `saved`, loads the drafts file and then the recovery files, and saves when it read any; without
    // a drafts file, the drafts an earlier version kept in the preference "skelbrune.messageDrafts" (those
    // values that are texts).
    explicit DraftStore(Persistence persistence, QObject* parent = nullptr);
    // Writes a pending save at once, so nothing typed in the last half second is lost.
    ~DraftStore() override;

    [[nodiscard]] Persistence persistence() const { return m_persistence; }
    // The draft of the agent last listed as `agentID`.
    [[nodiscard]] QString draft(const QString& agentID) const { return m_drafts.value(keyOf(agentID)); }

    // The name of the agent last listed as `agentID`, as the store tells agents apart; the id itself before
    // one was. For what the window keeps per agent beside its draft (its attachments).
    [[nodiscard]] QString keyOf(const QString& agentID) const { return m_listed.value(agentID, agentID); }
    // Called with every new listing of the hub's agents: from now on an id names the agent listed under it.
    // draftsChanged fires when that changes the draft an id names.
    void noteListed(const QList<HerdrAgent>& agents);

    // Sets the draft of the agent last listed as `agentID`. Every change (even to the same text) schedules
    // a save 0.5 s later, replacing a pending one; draftsChanged fires only when the text differs.
    void setDraft(const QString& agentID, const QString& text);
    // Adds `text` to the end of `agent`'s own draft (an absent one counts as empty), also when another
    // agent is listed under its id by now.
    void append(const HerdrAgent& agent, const QString& text);

    // Writes a pending (or earlier failed) save now and cancels its timer; nothing when none is pending.
    // Called at quit.
    void flush();

    // The drafts file.
    [[nodiscard]] static QString filePath();
    // Where this run keeps drafts it could not save; empty while it needed none.
    [[nodiscard]] const QString& recoveryPath() const { return m_recoveryPath; }
    // Why the latest save failed, as a sentence for the user ("Drafts can't be saved: no space left on
    // device."); empty once a save succeeded, and before any failed.
    [[nodiscard]] const QString& problem() const { return m_problem; }
    // Where a recovery file read back only in part went (set aside in the data folder, or left where it
    // was when that folder could not take it), as a sentence; empty while there was none. Stays for the run.
    [[nodiscard]] const QString& notice() const { return m_notice; }
    // What the conversation window's status line says of the drafts: `problem`, then `notice`.
    [[nodiscard]] QString statusLine() const;

signals:
    void draftsChanged();
    // `problem` or `notice` changed.
    void problemChanged();

private:
    // Tests look at the map as the store keys it (tests/support/DraftKeys.h).
    friend struct DraftKeys;

    // The key of `agent`'s draft.
    [[nodiscard]] static QString identityKey(const HerdrAgent& agent);
    // Replaces the map, by key; see setDraft.
    void setDrafts(const QHash<QString, QString>& drafts);

    // A recovery file read at launch.
    struct Recovered {
        QString path;
        bool whole = false;  // read without a damaged line: removed, else moved aside, after a save
    };

    void scheduleSave();
    void save();
    void load();
    void loadRecovered();
    [[nodiscard]] Status write();
    void setProblem(const QString& problem);
    void setNotice(const QString& notice);
    void keepUnsaved();
    [[nodiscard]] bool writeRecovery(const QByteArray& bytes);
    void dropRecovered();
    // Reads the lines of a drafts file over the drafts; whether none was damaged.
    [[nodiscard]] bool take(const QByteArray& bytes);
    [[nodiscard]] QByteArray serialized(bool keepCleared) const;

    const Persistence m_persistence;
    std::optional<platform::Clock::Ticket> m_saveTicket;
    QHash<QString, QString> m_drafts;
    // The parts of every identity key met (in a listing or a file).
    QHash<QString, Identity> m_identities;
    // The key of the agent last listed under each id.
    QHash<QString, QString> m_listed;
    bool m_saveFailed = false;
    // The failure of the latest save was logged; the next one is logged only after a save succeeded.
    bool m_failureLogged = false;
    // The file on disk holds something this store could not read: it is moved aside before a save.
    bool m_fileDamaged = false;
    // The file could not be read (not even a second time): it is not written over this run.
    bool m_fileUnreadable = false;
    // The drafts still sit in the preference of earlier versions, removed after the first save.
    bool m_inPreferences = false;
    QList<Recovered> m_recovered;
    QString m_recoveryPath;
    QString m_problem;
    QString m_notice;
    // Draft keys, the latest edited first: a recovery file lists the newest drafts first, so what a
    // launch can read of an oversized one is the newest.
    QStringList m_recent;
};
