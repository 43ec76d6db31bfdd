#pragma once

#include "platform/Cancellation.h"
#include "platform/Clock.h"
#include "platform/Result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

// The hub's one way to run a command-line program to its end (Herdr, /bin/ps, scp, Codex). The engine's
// own: views start no process, so it is not on the engine's face.
namespace HerdrClientRun {

// Runs `program` with `arguments` (no shell) to its end and returns everything it printed on standard
// output and error. The child gets Skelbrune's environment less "HERDR_*", PATH = searchPath, and the
// null device as input. Fails with the system's launch error, the size-limit sentence past 8,000,000
// bytes, the reply's "error.message" or the generic sentence on a non-zero exit. After `timeout` the
// program is terminated, then its process group killed after a short grace, and reading stops;
// cancelling `cancel` does the same at once, and the run fails as all work called off does
// (`cancelledFailure`, with the sentence a failed request has). Completes exactly once, on the caller's
// thread.
QCoro::Task<Result<QByteArray>> run(QString program, QStringList arguments, platform::Millis timeout,
                                    platform::CancelToken cancel = {});

} // namespace HerdrClientRun
