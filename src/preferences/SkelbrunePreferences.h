#pragma once

#include "preferences/PreferencesStore.h"

// The one preferences store of the app, fixture mode, and the one-time migrations.
namespace SkelbrunePreferences {

// True when any launch argument (the program path included) begins with "--check-" or "--snapshot".
[[nodiscard]] bool isFixture();
// Fixture mode for the given argument list.
[[nodiscard]] bool isFixture(const QStringList& arguments);

// The one store: the bundle identifier's domain, or in fixture mode "<bundle id>.fixture.<pid>".
// Chosen once, on first use from any thread.
[[nodiscard]] PreferencesStore& shared();

// Copies older domains' values into the store once; in fixture mode arranges the removal of the
// fixture store at exit instead. Called once by the process entry before defaults are registered.
void migrate();

// Drops the chosen store so the next `shared()` opens it again from the environment; with a value,
// also overrides fixture mode. For tests, which change HOME between cases.
void reset();
void overrideFixture(bool fixture);

// Domain names.
[[nodiscard]] QString bundleDomain();
[[nodiscard]] QString fixtureDomain();

} // namespace SkelbrunePreferences
