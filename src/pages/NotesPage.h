#pragma once

#include "model/HerdrAgent.h"
#include "platform/Clock.h"
#include "services/NoteFile.h"

#include <QWidget>

#include <functional>
#include <optional>

class PanelBloom;
class PanelTitle;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class SkelbruneModel;

// The agents panel's scratch pad for one note, kept in "Notes.md" as the user types (0.4 s after the
// last edit). The note can be copied, or added to one agent's unsent reply, whose conversation window
// then opens; nothing is sent to the agent. A pending save is written at once when the page closes or
// goes, and when the application quits. Escape closes the page.
class NotesPage final : public QWidget {
    Q_OBJECT
public:
    NotesPage(SkelbruneModel& model, double width, std::function<void()> close, QWidget* parent = nullptr);
    ~NotesPage() override;

    // Where the note stands against its file.
    enum class Kept {
        saved,        // the file holds it, or will within the save's wait
        notSavedYet,  // another program removed or replaced the file: the next save writes it back
        notSaved,     // the file cannot hold it
    };
    // "Saved on this computer as you type" for no text, else the count of words and " · saved" ("1 word ·
    // saved"); otherwise the count and " · not saved yet" or " · not saved", also for no text.
    [[nodiscard]] static QString subtitle(const QString& text, Kept kept = Kept::saved);
    // The runs of characters that are not white space.
    [[nodiscard]] static int wordCount(const QString& text);

    // The agent the note would go to: the selected one while the hub lists it, else the rail's first.
    [[nodiscard]] std::optional<HerdrAgent> target() const;
    // Schedules the save, replacing a pending one, and forgets that the note was sent.
    void save();
    // Writes a pending (or earlier failed) save now; nothing when none is pending. This is the page's last
    // write, so text it cannot write is kept in a new file beside the note (NoteFile::keepUnsaved).
    void flush();
    // Adds the note to `agent`'s draft after a blank line and opens its conversation.
    void send(const HerdrAgent& agent);

    [[nodiscard]] QString text() const;
    // Whether the note went to an agent's draft since the last edit.
    [[nodiscard]] bool sent() const { return m_sentTo.has_value(); }
    [[nodiscard]] bool savePending() const { return m_saveTicket.has_value(); }
    [[nodiscard]] QPlainTextEdit* editor() const { return m_editor; }
    [[nodiscard]] PanelTitle* title() const { return m_title; }
    [[nodiscard]] QPushButton* copyButton() const { return m_copy; }
    // The send button; hidden while there is no target.
    [[nodiscard]] QPushButton* sendButton() const { return m_send; }
    // Why the note cannot be written, or read; hidden while it can.
    [[nodiscard]] QLabel* notice() const { return m_notice; }
    // Where the notes file was moved because it changed since the note stored over it was typed; hidden
    // while none was.
    [[nodiscard]] QLabel* setAsideLine() const { return m_asideLine; }
    // That another program removed the notes file, and that the note was saved to it again; hidden while
    // the file is there as the page last knew it.
    [[nodiscard]] QLabel* removedLine() const { return m_removedLine; }
    // That another program changed the notes file into one too large to show at once, with its "Reload"
    // button; hidden while it did not, and once the page shows the file or the note is typed into.
    [[nodiscard]] QWidget* reloadLine() const { return m_reloadLine; }
    [[nodiscard]] QPushButton* reloadButton() const { return m_reload; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void edited();
    // The note's file changed: with nothing unsaved here, the page shows what it holds now, or offers to.
    // Whether it shows the text of `change`.
    bool changedOutside(const NoteFile::Change& change);
    // The file's text in place of the page's, at the user's word.
    void reloadOutside();
    void offerReload(qint64 bytes);
    void withdrawReload();
    void showNote(const QString& note);
    // The title's subtitle for the page's state.
    [[nodiscard]] QString titleLine() const;
    void write();
    void keepUnsaved();
    void refresh();
    void showSetAside(const QString& path);

    SkelbruneModel& m_model;
    std::function<void()> m_close;
    NoteFile m_file;
    std::optional<platform::Clock::Ticket> m_saveTicket;
    std::optional<QString> m_sentTo;  // the id of the agent whose draft got the note since the last edit
    bool m_writeFailed = false;  // a write failed and the text was not kept elsewhere since
    bool m_unsaved = false;      // the last write failed: the file does not hold the note
    bool m_showing = false;      // the page shows the file's text: no edit of the user's
    bool m_removedNoticed = false;  // the file is gone, and the page says it will be saved again
    PanelBloom* m_bloom = nullptr;
    PanelTitle* m_title = nullptr;
    QPlainTextEdit* m_editor = nullptr;
    QPushButton* m_copy = nullptr;
    QPushButton* m_send = nullptr;
    QLabel* m_notice = nullptr;
    QLabel* m_asideLine = nullptr;
    QLabel* m_removedLine = nullptr;
    QWidget* m_reloadLine = nullptr;
    QLabel* m_reloadText = nullptr;
    QPushButton* m_reload = nullptr;
};
