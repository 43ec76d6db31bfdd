#pragma once

#include "model/AgentTranscriptMessage.h"

#include <QWidget>

class LineClampLabel;
class SymbolMark;

// One tool item of a live Codex conversation: a gear, or a small spinner while the tool runs ("tool-running"),
// beside its text on at most two lines; the whole text is the tooltip.
class ToolLine final : public QWidget {
    Q_OBJECT
public:
    explicit ToolLine(const AgentTranscriptMessage& message, QWidget* parent = nullptr);

    void setMessage(const AgentTranscriptMessage& message);
    [[nodiscard]] const AgentTranscriptMessage& message() const { return m_message; }
    [[nodiscard]] bool isRunning() const;
    [[nodiscard]] LineClampLabel* textLabel() const { return m_text; }

private:
    AgentTranscriptMessage m_message;
    SymbolMark* m_gear;
    QWidget* m_spinner;
    LineClampLabel* m_text;
};
