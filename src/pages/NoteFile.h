#pragma once

#include <QString>

// The one note of the notes page: "Notes.md" in Skelbrune's data folder, the note's text exactly as
// typed, in UTF-8. A file that is there but cannot be read or decoded is never overwritten: the first
// write moves it aside under a name no other file has, and writes nothing when that fails.
class NoteFile final {
public:
    // The file at its usual place.
    NoteFile();
    explicit NoteFile(QString path);

    // The note as stored; empty when there is none or it cannot be read.
    [[nodiscard]] QString read();
    // Writes `text` atomically, creating the folder first. False when nothing was written.
    bool write(const QString& text);

    [[nodiscard]] const QString& path() const { return m_path; }
    // Where an unreadable file was moved; empty when none was.
    [[nodiscard]] const QString& setAside() const { return m_setAside; }

private:
    bool moveAside();

    QString m_path;
    bool m_unreadable = false;
    QString m_setAside;
};
