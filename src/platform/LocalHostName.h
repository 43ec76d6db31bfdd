#pragma once

#include <QString>

#include <functional>

class QObject;

namespace platform {

// The name of this computer as people know it.
namespace LocalHostName {

// The network host name; empty when the system gives none.
[[nodiscard]] QString hostName();

// Asks systemd-hostnamed for the pretty host name without waiting for it. `done` runs once on the main
// thread with a non-empty name when one arrives, and never when there is none or `context` is gone first.
void readPretty(QObject* context, std::function<void(const QString& name)> done);

} // namespace LocalHostName

} // namespace platform
