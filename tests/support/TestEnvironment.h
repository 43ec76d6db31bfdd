#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>

// Each test runs with its own temporary HOME, XDG folders, CLAUDE_CONFIG_DIR and CODEX_HOME,
// set up by the test main before the test starts and removed after it.
namespace TestEnvironment {

// The temporary home folder of the running test.
QString home();
// A path inside the running test's temporary home.
QString path(const QString& relative);
// Folder holding the fake peers (fake herdr and friends).
QString fakesDir();
// Path of a fake peer program.
QString fake(const QString& name);
// The test's environment for a program of the app's own code run on the X display `display` (platform xcb).
QProcessEnvironment onDisplay(const QString& display);
// Path of the built skelbrune executable.
QString appPath();
// Writes `contents` to `path`, creating folders; returns the path.
QString writeFile(const QString& path, const QByteArray& contents);
// What `path` holds, or "<unreadable>" where it cannot be opened.
QByteArray readFile(const QString& path);

} // namespace TestEnvironment
