#pragma once

#include "model/ClaudePermissionRequest.h"
#include "model/HerdrAgent.h"

#include <QPointer>
#include <QWidget>

class CappedScrollArea;
class ConversationPanel;

// The slot above the composer for the agent's first pending Claude Code request: a permission card, or
// a question card for a request with questions. The card belongs to one request id: the next request
// gets a new card, with nothing carried over.
class PendingRequestCard final : public QWidget {
    Q_OBJECT
public:
    explicit PendingRequestCard(ConversationPanel& panel, QWidget* parent = nullptr);

    // Shows the card of `agent`'s first pending request; empty without one.
    void refresh();
    // The card shown, if any, and its request's id.
    [[nodiscard]] QWidget* card() const { return m_card; }
    [[nodiscard]] const QString& requestID() const { return m_requestID; }
    [[nodiscard]] bool isEmpty() const { return !m_card; }
    // The part of the card that gives way in a window short of room: a permission's command, a question's
    // list; none without a card or for a permission without a command.
    [[nodiscard]] CappedScrollArea* body() const;

private:
    void replace(const std::optional<ClaudePermissionRequest>& request, const std::optional<HerdrAgent>& agent);
    // "Answer in terminal": no decision; an outside agent's window points to its terminal.
    void answerInTerminal(const ClaudePermissionRequest& request, const HerdrAgent& agent);

    ConversationPanel& m_panel;
    QPointer<QWidget> m_card;
    QString m_requestID;
};
