// A launch of the app as far as the single-copy rule goes, under its own file name: it first offers a
// reopen to the running copy and prints "handed over" and exits when that copy took it; otherwise it
// ends the older copies of its name, listens for reopens itself, prints "ready", then "reopened" for each
// reopen it is asked for, until a signal ends it.
#include "app/ReopenServer.h"
#include "app/SingleCopy.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

namespace {

void say(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    SingleCopy::Scope scope;
    scope.programName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    if (SingleCopy::handOverReopen(scope)) {
        say("handed over");
        return 0;
    }
    SingleCopy::quitOtherCopies(scope);
    ReopenServer server;
    QObject::connect(&server, &ReopenServer::reopenRequested, &app, [] { say("reopened"); });
    if (!server.listen()) {
        say("cannot listen");
        return 1;
    }
    say("ready");
    return QCoreApplication::exec();
}
