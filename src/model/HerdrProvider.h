#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

// One agent program that can run in a Herdr pane. The catalogue is fixed; rows are plain values.
struct HerdrProvider {
    QString id;           // the provider name Herdr reports for an agent
    QString name;         // shown to the user
    QString executable;   // looked up on the search path by the caller
    std::optional<QString> integration;  // Herdr's integration target, when Herdr has one
    bool launchable = false;             // Skelbrune may start it in a new pane

    bool operator==(const HerdrProvider&) const = default;

    // The one-line description under the program in the new-session form and the providers sheet.
    [[nodiscard]] QString note() const;

    // The 27 programs in display order. Built once; safe to read from any thread.
    [[nodiscard]] static const QList<HerdrProvider>& all();
    // The first row whose id, else whose integration, equals `provider` exactly; nothing otherwise.
    [[nodiscard]] static std::optional<HerdrProvider> find(const QString& provider);
};

[[nodiscard]] size_t qHash(const HerdrProvider& provider, size_t seed = 0) noexcept;
