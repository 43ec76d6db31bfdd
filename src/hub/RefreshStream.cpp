#include "hub/RefreshStream.h"

#include <utility>

void RefreshStream::yield()
{
    if (m_finished) {
        return;
    }
    m_pending = true;
    if (m_consumer) {
        std::exchange(m_consumer, {}).resume();
    }
}

void RefreshStream::finish()
{
    if (m_finished) {
        return;
    }
    m_finished = true;
    m_pending = false;
    if (m_consumer) {
        std::exchange(m_consumer, {}).resume();
    }
}

bool RefreshStream::Next::await_resume() noexcept
{
    if (m_stream.m_finished) {
        return false;
    }
    m_stream.m_pending = false;
    return true;
}
