#pragma once

#include <coroutine>

// A stream of empty elements that keeps only the newest one not yet taken: any number of yields while
// the consumer is busy add up to one element. One consumer; main thread only. A waiting consumer is
// resumed from a queued call, never inside yield() or finish().
class RefreshStream final {
public:
    class Next;

    // Puts one element in (merging with a pending one). Ignored after finish().
    void yield();
    // Ends the stream: the consumer's next wait yields false; a pending element is dropped.
    void finish();
    [[nodiscard]] bool isFinished() const { return m_finished; }

    // co_await stream.next(): true for an element, false once the stream is finished. Keep the stream
    // alive (shared) while waiting.
    [[nodiscard]] Next next() { return Next(*this); }

    class Next {
    public:
        explicit Next(RefreshStream& stream) : m_stream(stream) {}
        [[nodiscard]] bool await_ready() const noexcept { return m_stream.m_pending || m_stream.m_finished; }
        void await_suspend(std::coroutine_handle<> handle) { m_stream.m_consumer = handle; }
        bool await_resume() noexcept;

    private:
        RefreshStream& m_stream;
    };

private:
    void wakeConsumer();

    bool m_pending = false;
    bool m_finished = false;
    std::coroutine_handle<> m_consumer;
};
