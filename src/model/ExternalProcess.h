#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// One process of the process table.
struct ExternalProcess {
    int pid = 0;
    int parent = 0;
    QString started;     // the table's five start-time words joined by single blanks
    QString executable;  // the command field, trimmed: a full path or a short program name
    QString tty;         // "??" when the process has no terminal
    std::optional<QString> hostApp;
    std::optional<int> uid;

    bool operator==(const ExternalProcess&) const = default;

    // The agent programs discovery looks for, in order.
    [[nodiscard]] static const QStringList& candidatePrograms();

    // The last non-empty piece of `executable` split at "/", else `executable` itself.
    [[nodiscard]] QString name() const;
    // `name` without a trailing ".exe" when that is a candidate program.
    [[nodiscard]] std::optional<QString> provider() const;
};
