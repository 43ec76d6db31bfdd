#pragma once

#include "model/HerdrMachine.h"
#include "model/SshSystem.h"
#include "platform/Result.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>

// Copies one local file to a saved SSH machine after checking with Herdr that the machine is still the
// one the conversation was opened with. Main thread; herdr runs through HerdrClientRun::run, scp through
// platform::runProgram.
namespace RemoteUpload {

// Seconds scp may take for a file of `bytes`: 60, plus one for every 256 KiB, so a large file is not
// cut off half-way (which would leave a partial file in place of the old one).
[[nodiscard]] std::chrono::seconds copyTimeout(qint64 bytes);

// Runs "<herdr> machine list --json" (8 s), requires `machine` there unchanged and enabled, then
// "<system.scp> <uploadArguments>". Completes once with the first failure's sentence, or done.
[[nodiscard]] QCoro::Task<Status> upload(QString herdr, HerdrMachine machine, QString source, QString destination,
                                         SshSystem system = {});

} // namespace RemoteUpload
