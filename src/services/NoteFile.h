#pragma once

#include "platform/Clock.h"
#include "platform/Result.h"
#include "platform/TaskHandle.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class HubTask;

namespace platform {
class FileWatcher;
namespace RegularFile {
struct Contents;
}
namespace AtomicFile {
struct Swapped;
}
} // namespace platform

// The one note of the notes page: "Notes.md" in Skelbrune's data folder, the note's text exactly as
// typed, in UTF-8. A file that is there but cannot be used (not a regular file, too large, not UTF-8) is
// never overwritten: the first write moves it aside under a name no other file has, and writes nothing
// when that fails. A file whose reading failed, also when tried again, is not written at all. A note that
// cannot be written is kept as a last copy in the runtime folder ("Notes (unsaved).md" in
// `platform::runtimeFolder`, a file system apart from the home folder's), readable by the user alone, with
// what the file held when the note was read beside it ("Notes (unsaved).base", a SHA-256). The next read
// takes the copy over the file (only the user's own file, while the folder is the user's alone; both copies
// are written, read and removed through the folder as checked, `platform::PrivateFolder`); storing it
// replaces the file only while the file still holds what the copy started from, and else moves the file
// aside first ("Notes (earlier).md"). The next write that succeeds removes the copy.
//
// Other programs (an editor, a sync client) may change the file while a note read from it is shown. Every
// write swaps the file with the note in one step and compares what it took out with what the note came
// from (by SHA-256, so the app's own writes are told apart): a file changed since, also by a save that
// landed a moment before the swap, is moved aside the same way, never replaced, and a file removed since
// is written again. `watch` reports such changes as they happen, for a page with nothing unsaved to show,
// reading the file off the main thread, however large it is.
class NoteFile final : public QObject {
public:
    // The file now against what the note came from (read, or last written here).
    enum class Outside { unchanged, changed, removed };

    // Far beyond any note typed by hand; a larger file is not read on the page's thread.
    static constexpr qsizetype maxBytes = 16 * 1024 * 1024;
    // A note changed outside that is larger is not handed to the page at once: laying out megabytes of text
    // holds the window for a second and more, so the page offers to `reload` it.
    static constexpr qsizetype loadBytes = 1024 * 1024;
    // Watch events that come within this of the first are looked at together, once.
    static constexpr platform::Millis mergeWithin{100};

    // What another program did to the file, as a look at it found.
    struct Change {
        Outside outside = Outside::unchanged;
        // Changed: the text the note now comes from, at most `loadBytes`; none when the file is larger, which
        // `reload` reads when asked.
        std::optional<QString> text;
        // Changed: the file's size in bytes.
        qint64 bytes = 0;
    };

    // The file at its usual place.
    NoteFile();
    explicit NoteFile(QString path);
    ~NoteFile();
    NoteFile(const NoteFile&) = delete;
    NoteFile& operator=(const NoteFile&) = delete;

    // The note as stored, or its last copy that could not be stored; empty when there is none or it cannot
    // be read. Never waits: only a regular file of at most `maxBytes` is read.
    [[nodiscard]] QString read();
    // Stores the last copy of a note an earlier run could not store, at launch: the runtime folder is
    // emptied at logout. When that fails too, the copy stays for the page to show. Where the file was moved
    // because it had changed since (`setAsideChanged`), else empty.
    QString storeLastCopy();
    // The last read gave the last copy of a note that was not stored.
    [[nodiscard]] bool readUnsaved() const { return m_readUnsaved; }
    // The last read could not read the file, also when tried again: what it holds is unknown, so it is not
    // written over, and typing into an empty note would only make a copy that must not replace it.
    [[nodiscard]] bool outOfReach() const { return m_outOfReach; }
    // Writes `text` atomically, creating the folder first; a file changed since the note was read is moved
    // aside first (`setAsideChanged`). The failure says why in a sentence (always after a read that failed);
    // `text` is then kept as the last copy.
    Status write(const QString& text);
    // The last write put the note back where the file had been removed since it was read or written.
    [[nodiscard]] bool wroteBack() const { return m_wroteBack; }

    // Reads the file again as what the note now comes from, after it `changed`: its text as `read` gives
    // it. Nothing, and nothing changed, when it cannot be read just now. On the caller's thread: for a page
    // whose user asked for it.
    [[nodiscard]] std::optional<QString> reload();
    // Calls `changed` on the main thread whenever the file or its folder changed, for as long as this lives,
    // with what the file holds against what the note came from: `unchanged` for the app's own writes, and
    // while that cannot be told or what is there cannot be shown (not a regular file, too large). It answers
    // whether it now shows the text it was given, which the note then comes from; else the next write
    // compares the file with what the note came from before. The events that come within `mergeWithin` of
    // the first are taken together, and the file is read and compared off the main thread, one look at a
    // time; a write or `reload` drops a look under way. Editors and sync clients replace the file by a
    // rename, which ends a watch of the file alone, so its folder is watched too. It costs nothing while
    // nothing happens.
    void watch(std::function<bool(const Change&)> changed);
    // Keeps `text`, which could not be written, in a new file: "Notes (unsaved).md" beside the note, else
    // "Skelbrune Notes (unsaved).md" in the home folder, else the last copy in the runtime folder; never
    // replaces a file but that copy. Its path, or nothing.
    [[nodiscard]] std::optional<QString> keepUnsaved(const QString& text) const;
    // Where the last copy of an unsaved note is kept; empty without a runtime folder.
    [[nodiscard]] static QString lastCopyPath();
    // What the file held when the note of the last copy was read, beside that copy.
    [[nodiscard]] static QString lastCopyBasePath();

    [[nodiscard]] const QString& path() const { return m_path; }
    // Where an unreadable file was moved; empty when none was.
    [[nodiscard]] const QString& setAside() const { return m_setAside; }
    // Where the file was moved because it had changed since the note of a last copy was read; empty when
    // it was not.
    [[nodiscard]] const QString& setAsideChanged() const { return m_setAsideChanged; }

private:
    [[nodiscard]] QString readStored();
    // The note's text from a reading of the file, which becomes what the note comes from.
    [[nodiscard]] QString take(const platform::RegularFile::Contents& contents);
    bool moveAside();
    // What a note about to be written started from: the last copy of an earlier run, or what this page
    // read or wrote.
    enum class Start { lastCopy, shown };
    // Moves the file aside when it holds other than `base` (empty: unknown), which `start` read.
    [[nodiscard]] Status moveAsideChanged(const QByteArray& base, Start start);
    // Keeps what a write swapped out when it holds other than `base`, which `start` read.
    [[nodiscard]] Status keepSwappedOut(const platform::AtomicFile::Swapped& swapped, const QByteArray& base, Start start);
    void rewatch();
    // A watch event: a look once the events of the moment are in.
    void changedNow();
    void lookNow();
    // What a look off the main thread found, and the look itself.
    struct Seen;
    [[nodiscard]] static Seen lookAt(QString path);
    static QCoro::Task<> look(HubTask task);
    void looked(const Seen& seen);
    // Drops the look under way: what it read no longer says what the note comes from.
    void dropLook();
    [[nodiscard]] bool keepLastCopy(const QString& text) const;

    QString m_path;
    bool m_readUnsaved = false;
    bool m_unreadable = false;
    // The last read failed: what the file holds is unknown, so it is not written over.
    bool m_outOfReach = false;
    // What the file held when this run read it or last wrote it ("none" for no file; empty while unknown),
    // and what it held when the note of the last copy read now was read.
    QByteArray m_base;
    QByteArray m_copyBase;
    QString m_setAside;
    QString m_setAsideChanged;
    bool m_wroteBack = false;
    std::function<bool(const Change&)> m_changed;
    std::optional<platform::Clock::Ticket> m_lookDue;
    platform::TaskHandle m_look;
    bool m_looking = false;
    bool m_lookAgain = false;  // events came while a look was under way
    std::unique_ptr<platform::FileWatcher> m_folderWatch;
    std::unique_ptr<platform::FileWatcher> m_fileWatch;
};
