#pragma once

#include "model/TerminalCell.h"
#include "terminal_session/TerminalKeys.h"

#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QRect>

#include <array>
#include <functional>

struct VTerm;
struct VTermScreen;

// The adapter around libvterm: terminal output goes in; changed cells (as damage), lines leaving the
// top of the screen and the bytes the terminal sends back (typed keys, answers to queries) come out.
// Main thread only; the callbacks run inside the call that caused them.
class TerminalEmulator final {
public:
    struct Events {
        std::function<void(const QRect& cells)> damaged;                    // columns × rows, never empty
        std::function<void(const QList<TerminalCell>& line)> scrolledOff;   // a line left the top
        std::function<void(const QByteArray& bytes)> output;                // bytes for the other side
        std::function<void(QPoint cursor, bool visible)> cursorMoved;
    };

    TerminalEmulator(int rows, int columns, QRgb foreground, QRgb background, Events events);
    ~TerminalEmulator();
    TerminalEmulator(const TerminalEmulator&) = delete;
    TerminalEmulator& operator=(const TerminalEmulator&) = delete;

    // The sixteen colours programs name (black, red, green, yellow, blue, magenta, cyan, white, then their
    // bright forms), made for text on a near-black background: each reads there at 5.5:1 or better, and
    // black text reads on each as a fill. libvterm's own give pure blue text at under 2:1.
    static constexpr std::array<QRgb, 16> palette{
        0xff000000, 0xffe85656, 0xff48be60, 0xffd6b23e, 0xff5486f6, 0xffcc62d6, 0xff34b8c8, 0xffcccccc,
        0xff888888, 0xffff8080, 0xff80e28c, 0xfff4de78, 0xff8cb0ff, 0xffe896f6, 0xff78e2ee, 0xffffffff,
    };

    // A control sequence longer than this is no real one; it is dropped rather than held.
    static constexpr qsizetype sequenceLimit = 256;

    // Feeds terminal output; the damage it caused is reported before this returns. The repeat sequence
    // (CSI n b) is left out: libvterm loops for ever on one that follows no character.
    void feed(const QByteArray& bytes);
    // The bytes of `bytes` that may reach libvterm, given what earlier calls held back; a sequence that
    // grows past sequenceLimit is dropped.
    [[nodiscard]] QByteArray withoutRepeats(const QByteArray& bytes);
    // Changes the grid (1 to 1000 each way); the whole screen counts as damaged.
    void resize(int rows, int columns);
    // Sends a key press through the emulator's keyboard, which encodes it for the terminal's modes.
    void press(const TerminalKey& key);

    [[nodiscard]] int rows() const { return m_rows; }
    [[nodiscard]] int columns() const { return m_columns; }
    [[nodiscard]] TerminalCell cell(int row, int column) const;
    [[nodiscard]] QPoint cursor() const { return m_cursor; }
    [[nodiscard]] bool cursorVisible() const { return m_cursorVisible; }

private:
    struct Bridge;  // the libvterm callbacks
    friend struct Bridge;

    VTerm* m_term = nullptr;
    VTermScreen* m_screen = nullptr;
    Events m_events;
    QRgb m_foreground;
    QRgb m_background;
    int m_rows;
    int m_columns;
    QPoint m_cursor;
    bool m_cursorVisible = true;
    QList<TerminalCell> m_line;
    // Control sequence bytes held back until their final byte shows whether they may pass.
    QByteArray m_sequence;
    // ground: text; escape: after ESC; sequence: inside ESC [; skip: inside one too long to hold, which
    // is dropped whole up to its final byte.
    enum class Scan { ground, escape, sequence, skip } m_scan = Scan::ground;
};
