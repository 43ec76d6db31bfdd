#pragma once

#include "model/AgentTranscriptMessage.h"

#include <QWidget>

class LineClampLabel;
class QAbstractButton;
class QLabel;
class SymbolMark;

// One background-activity message: a disclosure, collapsed at first, titled by its summary; open, it
// shows the rest of the text in the monospaced font.
class ActivityEntry final : public QWidget {
    Q_OBJECT
public:
    explicit ActivityEntry(const AgentTranscriptMessage& message, QWidget* parent = nullptr);

    // The text of the first "<summary>…</summary>" (case-sensitive, across lines) without its tags,
    // spaces and line breaks kept; "Agent background notification" without one.
    [[nodiscard]] static QString title(const QString& text);
    // The text without the span `title` took, and without its line when nothing else was on it; the whole
    // text without one.
    [[nodiscard]] static QString body(const QString& text);

    void setMessage(const AgentTranscriptMessage& message);
    [[nodiscard]] const AgentTranscriptMessage& message() const { return m_message; }
    [[nodiscard]] bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    [[nodiscard]] QAbstractButton* disclosure() const { return m_header; }
    [[nodiscard]] LineClampLabel* titleLabel() const { return m_title; }
    [[nodiscard]] QLabel* body() const { return m_body; }

private:
    AgentTranscriptMessage m_message;
    bool m_expanded = false;
    QAbstractButton* m_header;
    SymbolMark* m_chevron;
    LineClampLabel* m_title;
    QLabel* m_body;
};
