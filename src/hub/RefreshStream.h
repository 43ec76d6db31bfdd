#pragma once

#include <coroutine>

// A stream of empty elements that keeps only the newest one not yet taken: any number of yields while
// the consumer is busy add up to one element. One consumer; main thread only.
class RefreshStream final {
public:
    class Next;

    // Puts one element in (merging with a pending one); resumes a waiting consumer at once. Ignored after finish().
    void yield();
    // Ends the stream: a waiting consumer is resumed with false at once, a pending element is dropped.
    void finish();
    [[nodiscard]] bool isFinished() const { return m_finished; }

    // co_await stream.next(): true for an element, false once the stream is finished.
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
    bool m_pending = false;
    bool m_finished = false;
    std::coroutine_handle<> m_consumer;
};
