#pragma once

#include "conversation/TypingBubble.h"
#include "model/AgentTranscriptMessage.h"
#include "model/HerdrAgent.h"
#include "platform/Clock.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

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

    explicit ConversationArea(ConversationPanel& panel, QWidget* parent = nullptr);

    // The least of it a window shows when it gives way, at its end: a message's last line whole, with its
    // inset and time below it. Lower than that, a strip would show only that blank end.
    [[nodiscard]] static int stripHeight();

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

private:
    [[nodiscard]] Content choose() const;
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
};
