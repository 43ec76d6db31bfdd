/*
 * Keeps one card in step with the first pending request in the panel's snapshot. refresh picks the
 * request and replace swaps the card when it must; nothing here listens for changes, so refresh
 * has to be called after each one. Answers leave through the hub's permission server, and the card
 * goes at a later refresh that no longer finds its request first.
 */
#include "conversation/PendingRequestCard.h"

#include "bridges/ClaudePermissionServerInterface.h"
#include "cards/CappedScrollArea.h"
#include "cards/PermissionCard.h"
#include "cards/QuestionCard.h"
#include "conversation/ConversationPanel.h"
#include "hub/HerdrClient.h"
#include "ui/FocusReturn.h"

#include <QVBoxLayout>

PendingRequestCard::PendingRequestCard(ConversationPanel& panel, QWidget* parent) : QWidget(parent), m_panel(panel)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // A card answered from its own field goes: the keyboard goes back to where it was, the composer mostly.
    new FocusReturn(*this);
}

void PendingRequestCard::refresh()
{
    const ConversationSnapshot& now = m_panel.snapshot();
    const auto& agent = now.agent;
    const QList<ClaudePermissionRequest>& pending = now.permissionRequests;
    replace(pending.isEmpty() ? std::nullopt : std::optional(pending.first()), agent);
}

void PendingRequestCard::replace(const std::optional<ClaudePermissionRequest>& request,
                                 const std::optional<HerdrAgent>& agent)
{
    const QString id = request ? request->id : QString();
    // The id alone does not settle it: a request that came without an agent has its id stored but
    // no card, and the second test lets a later call build one.
    if (id == m_requestID && (m_card != nullptr) == request.has_value()) {
        return;
    }
    if (m_card) {
        // The answer that ends a request runs inside the card's own handler.
        m_card->hide();
        m_card->deleteLater();
        m_card = nullptr;
    }
    m_requestID = id;
    if (!request || !agent) {
        return;
    }
    QPointer<ConversationPanel> panel(&m_panel);
    // The handler holds its own copy of the request and a guarded panel pointer, so it depends on
    // neither the snapshot's list nor the panel still being there.
    auto answer = [panel, request = *request](const ClaudePermissionAnswer& answer) {
        if (panel) {
            panel->hub().claudePermissions().answer(request, answer);
        }
    };
    if (request->questions.isEmpty()) {
        m_card = new PermissionCard(*request, answer, this);
    } else {
        QPointer<PendingRequestCard> self(this);
        auto* card = new QuestionCard(*request, answer, [self, request = *request, agent = *agent] {
            if (self) {
                self->answerInTerminal(request, agent);
            }
        }, this);
        card->setDraftTyped([panel] { return panel && !panel->draft().trimmed().isEmpty(); });
        m_card = card;
    }
    layout()->addWidget(m_card);
    m_card->show();
}

CappedScrollArea* PendingRequestCard::body() const
{
    // With no card both casts give null, and the last return answers.
    if (auto* permission = qobject_cast<PermissionCard*>(m_card)) {
        return permission->detail();
    }
    if (auto* question = qobject_cast<QuestionCard*>(m_card)) {
        return &question->list();
    }
    return nullptr;
}

void PendingRequestCard::answerInTerminal(const ClaudePermissionRequest& request, const HerdrAgent& agent)
{
    m_panel.hub().claudePermissions().finish(request, std::nullopt);
    // For an agent that is not external the request just ends, with no notice.
    if (agent.isExternal()) {
        m_panel.update([&](ConversationPanel::ViewState& state) {
            state.screenNotice = std::pair(QStringLiteral("question"), agent);
        });
    }
}
