/*
 * Feeds raw byte strings to a TerminalEmulator and checks what comes back: cells on a
 * TerminalScreen, the rectangle of changed cells, lines pushed to the scrollback and bytes meant
 * for the program. The Terminal fixture joins emulator and screen through callbacks that run
 * inside feed(), so a test can check right after feeding, with no event loop. The filter that
 * takes out repeat sequences keeps state between calls, so its tests feed the same input whole and
 * one byte at a time. The key tests turn a Qt key into a TerminalKey, press it and compare the
 * output bytes.
 */
#include "terminal_session/TerminalEmulator.h"
#include "terminal_session/TerminalKeys.h"
#include "terminal_session/TerminalScreen.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Two clearly different opaque colours, so that a cell drawn in reverse shows up as an exact swap
// of the pair.
constexpr QRgb kWhite = 0xffffffff;
constexpr QRgb kGrey = 0xff0b0b0b;

// An emulator wired to a screen model, as the terminal widget wires them.
struct Terminal {
    // The callbacks hold this, so a Terminal has to stay where it was built; a copy's emulator
    // would go on writing to the first one.
    explicit Terminal(int rows = 4, int columns = 10, QRgb foreground = kWhite, QRgb background = kGrey)
        : emulator(rows, columns, foreground, background,
                   {[this](const QRect& cells) {
                        // Grows over the life of the Terminal: uniting with the empty starting
                        // rectangle gives the first damage as it is, and later ones widen it.
                        damage = damage.united(cells);
                        screen.update(emulator, cells);
                    },
                    [this](const QList<TerminalCell>& line) { screen.pushScrollback(line); },
                    [this](const QByteArray& bytes) { output += bytes; },
                    [this](QPoint cursor, bool visible) { screen.setCursor(cursor, visible); }})
    {
        // Fills the screen model before anything is fed. It calls the screen directly and not
        // through the damage callback, so damage stays empty until a test writes something.
        screen.update(emulator, QRect(0, 0, columns, rows));
    }
    [[nodiscard]] QString text(int row) const
    {
        // Reads the row as the screen shows it now, scrolled back or not. Trimming cuts the blank
        // cells after the text, so an empty row gives "", but it cuts leading blanks as well.
        QString text;
        for (const TerminalCell& cell : screen.line(row)) {
            text += cell.text();
        }
        return text.trimmed();
    }

    TerminalScreen screen;
    TerminalEmulator emulator;
    QRect damage;
    QByteArray output;
};

} // namespace

TEST(TerminalEmulator, ColoursAttributesAndCursorReachTheScreen)
{
    Terminal terminal;
    // Bold red, a reset, a plain blank, then reverse video. The second line is three box-drawing
    // characters of three UTF-8 bytes each, which have to take one cell apiece.
    terminal.emulator.feed("\x1b[1;31mred\x1b[0m \x1b[7minv\x1b[0m\r\n\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x90");
    EXPECT_EQ(terminal.text(0), "red inv");
    EXPECT_EQ(terminal.text(1), QString::fromUtf8("┌─┐"));
    const TerminalCell red = terminal.screen.line(0)[0];
    EXPECT_TRUE(red.attributes & TerminalCell::bold);
    // The exact shade is left open; it has to differ from the default and have more red than
    // green.
    EXPECT_NE(red.foreground, kWhite);
    EXPECT_EQ(qRed(red.foreground) > qGreen(red.foreground), true);
    // Column 4 is the "i" of "inv", after "red" and one blank. Reverse is already applied in the
    // cell: its colours are the default pair swapped.
    const TerminalCell inverse = terminal.screen.line(0)[4];
    EXPECT_EQ(inverse.foreground, kGrey);
    EXPECT_EQ(inverse.background, kWhite);
    // Points are column first and count from 0: three characters written on row 1 leave the cursor
    // in column 3.
    EXPECT_EQ(terminal.screen.cursor(), QPoint(3, 1));
    // One rectangle covers both rows, so its width is that of the longer text, 7 cells, although
    // row 1 has 3.
    EXPECT_EQ(terminal.damage, QRect(0, 0, 7, 2));  // only what was written
}

// The contrast ratio of two opaque colours, 1 to 21, as the accessibility guidelines measure it.
double contrast(QRgb a, QRgb b)
{
    // Undoes the sRGB curve of each channel, then weights the channels as the eye does. The
    // weights add up to 1, so white gives 1 and black 0.
    const auto luminance = [](QRgb rgb) {
        const auto linear = [](int channel) {
            const double c = channel / 255.0;
            return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(qRed(rgb)) + 0.7152 * linear(qGreen(rgb)) + 0.0722 * linear(qBlue(rgb));
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // Taking the larger over the smaller makes the order of a and b irrelevant. The 0.05 keeps the
    // divisor above zero: white and black give 1.05 / 0.05 = 21, two equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// On the live terminal's own colours every pair the sixteen colours make reads at 4.5:1 or better: a
// colour as text on the background, the same reversed (a program's selection bar), black text on the
// colour as a fill, and the default reverse. A reset keeps them.
TEST(TerminalEmulator, EveryDefaultColourPairReads)
{
    // SGR parameters that need no loop: the default pen, the default reversed, and bold blue.
    QList<QByteArray> pens{"", "7", "1;34"};
    // n is a character, so it can be appended as text: '4' adds 34, 34;7 and 30;44 here, and 94,
    // 94;7 and 30;104 for the bright colour.
    for (char n = '0'; n <= '7'; ++n) {
        // Plain black is left out as text on the background and as a fill under black text; it is
        // tested as the text on the other fills.
        if (n != '0') {
            pens += {QByteArray("3") + n, QByteArray("3") + n + ";7", QByteArray("30;4") + n};
        }
        pens += {QByteArray("9") + n, QByteArray("9") + n + ";7", QByteArray("30;10") + n};
    }
    // The literal is split because c is a hexadecimal digit: "\x1bc" would be read as one escape
    // and not as ESC followed by c.
    for (const QByteArray& before : {QByteArray(), QByteArray("\x1b" "c")}) {
        for (const QByteArray& pen : pens) {
            // A new terminal for each pen, so no attribute carries over from the pen before.
            Terminal terminal(4, 10, Theme::liveTerminal.foreground.color().rgb(), Theme::liveTerminal.background.color().rgb());
            terminal.emulator.feed(before + "\x1b[" + pen + "mX");
            const TerminalCell cell = terminal.screen.line(0)[0];
            EXPECT_GE(contrast(cell.foreground, cell.background), 4.5) << "SGR " << pen.toStdString() << (before.isEmpty() ? "" : " after a reset");
        }
    }
}

TEST(TerminalEmulator, LinesLeavingTheTopFormTheScrollbackAndResetClearsTheScreen)
{
    // Three lines on two rows push "one" off the top, which leaves "two" and "three" on the live
    // screen.
    Terminal terminal(2, 10);
    terminal.emulator.feed("one\r\ntwo\r\nthree");
    EXPECT_EQ(terminal.screen.scrollbackSize(), 1);
    // Asks for more than there is: the offset stops at 1, the single line of history.
    terminal.screen.scrollBy(5);
    EXPECT_EQ(terminal.screen.scrollOffset(), 1);
    EXPECT_EQ(terminal.text(0), "one");
    EXPECT_EQ(terminal.screen.cursor(), std::nullopt);  // scrolled out of view
    // Selection points are positions in the scrolled view, so rows 0 and 1 are "one" and "two".
    // The blanks up to column 9 do not end up in the text.
    terminal.screen.select(QPoint(0, 0), QPoint(9, 1));
    EXPECT_EQ(terminal.screen.selectedText(), "one\ntwo");
    // Back to the live rows, so that the checks after the reset read what the reset cleared and
    // not the history.
    terminal.screen.scrollBy(-1);
    terminal.emulator.feed("\x1b" "c");
    EXPECT_EQ(terminal.text(0), "");
    EXPECT_EQ(terminal.text(1), "");
}

TEST(TerminalEmulator, AnswersQueriesThroughItsOutput)
{
    Terminal terminal;
    // The answer counts row and column from 1, so the home position is 1;1 and not 0;0.
    terminal.emulator.feed("\x1b[6n");  // where is the cursor?
    EXPECT_EQ(terminal.output, QByteArray("\x1b[1;1R"));
}

// libvterm loops for ever on a repeat that follows no character, so no repeat reaches it; every other
// sequence passes unchanged, also when a chunk ends inside it.
TEST(TerminalEmulator, RepeatSequencesNeverReachTheEmulator)
{
    // A repeat is ESC [, digits or semicolons, then b. With ?, a blank or > before the b it is
    // another sequence and stays. A line feed inside a removed repeat is kept, since it acts by
    // itself. CAN (0x18) or a new ESC ends the sequence under way, so a b after CAN is plain text.
    // In the last row 0x9b is the second byte of a UTF-8 character and not the one-byte form of
    // ESC [.
    const struct {
        QByteArray in;
        QByteArray out;
    } cases[] = {
        {"\x1b[b", ""},
        {"x\x1b[3by", "xy"},
        {"\x1b[12;3b", ""},
        {"\x1b[?5b\x1b[ b\x1b[>b", "\x1b[?5b\x1b[ b\x1b[>b"},
        {"\x1b[4\nb", "\n"},
        {"\x1b[1;31mred\x1b[0m", "\x1b[1;31mred\x1b[0m"},
        {"\x1b[4\x1b[2J", "\x1b[4\x1b[2J"},
        {"\x1b[4\x18" "b", "\x1b[4\x18" "b"},
        {"\x1b" "cb\x1b\x1b[b", "\x1b" "cb\x1b"},
        {"\xc4\x9b" "b", "\xc4\x9b" "b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        // Each pass has its own emulator, because the filter remembers an unfinished sequence from
        // one call to the next.
        Terminal whole;
        EXPECT_EQ(whole.emulator.withoutRepeats(c.in), c.out);
        Terminal split;
        QByteArray pieces;
        // Single calls may return nothing while a sequence is still open; what counts is that the
        // pieces joined equal the output for the whole input.
        for (const char byte : c.in) {
            pieces += split.emulator.withoutRepeats(QByteArray(1, byte));
        }
        EXPECT_EQ(pieces, c.out);
    }
    // Through feed() the filter has to apply by itself: the repeat right after the erase would
    // follow no character, and the last one would make "abbbb" of "ab".
    Terminal terminal;
    terminal.emulator.feed("\x1b[2J\x1b[4bab\x1b[3b");
    EXPECT_EQ(terminal.text(0), "ab");
}

// A sequence that never ends (printf '\e['; yes 0) is not held without bound: past the limit it is dropped
// up to its final byte, while the controls inside it still act. Fed whole or byte by byte alike.
TEST(TerminalEmulator, AnEndlessSequenceIsDroppedNotHeld)
{
    const qsizetype limit = TerminalEmulator::sequenceLimit;
    // ESC [ and limit - 2 zeros are exactly limit bytes before the final m, so the limit counts
    // what comes before the final byte.
    const QByteArray atLimit = "\x1b[" + QByteArray(limit - 2, '0') + "m";
    // 2000 pairs of a parameter digit and a line feed. With "A" as final byte the digits are
    // dropped and the 2000 line feeds come out.
    QByteArray endless = "\x1b[";
    for (int i = 0; i < 2000; ++i) {
        endless += "0\n";
    }
    // Each long sequence is followed by an x, which shows where dropping ends: the final byte goes
    // with the sequence, the text after it stays. A new ESC or a CAN ends the dropping too and is
    // itself passed on.
    const struct {
        const char* name;
        QByteArray in;
        QByteArray out;
    } cases[] = {
        {"a sequence of the limit passes", atLimit + "x", atLimit + "x"},
        {"one byte more is dropped", "\x1b[" + QByteArray(limit - 1, '0') + "mx", "x"},
        {"a long repeat is dropped too", "\x1b[" + QByteArray(5000, '1') + "bx", "x"},
        {"line feeds inside still act", endless + "Ax", QByteArray(2000, '\n') + "x"},
        {"ESC starts afresh", "\x1b[" + QByteArray(5000, ';') + "\x1b[1mx", "\x1b[1mx"},
        {"CAN cancels it", "\x1b[" + QByteArray(5000, '9') + "\x18" "bx", "\x18" "bx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Terminal whole;
        EXPECT_EQ(whole.emulator.withoutRepeats(c.in), c.out);
        // Here the dropping has to last over thousands of calls, each bringing a single byte.
        Terminal split;
        QByteArray pieces;
        for (const char byte : c.in) {
            pieces += split.emulator.withoutRepeats(QByteArray(1, byte));
        }
        EXPECT_EQ(pieces, c.out);
    }
}

TEST(TerminalKeys, TranslatesKeysToTheBytesTheTerminalExpects)
{
    struct Row {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        QByteArray bytes;            // what the emulator sends; empty: the press is ignored
        const char* applicationMode;  // the terminal's mode set first, if any
    };
    // Some rows show that the key decides and not its text: Backspace arrives as 0x08 but sends
    // 0x7f. In Control+Left the 5 is 1 plus 4 for Control. Alt puts an ESC before the letter.
    const Row rows[] = {
        {"letter", Qt::Key_A, Qt::NoModifier, "a", "a", nullptr},
        {"capital", Qt::Key_A, Qt::ShiftModifier, "A", "A", nullptr},
        {"non-ASCII", Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8("é"), "\xc3\xa9", nullptr},
        {"Return", Qt::Key_Return, Qt::NoModifier, "\r", "\r", nullptr},
        {"Backspace", Qt::Key_Backspace, Qt::NoModifier, "\x08", "\x7f", nullptr},
        {"Tab", Qt::Key_Tab, Qt::NoModifier, "\t", "\t", nullptr},
        {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier, {}, "\x1b[Z", nullptr},
        {"Escape", Qt::Key_Escape, Qt::NoModifier, "\x1b", "\x1b", nullptr},
        {"Up", Qt::Key_Up, Qt::NoModifier, {}, "\x1b[A", nullptr},
        {"Up in application mode", Qt::Key_Up, Qt::NoModifier, {}, "\x1bOA", "\x1b[?1h"},
        {"Control+Left", Qt::Key_Left, Qt::ControlModifier, {}, "\x1b[1;5D", nullptr},
        {"Delete", Qt::Key_Delete, Qt::NoModifier, {}, "\x1b[3~", nullptr},
        {"Page Down", Qt::Key_PageDown, Qt::NoModifier, {}, "\x1b[6~", nullptr},
        {"F5", Qt::Key_F5, Qt::NoModifier, {}, "\x1b[15~", nullptr},
        {"Control+C", Qt::Key_C, Qt::ControlModifier, "\x03", "\x03", nullptr},
        {"Control+V reaches the agent", Qt::Key_V, Qt::ControlModifier, "\x16", "\x16", nullptr},
        {"Alt+b", Qt::Key_B, Qt::AltModifier, "b", "\x1b" "b", nullptr},
        {"lone Shift", Qt::Key_Shift, Qt::ShiftModifier, {}, {}, nullptr},
    };
    for (const Row& row : rows) {
        Terminal terminal;
        // Fed as a program would send it. Setting the mode produces no output, so output
        // afterwards has the key's bytes alone.
        if (row.applicationMode) {
            terminal.emulator.feed(row.applicationMode);
        }
        // A key that sends nothing, such as Shift alone, gives no value; output then stays empty
        // and matches the row's empty bytes.
        const std::optional<TerminalKey> key = TerminalKeys::translate(row.key, row.modifiers, row.text);
        if (key) {
            terminal.emulator.press(*key);
        }
        EXPECT_EQ(terminal.output, row.bytes) << row.name;
    }
}

// Shift separates the two uses: with Control+Shift the window acts, while plain Control+V,
// Control+C and Control+W give Command::none and are left for the program in the terminal.
TEST(TerminalKeys, PasteCopyAndCloseAreTheWindowsOwn)
{
    using TerminalKeys::Command;
    EXPECT_EQ(TerminalKeys::command(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier), Command::paste);
    EXPECT_EQ(TerminalKeys::command(Qt::Key_Insert, Qt::ShiftModifier), Command::paste);
    EXPECT_EQ(TerminalKeys::command(Qt::Key_V, Qt::ControlModifier), Command::none);
    EXPECT_EQ(TerminalKeys::command(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier), Command::copy);
    EXPECT_EQ(TerminalKeys::command(Qt::Key_C, Qt::ControlModifier), Command::none);
    // The way out of the window that the agent's Escape and Control+W never take.
    EXPECT_EQ(TerminalKeys::command(Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier), Command::close);
    EXPECT_EQ(TerminalKeys::command(Qt::Key_W, Qt::ControlModifier), Command::none);
    EXPECT_EQ(TerminalKeys::command(Qt::Key_Escape, Qt::NoModifier), Command::none);
}
