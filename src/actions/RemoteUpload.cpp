/*
 * Uploads a file in three steps, each needing the one before: list the saved machines, require the
 * given one among them, then run scp. The first failure ends the upload, so nothing is copied to a
 * machine that was edited, disabled or removed meanwhile.
 */
#include "actions/RemoteUpload.h"

#include "actions/MachineAccess.h"
#include "hub/CommandLineTools.h"
#include "hub/HerdrClient.h"
#include "hub/HerdrClientRun.h"
#include "model/HerdrProtocol.h"
#include "model/SavedMachineList.h"
#include "platform/ProcessRunner.h"

#include <QFileInfo>

namespace RemoteUpload {

namespace {
constexpr std::chrono::seconds listTimeout{8};
constexpr std::chrono::seconds copyBase{60};
constexpr qint64 bytesPerSecond = 256 * 1024;
} // namespace

std::chrono::seconds copyTimeout(qint64 bytes)
{
    // Whole seconds, rounded down: 10 MiB gives 60 + 40 = 100 s, and a file under 256 KiB just the
    // 60. A negative size counts as 0.
    return copyBase + std::chrono::seconds(std::max<qint64>(bytes, 0) / bytesPerSecond);
}

QCoro::Task<Status> upload(QString herdr, HerdrMachine machine, QString source, QString destination, SshSystem system)
{
    const QStringList listArguments{QStringLiteral("machine"), QStringLiteral("list"), QStringLiteral("--json")};
    const Result<QByteArray> listed = co_await HerdrClientRun::run(herdr, listArguments, listTimeout);
    if (!listed) {
        co_return listed.failure();
    }
    const Result<SavedMachineList::Listing> machines = SavedMachineList::read(*listed);
    if (!machines) {
        co_return machines.failure();
    }
    if (!machine.enabled || !machines->machines.contains(machine)) {
        co_return HerdrProtocol::failure(QStringLiteral("The saved machine changed. Reopen this conversation."));
    }
    // Read after the awaited listing, so the metadata and sharing folder are as they stand just
    // before scp starts.
    const Result<QStringList> arguments =
        machine.uploadArguments(source, destination, MachineAccess::read(machine, system));
    if (!arguments) {
        co_return arguments.failure();
    }
    const std::chrono::seconds timeout = copyTimeout(QFileInfo(source).size());
    platform::ProcessRequest copy(system.scp, *arguments, CommandLineTools::environment(false), timeout);
    const Result<QByteArray> copied = co_await platform::runProgram(std::move(copy));
    if (!copied) {
        co_return copied.failure();
    }
    co_return Done{};
}

} // namespace RemoteUpload
