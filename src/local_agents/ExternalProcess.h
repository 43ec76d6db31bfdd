#pragma once

#include <QString>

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
};
