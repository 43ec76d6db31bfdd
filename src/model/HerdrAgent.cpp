/*
 * Builds an agent's identity text and its command arguments, and finds agents by that identity.
 */
#include "model/HerdrAgent.h"

namespace {
// The length counts UTF-8 bytes, not characters. It keeps joined parts apart: "ab" + "c" gives
// "2:abc", "a" + "bc" gives "1:abc".
QString lengthPrefixed(const QString& text) { return QString::number(text.toUtf8().size()) + ":" + text; }
} // namespace

QString HerdrAgent::id() const
{
    QString local = lengthPrefixed(session) + paneID;
    if (!machine) {
        return local;
    }
    return "machine" + lengthPrefixed(machine->id) + "host" + lengthPrefixed(machine->target) + local;
}

QStringList HerdrAgent::commandPrefix() const
{
    // A saved machine takes precedence, and the session is then left out.
    if (machine) {
        return {QStringLiteral("--machine"), machine->id};
    }
    return {QStringLiteral("--session"), session};
}

std::optional<HerdrAgent> findByID(const QList<HerdrAgent>& agents, const QString& id)
{
    for (const HerdrAgent& agent : agents) {
        if (agent.id() == id) {
            return agent;
        }
    }
    return std::nullopt;
}
