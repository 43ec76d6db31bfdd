/*
 * Wraps the one path from chooseFile in a list, so a cancelled choice stays nothing, not an empty
 * list.
 */
#include "platform/FileChooser.h"

namespace platform {

QCoro::Task<std::optional<QStringList>> FileChooser::chooseSeveral(Request request)
{
    const std::optional<QString> chosen = co_await chooseFile(std::move(request));
    if (!chosen) {
        co_return std::nullopt;
    }
    QStringList paths;
    paths << *chosen;
    co_return paths;
}

} // namespace platform
