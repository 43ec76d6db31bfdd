#pragma once

#include <QString>
#include <QList>
#include <Qt>

#include <optional>

// What one key press means to the terminal: a named key of the emulator's keyboard, or a character,
// with the emulator's modifier bits (1 Shift, 2 Alt, 4 Control).
struct TerminalKey {
    int key = 0;            // a VTermKey; 0 when `character` is meant
    char32_t character = 0;
    int modifiers = 0;

    bool operator==(const TerminalKey&) const = default;
};

// Key translation for the live terminal. Pure.
namespace TerminalKeys {

enum class Command { none, paste, copy, close };

// The window's own commands: Control+Shift+V and Shift+Insert paste (Control+V must reach the agent),
// Control+Shift+C copies the local selection, Control+Shift+W closes the window (Escape and Control+W
// belong to the agent).
[[nodiscard]] Command command(int key, Qt::KeyboardModifiers modifiers);

// The key for a Qt key press, with the text Qt gave it; nothing for a press the terminal ignores
// (a lone modifier, an unknown key without text).
[[nodiscard]] std::optional<TerminalKey> translate(int key, Qt::KeyboardModifiers modifiers, const QString& text);

} // namespace TerminalKeys
