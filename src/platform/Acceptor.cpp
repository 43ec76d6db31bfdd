#include "platform/Acceptor.h"

#include "platform/FileFaults.h"

#include <QSocketNotifier>

#include <cerrno>

#include <sys/socket.h>

namespace platform {

namespace {
constexpr int batch = 64;
} // namespace

Acceptor::Acceptor(int listening, QByteArray path, std::function<void(UniqueFd)> accepted, QObject* parent)
    : QObject(parent), m_listening(listening), m_path(std::move(path)), m_accepted(std::move(accepted)),
      m_notifier(new QSocketNotifier(listening, QSocketNotifier::Read, this))
{
    connect(m_notifier, &QSocketNotifier::activated, this, &Acceptor::acceptAll);
}

Acceptor::~Acceptor() { stop(); }

void Acceptor::stop()
{
    m_listening = -1;
    m_paused = false;
    if (m_notifier != nullptr) {
        // Possibly called from the notifier's own signal: it goes once that has returned.
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
}

void Acceptor::acceptAll()
{
    // A bounded batch per wake: a flood of connections still lets the event loop turn.
    for (int taken = 0; m_listening >= 0 && taken < batch;) {
        UniqueFd connection(FileFaults::injected(FileFaults::Call::accept, m_path) != 0
                                ? -1
                                : ::accept4(m_listening, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (connection.valid()) {
            ++taken;
            m_accepted(std::move(connection));
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED) {
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return;
        }
        // Out of descriptors or memory, most likely: the connections wait in the queue until some come
        // free, and the socket stays for those still to come.
        m_paused = true;
        m_notifier->setEnabled(false);
        Clock::shared().schedule(outOfDescriptorsPause, this, [this] { resume(); });
        return;
    }
}

void Acceptor::resume()
{
    if (!m_paused || m_notifier == nullptr) {
        return;
    }
    m_paused = false;
    m_notifier->setEnabled(true);
    acceptAll();
}

} // namespace platform
