#pragma once

#include "model/HerdrMachine.h"
#include "platform/Result.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// Herdr's list of saved SSH machines as the app uses it: a record that cannot be used safely is left out
// with its sentence, so that one bad record hides no other machine. Pure; callable from any thread.
namespace SavedMachineList {

struct Listing {
    QList<HerdrMachine> machines;      // the usable records, in reply order
    std::optional<QString> skipped;    // "Invalid saved SSH machine identity." when a record was left out
    bool operator==(const Listing&) const = default;
};

// The records of a "machine list --json" reply. A reply that is not an array of complete records fails
// with a reading sentence, as HerdrMachine::parse does; a record whose id is repeated, whose id, target or
// session could act as an option or holds control characters, or whose label is empty is left out.
[[nodiscard]] Result<Listing> read(const QByteArray& reply);

// Whether `target` may be an ssh destination: the rule saved records are read with, also applied to an
// address the user types before Herdr saves it.
[[nodiscard]] bool usableTarget(const QString& target);

} // namespace SavedMachineList
