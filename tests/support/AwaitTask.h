#pragma once

#include <QTest>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>
#include <type_traits>

// Awaiting a coroutine from a test: runs the event loop until the task has finished.
namespace AwaitTask {

namespace detail {

template <typename T>
QCoro::Task<> store(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> slot)
{
    *slot = co_await std::move(task);
}

inline QCoro::Task<> store(QCoro::Task<> task, std::shared_ptr<std::optional<bool>> slot)
{
    co_await std::move(task);
    *slot = true;
}

} // namespace detail

// The task's value, or nothing when it is still running after `limit` (a bound against a hung test,
// not a timing assertion). A task left running keeps running; its result is dropped.
template <typename T>
[[nodiscard]] std::optional<T> result(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(60))
{
    auto slot = std::make_shared<std::optional<T>>();
    detail::store(std::move(task), slot);
    (void)QTest::qWaitFor([&] { return slot->has_value(); }, static_cast<int>(limit.count()));
    return *slot;
}

// For a task without a value: whether it finished within `limit`.
[[nodiscard]] inline bool finished(QCoro::Task<> task, std::chrono::milliseconds limit = std::chrono::seconds(60))
{
    auto slot = std::make_shared<std::optional<bool>>();
    detail::store(std::move(task), slot);
    return QTest::qWaitFor([&] { return slot->has_value(); }, static_cast<int>(limit.count()));
}

} // namespace AwaitTask
