// A launch of the app as far as the single-copy rule goes, under its own file name: it first offers a
// reopen to the running copy and prints "handed over" and exits when that copy took it ("unanswered" when
// a copy listens but never answered, ending nobody); otherwise it
// ends the older copies of its name, listens for reopens itself, prints "ready", then "reopened" for each
// reopen it is asked for, until a signal ends it. REOPEN_PROBE_SPARE_FILES, when set, is how many more
// descriptors it may open once it listens.
#include "app/ReopenServer.h"
#include "app/SingleCopy.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>

#include <sys/resource.h>

namespace {

void say(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// Lowers the limit on descriptors to `spare` above the highest one open.
void spareOnly(int spare)
{
    int highest = 0;
    for (const QString& name : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files)) {
        highest = std::max(highest, name.toInt());
    }
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(highest + 1 + spare);
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    SingleCopy::Scope scope;
    scope.programName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    switch (SingleCopy::handOverReopen(scope)) {
    case SingleCopy::Handover::handedOver:
        say("handed over");
        return 0;
    case SingleCopy::Handover::unanswered:
        say("unanswered");
        return 1;
    case SingleCopy::Handover::takeOver:
        break;
    }
    SingleCopy::quitOtherCopies(scope);
    ReopenServer server;
    QObject::connect(&server, &ReopenServer::reopenRequested, &app, [] { say("reopened"); });
    if (!server.listen()) {
        say("cannot listen");
        return 1;
    }
    if (const QByteArray spare = qgetenv("REOPEN_PROBE_SPARE_FILES"); !spare.isEmpty()) {
        spareOnly(spare.toInt());
    }
    say("ready");
    return QCoreApplication::exec();
}
