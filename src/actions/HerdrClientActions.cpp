/*
 * Passes the hub's prompt, terminal, stop and refresh calls to the objects that carry them out, so
 * these methods keep no state of their own. The upload differs: it first settles which Herdr
 * program and which machine to use, then gives copies to a coroutine that runs without the hub.
 */
#include "hub/HerdrClient.h"

#include "actions/AgentActions.h"
#include "actions/RemoteUpload.h"
#include "hub/EventStreams.h"
#include "model/HerdrProtocol.h"

void HerdrClient::sendPrompt() { m_actions->sendPrompt(); }

std::optional<HerdrAgent> HerdrClient::codexTerminal(const HerdrAgent& live) const
{
    return m_actions->codexTerminal(live);
}

void HerdrClient::sendTerminalKey(const QString& key) { m_actions->sendTerminalKey(key); }

void HerdrClient::sendTerminalText(const QString& text) { m_actions->sendTerminalText(text); }

void HerdrClient::closeSelectedAgent() { m_actions->closeSelectedAgent(); }

void HerdrClient::stop(const HerdrAgent& agent) { m_actions->stop(agent); }

const QSet<QString>& HerdrClient::stopping() const { return m_actions->stopping(); }

void HerdrClient::requestRefresh() { m_streams->requestRefresh(); }

// The parameters are taken by value because the coroutine frame must own them across the
// suspension; references could dangle once the caller returns.
QCoro::Task<Status> HerdrClient::uploadFile(HerdrAgent agent, QString source, QString destination, SshSystem system)
{
    const std::optional<QString> herdr = resolveExecutable();
    if (!herdr) {
        co_return HerdrProtocol::failure(QStringLiteral("Herdr was not found. Install it or choose its executable below."));
    }
    // An agent without a machine ends here, which is what makes the dereference of `agent.machine`
    // below valid.
    if (!agent.machine) {
        co_return HerdrProtocol::failure(QStringLiteral("The saved machine changed. Reopen this conversation."));
    }
    // Nothing of the hub is used past this point, so the upload may outlive it.
    co_return co_await RemoteUpload::upload(*herdr, *agent.machine, std::move(source), std::move(destination),
                                            std::move(system));
}
