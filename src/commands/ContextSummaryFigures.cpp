// The context card's figures: their short texts, the window and the fraction used.
#include "commands/ContextSummary.h"

#include <algorithm>

QString ContextSummary::format(qint64 tokens)
{
    if (tokens >= 1'000'000) {
        // One decimal, rounded: 1,960,000 gives "2.0M".
        return QString::asprintf("%.1fM", double(tokens) / 1'000'000);
    }
    if (tokens >= 1'000) {
        // Integer division cuts the rest, so 999,999 gives "999K" and never "1000K".
        return QString::number(tokens / 1'000) + QLatin1Char('K');
    }
    return QString::number(tokens);
}

qint64 ContextSummary::window(const std::optional<QString>& model)
{
    return model && model->contains(QLatin1String("1m"), Qt::CaseInsensitive) ? largeWindow : smallWindow;
}

double ContextSummary::fraction(qint64 used, qint64 window)
{
    // Keeps a zero window from dividing; a negative `used` ends at 0 through the clamp.
    if (window <= 0) {
        return 0;
    }
    return std::clamp(double(used) / double(window), 0.0, 1.0);
}
