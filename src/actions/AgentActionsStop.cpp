/*
 * Interrupts one agent by the route that fits where it runs: a request to the local Codex server,
 * input into an outside terminal, or a key sent through the herdr program. stop marks the agent's
 * id and starts a coroutine; the coroutine awaits one route and hands its outcome to finishStop,
 * which writes the status and clears the mark. Once the task is stale the outcome is dropped and
 * the hub is left alone.
 */
#include "actions/AgentActions.h"

#include "bridges/CodexDailyAPI.h"
#include "bridges/CodexLocalServer.h"
#include "hub/HerdrClient.h"
#include "hub/HerdrClientRun.h"
#include "hub/HubTask.h"
#include "local_agents/AgentSends.h"
#include "local_agents/ExternalTerminalInput.h"
#include "model/HerdrProtocol.h"

#include <QJsonArray>

namespace {

using HerdrProtocol::failure;

} // namespace

QString AgentActions::stopKey(const HerdrAgent& agent)
{
    return agent.provider == QLatin1String("aider") ? QStringLiteral("ctrl+c") : QStringLiteral("esc");
}

void AgentActions::stop(const HerdrAgent& agent)
{
    const QString id = agent.id();
    if (m_stopping.contains(id)) {
        return;
    }
    // Marked before the coroutine starts, because it runs at once up to its first real wait. With
    // no herdr program, for instance, stopManaged fails without waiting and finishStop has already
    // removed the id when stopTask returns here.
    m_stopping.insert(id);
    emit stoppingChanged();
    m_hub.sends().setStatus(id, QStringLiteral("Stopping\u2026"));
    m_events.record(QStringLiteral("agent_stopped"), {{QStringLiteral("agent"), EventSink::agentName(agent.provider)}});
    stopTask(HubTask(m_hub, m_work), agent);
}

void AgentActions::finishStop(const QString& id, const Status& outcome)
{
    m_hub.sends().setStatus(id, outcome ? QStringLiteral("Stopped.") : QStringLiteral("Couldn't stop it: ") + outcome.error());
    if (outcome) {
        m_hub.sends().noteStopped(id);
    }
    if (m_stopping.remove(id)) {
        emit stoppingChanged();
    }
}

QCoro::Task<> AgentActions::stopTask(HubTask task, HerdrAgent agent)
{
    Status outcome = Done{};
    if (agent.isCodexLive()) {
        // For a live Codex row, paneID holds the conversation's thread id, not a Herdr pane.
        outcome = co_await interruptCodex(agent.paneID, task.token());
    } else if (agent.isExternal()) {
        outcome = co_await ExternalTerminalInput::stop(agent, stopKey(agent), task.token());
    } else {
        outcome = co_await stopManaged(task, agent);
    }
    if (task.stale()) {
        co_return;
    }
    task.hub().m_actions->finishStop(agent.id(), outcome);
}

QCoro::Task<Status> AgentActions::stopManaged(HubTask task, HerdrAgent agent)
{
    const std::optional<QString> program = task.hub().resolveExecutable();
    if (!program || !agent.terminalID) {
        co_return failure("Herdr isn't connected.");
    }
    // The row may be older than the pane's present state, so the key is sent only after a fresh
    // list shows the same pane with the same terminal.
    const Result<std::optional<HerdrAgent>> listed = co_await relist(task, agent, *program);
    if (task.stale()) {
        // Only fills the return value: stopTask tests stale() again and drops the outcome.
        co_return Done{};
    }
    if (!listed) {
        co_return listed.failure();
    }
    // With false, a different program in the same terminal does not block the stop.
    if (!samePane(*listed, agent, *agent.terminalID, false)) {
        co_return failure("The agent changed. Reopen it and try again.");
    }
    const QStringList command =
        agent.commandPrefix() + QStringList{QStringLiteral("agent"), QStringLiteral("send-keys"), agent.paneID, stopKey(agent)};
    const Result<QByteArray> reply = co_await HerdrClientRun::run(*program, command, commandTimeout, task.token());
    if (!reply) {
        co_return reply.failure();
    }
    // A zero exit may still carry Herdr's error object; that is no stop.
    const Result<QJsonObject> answered = HerdrProtocol::result(*reply);
    if (!answered) {
        co_return answered.failure();
    }
    co_return Done{};
}

QCoro::Task<Status> AgentActions::interruptCodex(QString thread, platform::CancelToken cancel)
{
    const QString socket = CodexLocalServer::socketPath();
    // Descending order with a limit of 1 returns just the newest turn, the only one looked at for
    // a response in progress.
    const QJsonObject listParams{{QStringLiteral("threadId"), thread},
                                 {QStringLiteral("limit"), 1},
                                 {QStringLiteral("sortDirection"), QStringLiteral("desc")},
                                 {QStringLiteral("itemsView"), QStringLiteral("summary")}};
    const Result<QJsonObject> turns =
        co_await CodexDailyAPI::call(QStringLiteral("thread/turns/list"), listParams, socket, cancel);
    if (!turns) {
        co_return turns.failure();
    }
    const QJsonArray data = turns->value(QLatin1String("data")).toArray();
    // With no turns this is an empty object, whose status reads as an empty string, so the test
    // below answers that nothing is running.
    const QJsonObject newest = data.isEmpty() ? QJsonObject{} : data.first().toObject();
    const QJsonValue turnID = newest.value(QLatin1String("id"));
    if (newest.value(QLatin1String("status")).toString() != QLatin1String("inProgress") || !turnID.isString()) {
        co_return failure("Codex isn't running a response right now.");
    }
    const QJsonObject interruptParams{{QStringLiteral("threadId"), thread}, {QStringLiteral("turnId"), turnID.toString()}};
    const Result<QJsonObject> interrupted =
        co_await CodexDailyAPI::call(QStringLiteral("turn/interrupt"), interruptParams, socket, cancel);
    if (!interrupted) {
        co_return interrupted.failure();
    }
    co_return Done{};
}
