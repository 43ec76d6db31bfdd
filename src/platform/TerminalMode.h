#pragma once

#include <QString>

#include <optional>

namespace platform {

// How a terminal hands on what is typed into it.
struct TerminalMode {
    bool canonical = true;  // it gathers a line, edited by itself, and hands it on at Enter
    bool echo = true;       // it shows what is typed by itself

    bool operator==(const TerminalMode&) const = default;

    // A program reads the keys one by one and draws what it takes itself, as a prompt of an agent does.
    [[nodiscard]] bool readsKeys() const { return !canonical && !echo; }
};

// The mode of the terminal device at `path` now. The device is opened for this reading alone, never as the
// caller's controlling terminal, and without waiting; nothing when it cannot be opened or is no terminal.
// Any thread.
[[nodiscard]] std::optional<TerminalMode> terminalMode(const QString& path);

} // namespace platform
