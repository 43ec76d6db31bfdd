#pragma once

#include "model/ExternalProcess.h"
#include "platform/ProcessTable.h"

#include <QList>

#include <QString>
#include <QStringList>

#include <optional>

// The process table read in-process, handed on as text in the shape of
// `ps -axo pid=,ppid=,uid=,stat=,tty=,lstart=,comm=`, so one parser reads both.
// Thread-safe; the caches are process-wide. `source` points the reader at a fixture tree in tests.
namespace NativeProcesses {

// One line per process with an id of 1 or more: "pid ppid uid state terminal start command", joined by
// newlines without a final one. State is "Z" for a zombie, else "S"; terminal "??" when there is none;
// start as "Thu Dec 3 09:34:10 2026" in local time. The command is the executable's path for the current
// user's processes whose file name matches the short name (always for application bundles), else the
// short name. Nothing when the table cannot be read.
[[nodiscard]] std::optional<QString> table(const platform::ProcessTable& source = platform::ProcessTable::system());

// The processes that `ExternalAgents::processes` reads from `table()` (zombies left out), built without
// the text in between. Nothing when the table cannot be read.
[[nodiscard]] std::optional<QList<ExternalProcess>> processes(const platform::ProcessTable& source = platform::ProcessTable::system());

// argv of `pid`, the program name first; empty when it cannot be read.
[[nodiscard]] QStringList argumentList(int pid, const platform::ProcessTable& source = platform::ProcessTable::system());

// "fcwd" and "n<folder>" when the working folder is known, then per open file "f<fd>", "a<r|w|u>",
// "n<path>", joined by newlines; the empty text when nothing can be read.
[[nodiscard]] QString openFiles(int pid, const platform::ProcessTable& source = platform::ProcessTable::system());

} // namespace NativeProcesses
