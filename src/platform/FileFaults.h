#pragma once

#include <QByteArray>

#include <functional>

namespace platform {

// The few file calls whose failures the app must survive (a read error, a file system without no-replace
// or exchanging renames or hard links, a full disk, a process out of descriptors when a connection comes), made to fail on
// request, so tests can show what the app does then. Unused in the app itself: with nothing installed every
// call goes ahead.
namespace FileFaults {

// `write` is writing a file's bytes until they are on the disk (its writes, flush and sync), asked with
// the path of the file being written; `exchange` is swapping a file written so with the one at its path
// (asked with that path), which a file system that cannot fails with EINVAL; `accept` is taking a
// connection, asked with the listening socket's path.
enum class Call { open, read, renameNoReplace, link, write, exchange, accept };

// Answers the errno value a call on `path` fails with, or 0 to let it go ahead. Any thread.
using Injector = std::function<int(Call call, const QByteArray& path)>;

// Replaces the injector; an empty one removes it. Only while no other thread makes these calls.
void install(Injector injector);

// The failure the installed injector asks for, or 0. Sets errno when it asks for one.
[[nodiscard]] int injected(Call call, const QByteArray& path);

} // namespace FileFaults

} // namespace platform
