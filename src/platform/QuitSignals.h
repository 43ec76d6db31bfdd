#pragma once

#include <QObject>

class QSocketNotifier;

namespace platform {

// SIGTERM, SIGINT and SIGHUP (a log-out, another copy, Ctrl-C, a closed terminal) reach the event loop
// through a self-pipe, so the app quits through its ordinary quit sequence instead of dying in the middle
// of its work.
class QuitSignals final : public QObject {
    Q_OBJECT
public:
    // Installs the handlers and the pipe. Call once, as early as possible: a signal that arrives before
    // a QuitSignals object exists waits in the pipe. Returns false when the pipe cannot be made.
    static bool install();

    // Emits `received` on the main thread for each signal; needs the application object and `install`.
    explicit QuitSignals(QObject* parent = nullptr);

signals:
    void received(int signal);

private:
    void drain();

    QSocketNotifier* m_notifier = nullptr;
};

} // namespace platform
