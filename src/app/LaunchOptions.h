#pragma once

#include <QStringList>

// How this copy was started, fixed for its life.
struct LaunchOptions {
    QStringList arguments;  // the process's own, program path first
    bool testRun = false;   // some argument after the first starts with "--"
    bool fixture = false;   // the preferences are the fixture store
};
