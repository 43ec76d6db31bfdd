#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QSet>
#include <QString>

// One of Herdr's per-program integrations (the hooks that report an agent's state) and its status as
// Herdr prints it: "not installed", or a text beginning "current (", "outdated (" or "needs repair (".
struct HerdrIntegration {
    QString id;
    QString state;

    bool operator==(const HerdrIntegration&) const = default;

    // The 18 integration names Herdr knows; exactly the integrations of the program catalogue.
    [[nodiscard]] static const QSet<QString>& targets();

    // The accepted lines of "integration status", in order. Fails with "Integration status is not valid
    // text." on bytes that are not UTF-8, and with the unrecognised-status sentence when no line is
    // accepted or one target is listed twice.
    [[nodiscard]] static Result<QList<HerdrIntegration>> parse(const QByteArray& output);

    [[nodiscard]] bool isCurrent() const { return state.startsWith(QLatin1String("current (")); }
};

Q_DECLARE_METATYPE(HerdrIntegration)
