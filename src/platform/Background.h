#pragma once

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <type_traits>
#include <utility>

namespace platform {

// Runs the blocking `function` with copies of `arguments` on the shared thread pool and completes on the
// caller's thread with its result. It must touch nothing but its arguments: the caller may be gone
// when it ends. A plain function rather than a lambda: a capturing lambda handed through this coroutine
// had its captures released twice in our GCC 12 builds (caught by AddressSanitizer).
template <typename Function, typename... Arguments>
QCoro::Task<std::invoke_result_t<Function, std::decay_t<Arguments>...>> inBackground(Function* function,
                                                                                    Arguments... arguments)
{
    using Value = std::invoke_result_t<Function, std::decay_t<Arguments>...>;
    QFuture<Value> future = QtConcurrent::run(function, std::move(arguments)...);
    Value value = co_await future;
    co_return value;
}

} // namespace platform
