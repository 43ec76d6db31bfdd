/*
 * Sorts one Qt key press into a command for the window or a key for the emulator. Both functions
 * work on their arguments alone and keep no state. translate() tries the named keys first, then F1
 * to F12, then characters pressed with Control or Alt, and last the text Qt supplied, so an
 * earlier rule wins over a later one.
 */
#include "terminal_session/TerminalKeys.h"

#include <vterm_keycodes.h>

#include <array>
#include <utility>

namespace TerminalKeys {

namespace {

int vtermModifiers(Qt::KeyboardModifiers modifiers)
{
    int bits = 0;
    bits |= modifiers.testFlag(Qt::ShiftModifier) ? VTERM_MOD_SHIFT : 0;
    bits |= modifiers.testFlag(Qt::AltModifier) ? VTERM_MOD_ALT : 0;
    bits |= modifiers.testFlag(Qt::ControlModifier) ? VTERM_MOD_CTRL : 0;
    return bits;
}

constexpr std::array<std::pair<int, int>, 16> namedKeys{{
    {Qt::Key_Return, VTERM_KEY_ENTER},   {Qt::Key_Enter, VTERM_KEY_ENTER},     {Qt::Key_Tab, VTERM_KEY_TAB},
    {Qt::Key_Backspace, VTERM_KEY_BACKSPACE}, {Qt::Key_Escape, VTERM_KEY_ESCAPE}, {Qt::Key_Up, VTERM_KEY_UP},
    {Qt::Key_Down, VTERM_KEY_DOWN},      {Qt::Key_Left, VTERM_KEY_LEFT},       {Qt::Key_Right, VTERM_KEY_RIGHT},
    {Qt::Key_Insert, VTERM_KEY_INS},     {Qt::Key_Delete, VTERM_KEY_DEL},      {Qt::Key_Home, VTERM_KEY_HOME},
    {Qt::Key_End, VTERM_KEY_END},        {Qt::Key_PageUp, VTERM_KEY_PAGEUP},   {Qt::Key_PageDown, VTERM_KEY_PAGEDOWN},
    {Qt::Key_Backtab, VTERM_KEY_TAB},
}};

} // namespace

Command command(int key, Qt::KeyboardModifiers modifiers)
{
    // Masking drops flags such as the keypad's, while the exact comparisons below refuse extra
    // modifiers: Control+Shift+Alt+V is no paste.
    const Qt::KeyboardModifiers held = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if ((key == Qt::Key_V && held == (Qt::ControlModifier | Qt::ShiftModifier))
        || (key == Qt::Key_Insert && held == Qt::ShiftModifier)) {
        return Command::paste;
    }
    if (key == Qt::Key_C && held == (Qt::ControlModifier | Qt::ShiftModifier)) {
        return Command::copy;
    }
    if (key == Qt::Key_W && held == (Qt::ControlModifier | Qt::ShiftModifier)) {
        return Command::close;
    }
    return Command::none;
}

std::optional<TerminalKey> translate(int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    int bits = vtermModifiers(modifiers);
    if (key == Qt::Key_Backtab) {
        bits |= VTERM_MOD_SHIFT;  // Qt reports Shift+Tab as its own key
    }
    for (const auto& [qtKey, vtermKey] : namedKeys) {
        if (qtKey == key) {
            return TerminalKey{vtermKey, 0, bits};
        }
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) {
        // Function keys count from 1: Key_F5 is four past Key_F1, so it becomes
        // VTERM_KEY_FUNCTION(5).
        return TerminalKey{VTERM_KEY_FUNCTION(key - Qt::Key_F1 + 1), 0, bits};
    }
    // With Control or Alt the text is already changed (Control+C gives byte 3): take the key's own
    // letter, in lower case, and let the emulator apply the modifiers.
    if ((bits & (VTERM_MOD_CTRL | VTERM_MOD_ALT)) != 0 && key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde) {
        // Key_C with Control and Shift gives 'c' with modifier bits 4, since Shift is taken out;
        // digits and punctuation keep their Qt code, which equals ASCII in this range.
        const char32_t character = (key >= Qt::Key_A && key <= Qt::Key_Z) ? char32_t(key - Qt::Key_A + 'a') : char32_t(key);
        return TerminalKey{0, character, bits & ~VTERM_MOD_SHIFT};
    }
    const QList<uint> characters = text.toUcs4();
    // Counting code points lets a character outside the 16-bit range pass as one, though QString
    // stores it as two units; empty text, longer text and control characters yield nothing.
    if (characters.size() != 1 || characters.front() < 0x20 || characters.front() == 0x7f) {
        return std::nullopt;
    }
    // A typed character already carries its Shift.
    return TerminalKey{0, characters.front(), bits & ~VTERM_MOD_SHIFT};
}

} // namespace TerminalKeys
