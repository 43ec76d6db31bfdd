#include "services/Backend.h"

#include "BuildConfig.h"

#include <QStringList>
#include <QSysInfo>

namespace Backend {

namespace {

// The leading run of numbers of a version text ("24.04" gives 24 and 4; "6.1.0-18-amd64" gives 6, 1, 0).
QList<int> leadingNumbers(const QString& version)
{
    QList<int> numbers;
    for (const QString& part : version.split('.')) {
        qsizetype digits = 0;
        while (digits < part.size() && part.at(digits) >= '0' && part.at(digits) <= '9') {
            ++digits;
        }
        if (digits == 0) {
            break;
        }
        numbers.append(part.left(digits).toInt());
        if (digits < part.size()) {
            break;
        }
    }
    return numbers;
}

} // namespace

QString appVersion()
{
    const QString version = QString::fromUtf8(BuildConfig::version);
    return version.isEmpty() ? QStringLiteral("development") : version;
}

QString macOSVersion()
{
    // The distribution's release is what a user knows as the system version; the kernel's stands in
    // where the distribution names none.
    QList<int> numbers = leadingNumbers(QSysInfo::productVersion());
    if (numbers.isEmpty()) {
        numbers = leadingNumbers(QSysInfo::kernelVersion());
    }
    while (numbers.size() < 3) {
        numbers.append(0);
    }
    return QStringLiteral("%1.%2.%3").arg(numbers[0]).arg(numbers[1]).arg(numbers[2]);
}

} // namespace Backend
