#pragma once

#include <QString>

#include <optional>

// The one note of the notes page: "Notes.md" in Skelbrune's data folder, the note's text exactly as
// typed, in UTF-8. A file that is there but cannot be used (not a regular file, too large, not UTF-8) is
// never overwritten: the first write moves it aside under a name no other file has, and writes nothing
// when that fails. A file whose reading failed, also when tried again, is not written at all.
class NoteFile final {
public:
    // Far beyond any note typed by hand; a larger file is not read on the page's thread.
    static constexpr qsizetype maxBytes = 16 * 1024 * 1024;

    // The file at its usual place.
    NoteFile();
    explicit NoteFile(QString path);

    // The note as stored; empty when there is none or it cannot be read. Never waits: only a regular
    // file of at most `maxBytes` is read.
    [[nodiscard]] QString read();
    // Writes `text` atomically, creating the folder first. False when nothing was written, always after a
    // read that failed.
    bool write(const QString& text);
    // Keeps `text`, which could not be written, in a new file: "Notes (unsaved).md" beside the note, else
    // "Skelbrune Notes (unsaved).md" in the home folder; never replaces a file. Its path, or nothing.
    [[nodiscard]] std::optional<QString> keepUnsaved(const QString& text) const;

    [[nodiscard]] const QString& path() const { return m_path; }
    // Where an unreadable file was moved; empty when none was.
    [[nodiscard]] const QString& setAside() const { return m_setAside; }

private:
    bool moveAside();

    QString m_path;
    bool m_unreadable = false;
    // The last read failed: what the file holds is unknown, so it is not written over.
    bool m_outOfReach = false;
    QString m_setAside;
};
