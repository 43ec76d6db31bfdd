#pragma once

#include "platform/Clock.h"
#include "platform/UniqueFd.h"

#include <QByteArray>
#include <QObject>

#include <functional>

class QSocketNotifier;

namespace platform {

// Takes the connections that wait on a non-blocking listening socket, on the main thread, as they come:
// each is handed on connected, non-blocking and close-on-exec. When the process or the system is out of
// descriptors (or memory), the waiting connections cannot be taken yet and the socket stays readable: on
// that or any other failure the acceptor stops watching it for `outOfDescriptorsPause` of the shared clock
// and then tries again, neither spinning on it nor giving up listening. Does not own the listening socket.
class Acceptor final : public QObject {
    Q_OBJECT
public:
    static constexpr Millis outOfDescriptorsPause{250};

    // `path` names the socket for FileFaults.
    Acceptor(int listening, QByteArray path, std::function<void(UniqueFd)> accepted, QObject* parent = nullptr);
    ~Acceptor() override;

    // Takes no more connections, also when called from `accepted`; the listening socket may close after.
    void stop();
    // True while the acceptor waits for descriptors to come free.
    [[nodiscard]] bool isPaused() const { return m_paused; }

private:
    void acceptAll();
    void resume();

    int m_listening = -1;
    QByteArray m_path;
    std::function<void(UniqueFd)> m_accepted;
    QSocketNotifier* m_notifier = nullptr;
    bool m_paused = false;
};

} // namespace platform
