#include "platform/LineListener.h"

#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>

#include <sys/socket.h>

namespace platform {

namespace {
// Read at most this much at a time: a line may be allowed megabytes, and a client that sends little
// costs little.
constexpr qsizetype chunkBytes = 16'384;
} // namespace

LineListener::LineListener(Limits limits, Received received, QObject* parent)
    : QObject(parent), m_limits(limits), m_received(std::move(received)),
      m_listener([this](UniqueFd fd) { accepted(std::move(fd)); })
{
}

LineListener::~LineListener() { close(); }

UnixListener::Listen LineListener::listen(const QByteArray& path) { return m_listener.listen(path); }

void LineListener::close()
{
    m_listener.close();
    while (!m_reading.empty()) {
        end(m_reading.begin());
    }
}

void LineListener::accepted(UniqueFd fd)
{
    const QDateTime now = Clock::shared().now();
    Reading reading{std::move(fd), nullptr, {}, now, now.addMSecs(m_limits.deadline.count())};
    QByteArray line;
    switch (read(reading, line)) {
    case Outcome::line:
        m_received(line, std::move(reading.fd));
        return;
    case Outcome::nothing:
        return;
    case Outcome::waiting:
        break;
    }
    if (static_cast<int>(m_reading.size()) >= m_limits.maxConnections && !m_reading.empty()) {
        // The oldest has had the longest to send its line, but one that connected a moment ago may be
        // about to: within its grace it stays, and this newer one, read once, goes instead.
        if (m_reading.begin()->second.accepted.msecsTo(now) < m_limits.grace.count()) {
            return;
        }
        end(m_reading.begin());
    }
    const quint64 id = m_nextID++;
    reading.notifier = new QSocketNotifier(reading.fd.get(), QSocketNotifier::Read, this);
    connect(reading.notifier, &QSocketNotifier::activated, this, [this, id] { readMore(id); });
    m_reading.emplace(id, std::move(reading));
    armSweep();
}

void LineListener::readMore(quint64 id)
{
    const auto found = m_reading.find(id);
    if (found == m_reading.end()) {
        return;
    }
    QByteArray line;
    const Outcome outcome = read(found->second, line);
    if (outcome == Outcome::waiting) {
        return;
    }
    UniqueFd connection = std::move(found->second.fd);
    end(found);
    // Last: the receiver may close this listener.
    if (outcome == Outcome::line) {
        m_received(line, std::move(connection));
    }
}

LineListener::Outcome LineListener::read(Reading& reading, QByteArray& line) const
{
    QByteArray& bytes = reading.bytes;
    for (;;) {
        // One byte more than a line may hold tells a line that is too long.
        const qsizetype had = bytes.size();
        const qsizetype room = std::min(m_limits.maxLineBytes + 1 - had, chunkBytes);
        bytes.resize(had + room);
        const ssize_t count =
            ::recv(reading.fd.get(), bytes.data() + had, static_cast<std::size_t>(room), MSG_DONTWAIT);
        bytes.resize(had + std::max<ssize_t>(count, 0));
        if (count > 0) {
            const qsizetype end = bytes.indexOf('\n', had);
            if (end >= 0) {
                line = bytes.left(end).trimmed();
                return Outcome::line;
            }
            if (bytes.size() > m_limits.maxLineBytes) {
                return Outcome::nothing;
            }
            continue;
        }
        if (count == 0) {
            return Outcome::nothing;  // ended before its line feed: no line
        }
        if (errno == EINTR) {
            continue;
        }
        return errno == EAGAIN || errno == EWOULDBLOCK ? Outcome::waiting : Outcome::nothing;
    }
}

void LineListener::end(std::map<quint64, Reading>::iterator reading)
{
    // Possibly called from the notifier's own signal: it goes once that has returned.
    reading->second.notifier->setEnabled(false);
    reading->second.notifier->deleteLater();
    m_reading.erase(reading);
}

void LineListener::sweep()
{
    m_sweepArmedOn.reset();
    const QDateTime now = Clock::shared().now();
    while (!m_reading.empty() && m_reading.begin()->second.due <= now) {
        end(m_reading.begin());
    }
    armSweep();
}

void LineListener::armSweep()
{
    // Deadlines fall in the order of acceptance, so one call for the oldest serves them all. A call left on
    // a clock that has since been replaced never comes.
    const quint64 installation = Clock::installation();
    if (m_reading.empty() || m_sweepArmedOn == installation) {
        return;
    }
    m_sweepArmedOn = installation;
    Clock& clock = Clock::shared();
    const qint64 wait = std::max<qint64>(0, clock.now().msecsTo(m_reading.begin()->second.due));
    clock.schedule(Millis(wait), this, [this, installation] {
        if (m_sweepArmedOn == installation) {
            sweep();
        }
    });
}

} // namespace platform
