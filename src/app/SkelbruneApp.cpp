#include "app/SkelbruneApp.h"

#include "app/AppDelegate.h"
#include "app/SingleCopy.h"
#include "bridges/ClaudePermissions.h"
#include "platform/QtWindowSystem.h"
#include "platform/QuitSignals.h"
#include "platform/StreamingProcess.h"
#include "preferences/SkelbrunePreferences.h"
#include "services/Account.h"
#include "services/AuthCallback.h"
#include "services/Backend.h"
#include "settings/SkelbruneSetting.h"
#include "ui/OverlayStyle.h"

#include <QApplication>

#include <csignal>

#include <malloc.h>

namespace {

QStringList argumentsOf(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    return arguments;
}

// The edge windows place themselves at the screen edge and follow the pointer everywhere, which a
// Wayland client may not do; under a Wayland session they run through its X server.
void preferX11()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
}

// The app stays resident all day. Large blocks (images drawn once, such as the icon's morph) go back to
// the system when freed instead of raising glibc's threshold and staying in the heap, and the few worker
// threads share two arenas instead of keeping one each.
void keepMemorySmall()
{
#ifdef __GLIBC__
    constexpr int largeBlock = 256 * 1024;
    mallopt(M_MMAP_THRESHOLD, largeBlock);
    mallopt(M_ARENA_MAX, 2);
#endif
}

} // namespace

bool SkelbruneApp::isPermissionHook(const QStringList& arguments)
{
    return arguments.contains(QStringLiteral("--permission-hook"));
}

int SkelbruneApp::main(int argc, char** argv)
{
    const QStringList arguments = argumentsOf(argc, argv);
    if (isPermissionHook(arguments)) {
        return ClaudePermissions::runHook();
    }
    // A sign-in callback started by the desktop only hands its URL to the running copy.
    if (const auto callback = AuthCallback::fromArguments(arguments)) {
        return AuthCallback::forward(*callback) ? 0 : 1;
    }
    // Opening the app again while it runs reopens the running copy, as long as it is the same program file;
    // a copy that listens but cannot hear this launch is left running, and this launch ends.
    if (!AppDelegate::isTestRun(arguments)) {
        switch (SingleCopy::handOverReopen()) {
        case SingleCopy::Handover::handedOver:
            return 0;
        case SingleCopy::Handover::unanswered:
            qWarning("Skelbrune is already running but did not answer in time; it was left as it is.");
            return 1;
        case SingleCopy::Handover::takeOver:
            break;
        }
    }
    keepMemorySmall();
    platform::QuitSignals::install();
    // Writing to a pipe whose reader has gone (a live terminal's child) fails the write instead.
    ::signal(SIGPIPE, SIG_IGN);
    preferX11();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Skelbrune"));
    QApplication::setApplicationVersion(Backend::appVersion());
    QApplication::setQuitOnLastWindowClosed(false);
    // A widget nobody gave a font still reads as the app, not in the desktop's face.
    QApplication::setFont(OverlayStyle::body());
    SkelbrunePreferences::migrate();
    SkelbrunePreferences::shared().registerDefaults(SkelbruneSetting::defaults());

    QtWindowSystem windows;
    int status = 0;
    {
        AppDelegate delegate(arguments, windows);
        platform::QuitSignals quitSignals;
        QObject::connect(&quitSignals, &platform::QuitSignals::received, &delegate, [&delegate] { delegate.quit(); });
        QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate,
                         [&delegate] { delegate.applicationWillTerminate(); });
        QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [] { platform::StreamingProcess::endAll(); });
        QMetaObject::invokeMethod(&delegate, [&delegate] { delegate.applicationDidFinishLaunching(); },
                                  Qt::QueuedConnection);
        status = QApplication::exec();
    }
    // The hub's cancelled tasks resume from queued calls and end there; run those calls once more, so no
    // task is left waiting when the process ends.
    QCoreApplication::sendPostedEvents();
    return status;
}
