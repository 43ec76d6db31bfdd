#pragma once

#include "conversation/TypingBubble.h"
#include "model/AgentTranscriptMessage.h"
#include "model/HerdrAgent.h"
#include "platform/Clock.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class AgentTerminalReadingView;
class ConversationPanel;
class TranscriptStack;
class QAbstractButton;
class QLabel;
class QPlainTextEdit;
class QVBoxLayout;

// The content of the conversation window's scroll view: for the selected agent exactly one of the live
// Codex conversations to choose from, the raw terminal text, the reading-style terminal excerpt, a
// placeholder saying why no conversation shows, or the conversation's messages (with tool lines,
// background activity while shown, and the typing bubble while the agent replies); without an agent, one
// line saying it is gone or coming back. It follows the
// window's state and the hub by itself; the frame owns the scroll view and shows or hides it.
class ConversationArea final : public QWidget {
    Q_OBJECT
public:
    enum class Content { away, codexChooser, rawText, readingView, placeholder, messages };
    // A line's top and bottom (one past its last row).
    using Span = QPair<int, int>;

    explicit ConversationArea(ConversationPanel& panel, QWidget* parent = nullptr);

    // The least of it a window shows when it gives way, at its end: one whole line of what it shows, with
    // what stands below that line (a bubble's inset, the time, the area's insets). Lower than that, a strip
    // would show only a blank end or a line cut through.
    [[nodiscard]] int stripHeight() const;

    void refresh();

    [[nodiscard]] Content content() const { return m_content; }
    // What the area lists now, top to bottom: the chooser's entries, or the messages' entries built so far
    // (in a scroll view those in or near the view) followed by the typing bubble; one widget for the other
    // kinds.
    [[nodiscard]] QList<QWidget*> entries() const;
    [[nodiscard]] TranscriptStack* messageStack() const { return m_stack; }
    [[nodiscard]] QPlainTextEdit* rawText() const { return m_raw; }
    [[nodiscard]] AgentTerminalReadingView* readingView() const { return m_reading; }
    [[nodiscard]] QLabel* placeholderNotice() const { return m_notice; }
    [[nodiscard]] QAbstractButton* viewTerminalButton() const { return m_viewTerminal; }
    [[nodiscard]] QLabel* awayLine() const { return m_away; }
    [[nodiscard]] TypingBubble* typingBubble() const { return m_typing; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] Content choose() const;
    // Its height laid out at its width, with the blank `alignToLines` takes away.
    [[nodiscard]] int laidOutHeight() const;
    // The lines of text (and the buttons and the bubble of dots, each one line) under `root` that end
    // below `from`, top and bottom in its own coordinates, top to bottom. With `boxes`, a box met on the
    // way is listed there rather than looked into.
    [[nodiscard]] QList<Span> lines(const QWidget& root, int from, QList<const QWidget*>* boxes) const;
    // A view that lacks only room for the blank below its last line takes that blank away: a scroll bar
    // would scroll only blank.
    void alignToLines();
    // Scrolled to its end in a view lower than it, its last lines show whole from the view's bottom up:
    // above the first of them, what is left of the view is blank (less than a line), never a line cut
    // through; a box too tall for what is left shows its last lines, cut there (a card closed, a message's
    // bubble open).
    void showWholeAtTheEnd();
    // In a view too low for the last message's last line above the typing bubble, the gap between them
    // gives way first, then the blank below the bubble, so the user's message still says what the agent
    // works on. Returns what it takes of that blank.
    int fitTrailerGap();
    QList<QWidget*> chooserEntries();
    void showMessages();
    void showRaw();
    void showPlaceholder();
    void place(const QList<QWidget*>& widgets);
    // The bubble goes when the agent stops replying: faded out on the list, at once anywhere else.
    void dropTyping(bool fade);

    ConversationPanel& m_panel;
    QVBoxLayout* m_column;
    Content m_content = Content::placeholder;
    QList<QWidget*> m_shown;
    QPlainTextEdit* m_raw;
    AgentTerminalReadingView* m_reading;
    QWidget* m_placeholder;
    QLabel* m_notice;
    QAbstractButton* m_viewTerminal;
    QLabel* m_away;
    TranscriptStack* m_stack;
    QPointer<TypingBubble> m_typing;
    QPointer<TypingBubble> m_leaving;
    platform::Clock::Ticket m_leaveTicket = 0;
    QHash<QString, QPair<HerdrAgent, QWidget*>> m_chooser;
    QPointer<QWidget> m_view;  // the scroll view's viewport it stands in
    QPointer<QWidget> m_closed;  // the box that stands closed at the view's top edge
    int m_alignment = 0;       // the blank alignToLines takes from its tail
    std::optional<int> m_trailerGap;  // the gap above the typing bubble, where it gave way
    int m_tail = 0;            // the blank it keeps below its last line, room allowing
};
