#pragma once

#include "model/HerdrAgent.h"
#include "model/HerdrMachine.h"
#include "platform/Cancellation.h"
#include "platform/Clock.h"
#include "platform/Result.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <utility>

// Herdr's agent list of one place, run and read in one step: every caller that needs the agents of a
// session or a saved machine goes through `list`.
namespace HerdrAgentList {

// Where agents are listed: a session of this computer, or a saved machine (its rows still carry
// `session`, the machine's own).
struct Place {
    QString session;
    std::optional<HerdrMachine> machine;

    // Where `agent` runs.
    [[nodiscard]] static Place of(const HerdrAgent& agent) { return {agent.session, agent.machine}; }
};

// Herdr's words after the program: "--machine <id>" for a machine, else "--session <name>", then
// "agent list".
[[nodiscard]] QStringList arguments(const Place& place);

// The rows read from each place's last reply, so that a reply with the very bytes of the one before is
// not read again (most polling passes see no change). Main thread only.
class ReadCache final {
public:
    [[nodiscard]] Result<QList<HerdrAgent>> read(const Place& place, const QByteArray& reply);
    void clear() { m_rows.clear(); }

private:
    QHash<QStringList, std::pair<QByteArray, QList<HerdrAgent>>> m_rows;
};

// Runs `program` with `arguments(place)` through HerdrClientRun::run and reads the reply's agents in reply
// order (HerdrProtocol::agents); fails with the run's sentence or the reader's. With a cache, an
// unchanged reply is not read again. Completes exactly once, on the caller's thread. Pass a named
// Place: GCC 12 coroutine trap 3, see the async idiom in docs/architecture.md.
[[nodiscard]] QCoro::Task<Result<QList<HerdrAgent>>> list(QString program, Place place, platform::Millis timeout,
                                                          platform::CancelToken cancel = {},
                                                          std::shared_ptr<ReadCache> cache = {});

} // namespace HerdrAgentList
