#pragma once

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <type_traits>
#include <utility>

namespace platform {

// Runs the blocking `function` with copies of `arguments` on `pool` and completes on the caller's thread
// with its result. The work starts before this returns, so loads handed to a one-thread pool keep their
// order. It must touch nothing but its arguments: the caller may be gone when it ends; a cancel token
// among them is only asked isCancelled(). A plain function rather than a lambda: GCC 12 coroutine trap 4,
// see the async idiom in docs/architecture.md.
template <typename Function, typename... Arguments>
QCoro::Task<std::invoke_result_t<Function, std::decay_t<Arguments>...>> inBackground(QThreadPool& pool,
                                                                                    Function* function,
                                                                                    Arguments... arguments)
{
    using Value = std::invoke_result_t<Function, std::decay_t<Arguments>...>;
    QFuture<Value> future = QtConcurrent::run(&pool, function, std::move(arguments)...);
    Value value = co_await future;
    co_return value;
}

// The same on the shared thread pool.
template <typename Function, typename... Arguments>
QCoro::Task<std::invoke_result_t<Function, std::decay_t<Arguments>...>> inBackground(Function* function,
                                                                                    Arguments... arguments)
{
    return inBackground(*QThreadPool::globalInstance(), function, std::move(arguments)...);
}

} // namespace platform
