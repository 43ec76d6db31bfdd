/*
 * Checks a stream of refresh signals that carry no data: yields that come faster than the consumer
 * takes them merge into one, and a finished stream ignores later ones.
 */
#include "hub/RefreshStream.h"

#include <QCoreApplication>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

struct Consumer {
    int elements = 0;
    bool ended = false;
};

// The pointers are taken by value so that the coroutine keeps both objects alive while it is
// suspended.
QCoro::Task<> consume(std::shared_ptr<RefreshStream> stream, std::shared_ptr<Consumer> consumer)
{
    for (;;) {
        const bool element = co_await stream->next();
        if (!element) {
            break;
        }
        ++consumer->elements;
    }
    consumer->ended = true;
}

} // namespace

TEST(RefreshStream, KeepsOnlyTheNewestPendingElement)
{
    auto stream = std::make_shared<RefreshStream>();
    auto consumer = std::make_shared<Consumer>();
    stream->yield();
    stream->yield();
    stream->yield();
    // An element is already pending, so the consumer counts it before this call returns and then
    // waits for the next.
    consume(stream, consumer);
    EXPECT_EQ(consumer->elements, 1);

    // A waiting consumer is woken from the event loop, not inside yield().
    stream->yield();
    stream->yield();
    EXPECT_EQ(consumer->elements, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(consumer->elements, 2);

    // Finishing drops what is pending and ends the consumer.
    stream->yield();
    stream->finish();
    stream->yield();
    QCoreApplication::processEvents();
    EXPECT_EQ(consumer->elements, 2);
    EXPECT_TRUE(consumer->ended);
}
