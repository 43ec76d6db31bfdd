// The cards with which the window answers its own commands, and their send, close and full-breakdown
// actions.
#include "conversation/ConversationPanel.h"

#include "commands/ClaudeModelPicker.h"
#include "commands/ContextSummary.h"
#include "commands/ResumePicker.h"
#include "commands/UsageCard.h"
#include "hub/HerdrClient.h"
#include "local_agents/AgentSends.h"
#include "model/ConversationReference.h"
#include "services/Analytics.h"
#include "slash_commands/CardReading.h"

#include <memory>

namespace {

// The status line of a card's command that did not go out, and why.
QString unsent(const QString& text, const QString& because)
{
    return QStringLiteral("\u201C") + text + QStringLiteral("\u201D wasn\u2019t sent because ") + because;
}

// How a card's command goes out once it stands in the draft.
enum class Delivery {
    composer,  // the composer's send path
    terminal,  // to the agent as typed, with its terminal shown, never opening a card again
};

// "/context" shows the agent's terminal and goes to it as a message, like a command that opens a screen.
void deliverToTerminal(ConversationPanel& panel, const HerdrAgent& agent)
{
    Analytics::capture(QStringLiteral("message_sent"),
                       {{QStringLiteral("agent"), agent.provider}, {QStringLiteral("attachments"), 0}});
    panel.showScreen(QStringLiteral("context"), agent);
    if (agent.isExternal()) {
        panel.hub().sendExternalPrompt(agent);
    } else {
        panel.actions().sendPrompt(panel.hub());
    }
}

// A card's command goes out exactly like typed text, but without the agent's attachments, which stay
// for the message they were attached to, and without the text the user has typed meanwhile (an effort
// goes out a moment after its model), which comes back once the command has been handed over. A command
// the agent cannot take does not stay in the field, where Return would only open its card again: what
// was typed comes back and the agent's status line says the command was not sent.
void sendFromCard(ConversationPanel& panel, const QString& text, Delivery delivery = Delivery::composer)
{
    const std::optional<QString> selected = panel.hub().selectedID();
    if (!selected) {
        return;
    }
    const QString id = *selected;
    const QString filesKey = panel.hub().draftStore()->keyOf(id);
    const QList<QUrl> kept = panel.state().attachments.value(filesKey);
    if (!kept.isEmpty()) {
        panel.update([&](ConversationPanel::ViewState& state) { state.attachments.remove(filesKey); });
    }
    const QString typed = panel.draft();
    panel.setDraft(text);
    const bool takes = panel.canSubmit();
    if (delivery == Delivery::composer) {
        panel.submitDraft();
    } else if (const std::optional<HerdrAgent> agent = panel.agent(); takes && agent) {
        deliverToTerminal(panel, *agent);
    }
    if (!takes) {
        panel.setDraft(typed);
        panel.hub().sends().setStatus(id, unsent(text, QStringLiteral("the agent wasn\u2019t ready for it.")));
    } else if (!typed.trimmed().isEmpty()) {
        panel.setDraft(typed);
    }
    if (!kept.isEmpty()) {
        panel.update([&](ConversationPanel::ViewState& state) { state.attachments.insert(filesKey, kept); });
    }
}

// A card's command for agent `id` once the agent's send in flight (the model before its effort) has
// ended: the hub refuses a second one meanwhile, and the text would stay in the field. It goes only
// while `id` is still selected, since it travels through the selected agent's draft; otherwise that
// agent's status line says it stayed behind.
void sendWhenFree(const QPointer<ConversationPanel>& panel, const QString& id, const QString& text)
{
    if (!panel) {
        return;
    }
    if (panel->hub().selectedID() != id) {
        panel->hub().sends().setStatus(
            id, unsent(text, QStringLiteral("another agent was selected while it waited.")));
        return;
    }
    HerdrClient& hub = panel->hub();
    if (!hub.sendingIDs().contains(id)) {
        sendFromCard(*panel, text);
        return;
    }
    auto waiting = std::make_shared<QMetaObject::Connection>();
    *waiting = QObject::connect(&hub, &HerdrClient::sendingIDsChanged, panel, [panel, id, text, waiting] {
        if (!panel || panel->hub().sendingIDs().contains(id)) {
            return;
        }
        QObject::disconnect(*waiting);
        // After the sender has finished its own bookkeeping.
        QMetaObject::invokeMethod(panel, [panel, id, text] { sendWhenFree(panel, id, text); }, Qt::QueuedConnection);
    });
}

// "Full breakdown in terminal": the card goes and the agent prints its breakdown in its terminal.
void sendFullBreakdown(ConversationPanel& panel)
{
    panel.update([](ConversationPanel::ViewState& state) { state.nativeSheet.reset(); });
    sendFromCard(panel, QStringLiteral("/context"), Delivery::terminal);
}

// What names the agent's conversation; the card's reading finds and reads the file away from the GUI thread.
std::optional<ContextLink> contextLink(const std::optional<HerdrAgent>& agent)
{
    if (!agent) {
        return std::nullopt;
    }
    auto [reference, kind] = HerdrClient::linkedReference(*agent);
    if (!reference) {
        return std::nullopt;
    }
    return ContextLink{std::move(reference), std::move(kind), agent->provider};
}

} // namespace

QWidget* ConversationPanel::nativeScreen(NativeCommand command, QWidget* parent)
{
    const QPointer<ConversationPanel> self(this);
    // A card closes from inside its own click or key handler, and closing removes it: the change waits
    // for the handler to return, so the card (and its key monitor, which still has to swallow the
    // key press after its shortcut override) is not destroyed under it.
    auto close = [self] {
        if (self) {
            QMetaObject::invokeMethod(self, [self] {
                if (self) {
                    self->update([](ViewState& state) { state.nativeSheet.reset(); });
                }
            }, Qt::QueuedConnection);
        }
    };
    const std::optional<HerdrAgent> shown = agent();
    const AgentSessionDetails& details = m_hub.sessionDetails();
    switch (command) {
    case NativeCommand::model: {
        // Bound at Apply to the agent selected then; what follows later reaches that agent or nobody.
        auto sender = [self]() -> ClaudeModelPicker::Send {
            const std::optional<QString> selected = self ? self->m_hub.selectedID() : std::nullopt;
            if (!selected) {
                return {};
            }
            return [self, id = *selected](const QString& text) { sendWhenFree(self, id, text); };
        };
        return new ClaudeModelPicker(details.model, details.effort, sender, close, parent);
    }
    case NativeCommand::context:
        return new ContextSummary(m_hub.cardReading(), contextLink(shown), details.model, [self] {
            if (self) {
                QMetaObject::invokeMethod(self, [self] {
                    if (self) {
                        sendFullBreakdown(*self);
                    }
                }, Qt::QueuedConnection);
            }
        }, close, parent);
    case NativeCommand::usage: {
        auto* card = new UsageCard(m_hub.providerUsage(), close, parent);
        connect(&m_hub, &HerdrClient::providerUsageChanged, card, [card, self] {
            if (self) {
                card->setRows(self->m_hub.providerUsage());
            }
        });
        return card;
    }
    case NativeCommand::resume:
        return new ResumePicker(m_hub.cardReading(), shown ? shown->context : QString(),
                                shown ? ConversationReference::id(shown->transcriptReference) : std::nullopt,
                                [self](const QString& text) {
                                    if (self) {
                                        sendFromCard(*self, text);
                                    }
                                },
                                close, parent);
    }
    return nullptr;
}
