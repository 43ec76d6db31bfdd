#pragma once

#include <QStringList>

// The process entry: the permission-hook client, or the application with its delegate.
class SkelbruneApp final {
public:
    // Runs the process to its end and returns its exit status.
    static int main(int argc, char** argv);

    // The hook client is asked for: some argument is exactly "--permission-hook".
    [[nodiscard]] static bool isPermissionHook(const QStringList& arguments);
};
