/*
 * Two flags and one stored coroutine handle carry the stream: a yield sets the pending flag and
 * wakes the waiter, whose await_resume clears it.
 */
#include "hub/RefreshStream.h"

#include <QCoreApplication>

#include <utility>

void RefreshStream::yield()
{
    if (m_finished) {
        return;
    }
    m_pending = true;
    wakeConsumer();
}

void RefreshStream::finish()
{
    m_finished = true;
    m_pending = false;
    wakeConsumer();
}

void RefreshStream::wakeConsumer()
{
    if (!m_consumer) {
        return;
    }
    // Emptied before the call is queued, so two quick yields resume the consumer once.
    const auto consumer = std::exchange(m_consumer, {});
    QMetaObject::invokeMethod(QCoreApplication::instance(), [consumer] { consumer.resume(); }, Qt::QueuedConnection);
}

bool RefreshStream::Next::await_resume() noexcept
{
    if (m_stream.m_finished) {
        return false;
    }
    m_stream.m_pending = false;
    return true;
}
