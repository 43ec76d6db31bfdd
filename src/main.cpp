#include "app/AuthCallback.h"
#include "app/SingleCopy.h"
#include "hub/SkelbrunePreferences.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    // A sign-in callback started by the desktop only hands its URL to the running copy.
    if (const auto callback = AuthCallback::fromArguments(arguments)) {
        return AuthCallback::forward(*callback) ? 0 : 1;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Skelbrune"));
    QApplication::setQuitOnLastWindowClosed(false);
    SkelbrunePreferences::migrate();
    if (!SingleCopy::isTestRun(arguments)) {
        SingleCopy::quitOtherCopies();
    }
    return 0;
}
