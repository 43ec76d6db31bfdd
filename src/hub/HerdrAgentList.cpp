/*
 * Builds the command words for one place, runs the program with them and turns the reply into
 * agent rows, through a cache of the last reply when the caller passes one.
 */
#include "hub/HerdrAgentList.h"

#include "hub/HerdrClient.h"
#include "hub/HerdrClientRun.h"
#include "model/HerdrProtocol.h"

namespace HerdrAgentList {

QStringList arguments(const Place& place)
{
    QStringList words = place.machine ? QStringList{QStringLiteral("--machine"), place.machine->id}
                                      : QStringList{QStringLiteral("--session"), place.session};
    words << QStringLiteral("agent") << QStringLiteral("list");
    return words;
}

Result<QList<HerdrAgent>> ReadCache::read(const Place& place, const QByteArray& reply)
{
    // The command words serve as the key, so a saved machine and a local session of the same name
    // have separate entries.
    const QStringList key = arguments(place);
    if (const auto last = m_rows.constFind(key); last != m_rows.cend() && last->first == reply) {
        return last->second;
    }
    Result<QList<HerdrAgent>> rows = HerdrProtocol::agents(reply, place.session, place.machine);
    if (rows) {
        m_rows.insert(key, {reply, *rows});
    } else {
        // After a failed read nothing is kept for this place, so its next reply is parsed whatever
        // its bytes.
        m_rows.remove(key);
    }
    return rows;
}

QCoro::Task<Result<QList<HerdrAgent>>> list(QString program, Place place, platform::Millis timeout,
                                            platform::CancelToken cancel, std::shared_ptr<ReadCache> cache)
{
    const QStringList words = arguments(place);
    const Result<QByteArray> reply = co_await HerdrClientRun::run(std::move(program), words, timeout, std::move(cancel));
    if (!reply) {
        co_return reply.failure();
    }
    if (cache) {
        co_return cache->read(place, *reply);
    }
    co_return HerdrProtocol::agents(*reply, place.session, place.machine);
}

} // namespace HerdrAgentList
