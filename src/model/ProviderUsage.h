#pragma once

#include "model/UsageWindow.h"

#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

// How much of one provider's usage allowance is left. Its identity is its catalogue id.
struct ProviderUsage {
    QString id;
    QString name;
    std::optional<QString> plan;
    QList<UsageWindow> windows;
    std::optional<QString> note;

    bool operator==(const ProviderUsage&) const = default;

    // The first weekly window (10080 minutes), else the first window, else nothing.
    [[nodiscard]] std::optional<UsageWindow> headline() const;
};

Q_DECLARE_METATYPE(ProviderUsage)
