#pragma once

#include <QString>

// A count with its noun, as a sentence says it: "1 agent", "0 agents", "3 agents".
namespace Counted {

[[nodiscard]] inline QString phrase(qint64 count, const QString& one, const QString& many)
{
    return QString::number(count) + QLatin1Char(' ') + (count == 1 ? one : many);
}

} // namespace Counted
