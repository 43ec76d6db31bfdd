#include "model/UsageWindow.h"

namespace {

constexpr int weekMinutes = 10080;
constexpr int hourMinutes = 60;

} // namespace

QString UsageWindow::period(std::optional<int> minutes)
{
    if (!minutes) {
        return QStringLiteral("current window");
    }
    if (*minutes == weekMinutes) {
        return QStringLiteral("this week");
    }
    if (*minutes % hourMinutes == 0) {
        return QString::number(*minutes / hourMinutes) + QStringLiteral("h window");
    }
    return QString::number(*minutes) + QStringLiteral("m window");
}
