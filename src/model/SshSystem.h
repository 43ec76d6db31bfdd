#pragma once

#include <QString>

// Where the ssh side of this computer lives: the client and copy programs and the root of the folder in
// which an existing shared connection may be found. Tests point each of them at their own.
struct SshSystem {
    QString ssh = QStringLiteral("/usr/bin/ssh");
    QString scp = QStringLiteral("/usr/bin/scp");
    // The sharing folder is "<controlRoot>/hssh-<effective user id>".
    QString controlRoot = QStringLiteral("/tmp");

    bool operator==(const SshSystem&) const = default;
};
