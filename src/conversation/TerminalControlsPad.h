#pragma once

#include "conversation/ConversationSnapshot.h"
#include "conversation/TerminalRows.h"
#include "ui/LineField.h"

#include <QList>
#include <QPair>
#include <QStringList>
#include <QString>
#include <QWidget>


class ConversationPanel;
class DisclosureHeader;
class OverlayTextButton;
class QLabel;
class QLayout;
class QLineEdit;
class QPlainTextEdit;

// The pad that answers a prompt in the selected agent's Herdr pane: the pane's visible text, ten key
// buttons and a field whose text is typed without Enter. Every key and text goes through the hub, which
// sends it only while the pane still shows what the user saw. The field's text is the window's
// `terminalText`. Main thread.
//
// Its title is a disclosure: while a Claude Code request's card is pending the pad is folded to that one
// line, since the card answers the same prompt; a click opens it, and so does asking for the terminal
// controls in the window's options, whose "Show conversation" folds it again, card or none. The fold is the
// window's (`padFold`), so that the options read what the window shows. While the hub knows no screen for the
// agent, the excerpt folds to one line that says so. In a window short of room the hint goes first, then
// the excerpt shows fewer lines, down to none; in one shorter still, the text row and the second row of
// keys.
class TerminalControlsPad final : public QWidget {
    Q_OBJECT
public:
    // A key button: its label and the key name it sends.
    struct Key {
        QString label;
        QString name;
    };
    // The two rows of keys, in order.
    [[nodiscard]] static const QList<QList<Key>>& keyRows();

    explicit TerminalControlsPad(ConversationPanel& panel, QWidget* parent = nullptr);

    // Reads the window and the hub again; also runs on every change of either.
    void refresh();

    // Whether the window shows the pad for `now`, folded or open: at its full height, for an agent in a
    // Herdr pane, while the user asked for the terminal controls or the agent waits on its screen.
    [[nodiscard]] static bool shows(const ConversationSnapshot& now);
    // Whether it stands folded for `now`: beside a request's card unless the user asked for the terminal
    // controls, else open; the user's own fold holds while the card and the terminal view it was made
    // beside do.
    [[nodiscard]] static bool folded(const ConversationSnapshot& now);
    // Whether the window shows the agent's terminal for `now`: its text in place of the conversation, or
    // the pad open. The options then offer "Show conversation", else "Show terminal controls".
    [[nodiscard]] static bool showsTerminal(const ConversationSnapshot& now);
    // What the options' item does in `state`, the window showing `now`: back to the conversation (the
    // terminal text goes and the pad folds) or on to the terminal (its text and the pad open).
    static void toggleTerminal(const ConversationSnapshot& now, ConversationViewState& state);

    // Folded to its title line.
    [[nodiscard]] bool isFolded() const;
    // The user's fold; it holds until a request's card comes or goes.
    void setFolded(bool folded);

    // Its height with room to spare, and the least it shows whole: folded its title; open its title, keys
    // and text row (and the line that says the screen is not known). With room to spare the excerpt is as
    // tall as the screen's rows, up to its designed height.
    [[nodiscard]] int naturalHeight() const;
    // What it shows of itself under a ceiling (QWIDGETSIZE_MAX: none): its excerpt in whole rows (none
    // lower than the prompt's, from its question down to the option selected), its hint whole or not at
    // all. Room beyond that is the window's to give to another part.
    [[nodiscard]] int heightIn(int ceiling) const;
    [[nodiscard]] int floorHeight() const;
    // Its last resort: open in a window too short for its keys beside a card, its text row and then its
    // second row of keys give way.
    [[nodiscard]] int leastHeight() const;
    // The rows that give way whole below its floor, in the order they go, each with the spacing above it:
    // floor less least.
    [[nodiscard]] QList<int> lastResortRows() const;
    // Its first row of keys, with the spacing above it (none while folded): below its last resort, what a
    // ceiling lower still takes away.
    [[nodiscard]] int firstKeysRow() const;
    // The most its window leaves it (QWIDGETSIZE_MAX: no limit).
    void setCeiling(int height);
    // Whether a ceiling above its natural height shows more of the screen: open, with more rows than its
    // excerpt shows at that height.
    [[nodiscard]] bool takesSpareRoom() const;

    // The prompt a screen of `rows` asks: the row of its question and the lowest row that begins with a mark
    // ("❯", "›" or ">": the option selected, or an input line), counted from the top; without a question above
    // that row, the row alone. Without such a row, or with the agent's output below it (an earlier prompt the
    // user sent), the last row alone.
    [[nodiscard]] static QPair<int, int> prompt(const QStringList& rows);

    [[nodiscard]] QList<OverlayTextButton*> keyButtons() const { return m_keys; }
    [[nodiscard]] OverlayTextButton* typeButton() const { return m_type; }
    [[nodiscard]] QLineEdit* field() const { return &m_field->edit(); }
    [[nodiscard]] TerminalRows* excerpt() const { return m_excerpt; }
    [[nodiscard]] DisclosureHeader& disclosure() const { return *m_disclosure; }
    // The line shown instead of the excerpt while the screen is not known.
    [[nodiscard]] QLabel& unknownScreen() const { return *m_unknown; }

protected:
    bool event(QEvent* event) override;

private:
    // What it shows under a ceiling: its height, the rows of keys hidden from the end, the excerpt's lines
    // and whether the hint shows.
    struct Fit {
        int height = 0;
        int hiddenRows = 0;
        int lines = 0;
        bool hint = false;
    };

    void build();
    // The screen's end in the excerpt; nothing while the pad is hidden, which catches up when shown.
    void showScreen();
    // Shows the parts for the fold, the screen and the room.
    void place();
    [[nodiscard]] bool screenKnown() const;
    // The excerpt's height for `lines` lines of the screen, with the sideways indicator of rows wider
    // than it.
    [[nodiscard]] int excerptHeight(int lines) const;
    // The width its rows have when it shows `lines` lines of the screen.
    [[nodiscard]] int excerptWidth(int lines) const;
    // The whole lines of the screen an excerpt `height` high shows.
    [[nodiscard]] int excerptLines(int height) const;
    // The rows of the screen the excerpt holds (none while it is not known), and the lines it shows of
    // them with room to spare.
    [[nodiscard]] int screenRows() const;
    [[nodiscard]] int naturalLines() const;
    // The rows of the prompt the excerpt keeps in view together, top and bottom: from its question, when
    // the excerpt's natural height reaches it, down to the option selected.
    [[nodiscard]] QPair<int, int> promptRows() const;
    // Scrolled to its last rows; while a card stands or the agent is blocked, up to the top of the prompt's
    // where those leave it out.
    void holdPrompt();
    [[nodiscard]] Fit fitIn(int ceiling) const;
    // The request whose card is pending in `now`, if any: the fold follows it.
    [[nodiscard]] static QString pendingRequest(const ConversationSnapshot& now);

    ConversationPanel& m_panel;
    DisclosureHeader* m_disclosure = nullptr;
    QWidget* m_body = nullptr;
    QList<QLayout*> m_rows;  // the two rows of keys, then the text row
    TerminalRows* m_excerpt = nullptr;
    QLabel* m_unknown = nullptr;
    QLabel* m_hint = nullptr;
    bool m_screenBehind = false;
    QList<OverlayTextButton*> m_keys;
    LineField* m_field = nullptr;
    OverlayTextButton* m_type = nullptr;
    int m_ceiling = QWIDGETSIZE_MAX;
    QPair<int, int> m_prompt{-1, -1};  // the screen's prompt, as `prompt` reads its rows
};
