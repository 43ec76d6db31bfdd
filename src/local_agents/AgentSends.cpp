#include "local_agents/AgentSends.h"

#include "hub/HubTask.h"
#include "local_agents/ExternalTerminalInput.h"
#include "model/TypedText.h"

#include <QJsonObject>

AgentSends::AgentSends(DraftStore* drafts, EventSink& events, QObject* parent)
    : QObject(parent), m_events(events), m_drafts(drafts)
{
}

bool AgentSends::begin(const QString& key)
{
    if (m_sendingIDs.contains(key)) {
        return false;
    }
    m_sendingIDs.insert(key);
    emit sendingIDsChanged();
    return true;
}

void AgentSends::end(const QString& key)
{
    if (m_sendingIDs.remove(key)) {
        emit sendingIDsChanged();
    }
}

void AgentSends::setStatus(const QString& key, const QString& line)
{
    const auto existing = m_sendStatus.constFind(key);
    if (existing != m_sendStatus.constEnd() && *existing == line) {
        return;
    }
    m_sendStatus.insert(key, line);
    emit sendStatusChanged();
}

void AgentSends::sendExternal(const QString& text, const HerdrAgent& agent, const QString& conversation)
{
    if (m_sendingIDs.contains(conversation) || text.trimmed().isEmpty()) {
        return;
    }
    if (const Result<QString> typed = TypedText::of(text); !typed) {
        setStatus(conversation, typed.error());
        return;
    }
    begin(conversation);
    setStatus(conversation, QStringLiteral("Sending\u2026"));
    // Runs to its end unless the sends go first.
    reply(HubTask(*this, platform::TaskHandle()), conversation, text, agent);
}

void AgentSends::sendExternalPrompt(const HerdrAgent& agent)
{
    const QString id = agent.id();
    sendExternal(m_drafts->draft(id), agent, id);
}

QString AgentSends::failureReason(const QString& description)
{
    if (description.contains(QLatin1String("didn't let"))) {
        return QStringLiteral("automation_denied");
    }
    if (description.contains(QLatin1String("Couldn't find"))) {
        return QStringLiteral("tab_not_found");
    }
    if (description.contains(QLatin1String("More than one"))) {
        return QStringLiteral("ambiguous_tab");
    }
    return QStringLiteral("other");
}

QCoro::Task<> AgentSends::reply(HubTask task, QString key, QString text, HerdrAgent agent)
{
    const Result<ExternalTerminalInput::Host> typed =
        co_await ExternalTerminalInput::perform(ExternalTerminalInput::Action::typing(text), agent);
    if (task.stale()) {
        co_return;
    }
    AgentSends* const self = &task.owner<AgentSends>();
    if (typed) {
        const auto& drafts = self->m_drafts->drafts();
        if (const auto draft = drafts.constFind(key); draft != drafts.constEnd() && *draft == text) {
            self->m_drafts->setDraft(key, QString());
        }
        self->setStatus(key, ExternalTerminalInput::sentSentence(typed.value()));
    } else {
        self->setStatus(key, typed.error());
        self->m_events.record(QStringLiteral("send_failed"), QJsonObject{{QStringLiteral("reason"), failureReason(typed.error())}});
    }
    self->end(key);
}
