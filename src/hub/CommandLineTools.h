#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

// Finding command-line programs and building their environment.
namespace CommandLineTools {

// The fixed install folders searched after PATH: ~/.local/bin, ~/.cargo/bin, /opt/homebrew/bin,
// /usr/local/bin, /usr/bin. The home folder is read once.
[[nodiscard]] const QStringList& folders();

// The first executable file named `name` in the absolute folders of PATH, then in `folders()`.
[[nodiscard]] std::optional<QString> find(const QString& name);

// What child processes get as PATH: the inherited PATH (or "/bin" when unset) and `folders()`, joined by ":".
[[nodiscard]] QString searchPath();

// Skelbrune's environment less every "HERDR_" variable, PATH set to `searchPath()`, and with
// `subscription` also less the provider credential variables.
[[nodiscard]] QProcessEnvironment environment(bool subscription);

// The provider variables that `environment(true)` removes, in order.
[[nodiscard]] const QStringList& providerVariables();

} // namespace CommandLineTools
