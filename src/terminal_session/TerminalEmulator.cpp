/*
 * Wraps a libvterm terminal: output goes in through feed(), keys through press(), and the
 * library's C callbacks come out as Events. Each callback gets the emulator back as its `user`
 * pointer, so the object must keep its address while the library holds it. feed() first filters
 * the bytes through withoutRepeats(), whose scan state lasts between calls, then flushes the
 * damage. Damage names only the changed area; a receiver reads the cells with cell(), which shares
 * its conversion with the lines that scroll off.
 */
#include "terminal_session/TerminalEmulator.h"

#include <vterm.h>

#include <algorithm>

struct TerminalEmulator::Bridge {
    static TerminalEmulator& of(void* user) { return *static_cast<TerminalEmulator*>(user); }

    // The colour is taken by value because the library converts it in place, and the caller's cell
    // is const.
    static QRgb rgb(const VTermScreen* screen, VTermColor color)
    {
        vterm_screen_convert_color_to_rgb(screen, &color);
        return qRgb(color.rgb.red, color.rgb.green, color.rgb.blue);
    }

    static TerminalCell convert(const TerminalEmulator& self, const VTermScreenCell& cell);

    static int damage(VTermRect rect, void* user)
    {
        TerminalEmulator& self = of(user);
        // The library's end row and column are exclusive, so the differences are the sizes:
        // columns 3 to 8 give left 3 and width 5.
        const QRect cells(rect.start_col, rect.start_row, rect.end_col - rect.start_col, rect.end_row - rect.start_row);
        if (!cells.isEmpty() && self.m_events.damaged) {
            self.m_events.damaged(cells);
        }
        return 1;
    }

    static int moveCursor(VTermPos position, VTermPos, int visible, void* user)
    {
        TerminalEmulator& self = of(user);
        // Kept because a later change of visibility arrives without a position, and property() has
        // to report both.
        self.m_cursor = QPoint(position.col, position.row);
        self.m_cursorVisible = visible != 0;
        if (self.m_events.cursorMoved) {
            self.m_events.cursorMoved(self.m_cursor, self.m_cursorVisible);
        }
        return 1;
    }

    static int property(VTermProp property, VTermValue* value, void* user)
    {
        TerminalEmulator& self = of(user);
        if (property == VTERM_PROP_CURSORVISIBLE) {
            self.m_cursorVisible = value->boolean != 0;
            if (self.m_events.cursorMoved) {
                self.m_events.cursorMoved(self.m_cursor, self.m_cursorVisible);
            }
        }
        // The library stores a property only if this returns nonzero; 0 would refuse the change.
        return 1;  // title, icon, mouse modes and the rest are not shown here
    }

    static int pushLine(int columns, const VTermScreenCell* cells, void* user)
    {
        TerminalEmulator& self = of(user);
        if (!self.m_events.scrolledOff) {
            return 1;
        }
        // The next line overwrites this list, so a receiver that wants to keep the cells has to
        // take a copy.
        QList<TerminalCell>& line = self.m_line;  // reused: lines leave the top all the time
        line.resize(columns);
        for (int column = 0; column < columns; ++column) {
            line[column] = convert(self, cells[column]);
        }
        self.m_events.scrolledOff(line);
        return 1;
    }

    static void output(const char* bytes, size_t length, void* user)
    {
        TerminalEmulator& self = of(user);
        if (self.m_events.output) {
            // Copies the bytes, since the library's buffer is its own to reuse after the call.
            self.m_events.output(QByteArray(bytes, static_cast<qsizetype>(length)));
        }
    }

    // Filled by position, in the order of the library's struct. With no callback for taking lines
    // back, a screen that grows gets none from the scroll-back. The table is static because the
    // library keeps the pointer to it.
    static constexpr VTermScreenCallbacks callbacks{
        &damage,
        nullptr,  // moved rectangles come as damage
        &moveCursor,
        &property,
        nullptr,
        nullptr,
        &pushLine,
        nullptr,
    };
};

namespace {

VTermColor rgbColor(QRgb value)
{
    VTermColor color;
    vterm_color_rgb(&color, static_cast<uint8_t>(qRed(value)), static_cast<uint8_t>(qGreen(value)),
                    static_cast<uint8_t>(qBlue(value)));
    return color;
}

} // namespace

TerminalEmulator::TerminalEmulator(int rows, int columns, QRgb foreground, QRgb background, Events events)
    : m_events(std::move(events)), m_foreground(foreground), m_background(background), m_rows(rows), m_columns(columns)
{
    m_term = vterm_new(rows, columns);
    vterm_set_utf8(m_term, 1);
    vterm_output_set_callback(m_term, &Bridge::output, this);
    m_screen = vterm_obtain_screen(m_term);
    vterm_screen_set_callbacks(m_screen, &Bridge::callbacks, this);
    // Damage is merged, across scrolling too, and may be held back until a flush; that is why
    // feed() and resize() both end their library work with one.
    vterm_screen_set_damage_merge(m_screen, VTERM_DAMAGE_SCROLL);
    vterm_screen_enable_altscreen(m_screen, 1);
    VTermState* state = vterm_obtain_state(m_term);
    const VTermColor fg = rgbColor(foreground);
    const VTermColor bg = rgbColor(background);
    vterm_state_set_default_colors(state, &fg, &bg);
    for (int index = 0; index < int(palette.size()); ++index) {
        const VTermColor colour = rgbColor(palette[std::size_t(index)]);
        vterm_state_set_palette_color(state, index, &colour);
    }
    // Bold text in one of the eight basic colours then takes the bright variant.
    vterm_state_set_bold_highbright(state, 1);
    // The screen has to be reset before its first use. By now the callbacks are set, so events
    // already fire while the owner is still waiting for this constructor to return.
    vterm_screen_reset(m_screen, 1);
}

// Frees the screen and the state as well, which belong to the terminal.
TerminalEmulator::~TerminalEmulator() { vterm_free(m_term); }

void TerminalEmulator::feed(const QByteArray& bytes)
{
    const QByteArray safe = withoutRepeats(bytes);
    vterm_input_write(m_term, safe.constData(), static_cast<size_t>(safe.size()));
    vterm_screen_flush_damage(m_screen);
}

// A control sequence is ESC '[', parameter and intermediate bytes, then one final byte; C0 controls inside
// it still act, ESC starts over, CAN and SUB cancel it. Everything but a plain repeat passes unchanged.
QByteArray TerminalEmulator::withoutRepeats(const QByteArray& bytes)
{
    QByteArray out;
    // Bytes held back from the previous call may come out in this one, on top of the new ones.
    out.reserve(bytes.size() + m_sequence.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // State and held bytes outlast the call, so a sequence cut between two chunks is still
        // judged whole: `ESC [ 5` followed by `b` in the next chunk is dropped as if it had come
        // in one piece.
        switch (m_scan) {
        case Scan::ground:
            if (byte == 0x1b) {
                m_sequence = QByteArray(1, c);
                m_scan = Scan::escape;
            } else {
                out.append(c);
            }
            break;
        case Scan::escape:
            if (byte == '[') {
                m_sequence.append(c);
                m_scan = Scan::sequence;
            } else {
                // Not a control sequence after all: the held ESC goes out before this byte, so
                // `ESC c` passes unchanged. A second ESC is held in its place.
                out.append(m_sequence);
                m_sequence.clear();
                m_scan = Scan::ground;
                if (byte == 0x1b) {
                    m_sequence = QByteArray(1, c);
                    m_scan = Scan::escape;
                } else {
                    out.append(c);
                }
            }
            break;
        case Scan::sequence:
            if (byte >= 0x40 && byte <= 0x7e) {
                // Skips ESC and `[`. With only digits and separators left, a final `b` is a repeat
                // and vanishes with its sequence; `ESC [ ? 5 b` carries a marker and passes.
                const QByteArray body = m_sequence.mid(2);
                const bool plain = std::none_of(body.begin(), body.end(), [](char b) {
                    return (b >= 0x20 && b <= 0x2f) || b == '<' || b == '=' || b == '>' || b == '?';
                });
                if (!(byte == 'b' && plain)) {
                    out.append(m_sequence);
                    out.append(c);
                }
                m_sequence.clear();
                m_scan = Scan::ground;
            } else if (byte >= 0x20 && byte <= 0x3f) {
                m_sequence.append(c);
                // The held bytes are gone, so the rest has to be swallowed up to its final byte,
                // or it would show up as text.
                if (m_sequence.size() > sequenceLimit) {
                    m_sequence.clear();
                    m_scan = Scan::skip;
                }
            } else if (byte == 0x1b) {
                // The unfinished part is passed on, leaving it to the library to abandon it at the
                // new ESC.
                out.append(m_sequence);
                m_sequence = QByteArray(1, c);
                m_scan = Scan::escape;
            } else if (byte == 0x18 || byte == 0x1a || byte >= 0x80) {
                out.append(m_sequence);
                out.append(c);
                m_sequence.clear();
                m_scan = Scan::ground;
            } else {
                // It overtakes the held bytes: `ESC [ 3`, a line feed, then `1 m` comes out as the
                // line feed followed by `ESC [ 31 m`.
                out.append(c);  // a C0 control, or DEL, acts at once and the sequence goes on
            }
            break;
        case Scan::skip:
            // The final byte belongs to the dropped sequence and is dropped with it.
            if (byte >= 0x40 && byte <= 0x7e) {
                m_scan = Scan::ground;
            } else if (byte == 0x1b) {
                m_sequence = QByteArray(1, c);
                m_scan = Scan::escape;
            } else if (byte == 0x18 || byte == 0x1a || byte >= 0x80) {
                out.append(c);
                m_scan = Scan::ground;
            } else if (byte < 0x20 || byte == 0x7f) {
                out.append(c);
            }
            break;
        }
    }
    return out;
}

void TerminalEmulator::resize(int rows, int columns)
{
    m_rows = std::clamp(rows, 1, 1000);
    m_columns = std::clamp(columns, 1, 1000);
    vterm_set_size(m_term, m_rows, m_columns);
    vterm_screen_flush_damage(m_screen);
    if (m_events.damaged) {
        // The whole grid is reported, whatever the library found changed, because a receiver's
        // copy still has the old shape.
        m_events.damaged(QRect(0, 0, m_columns, m_rows));
    }
}

void TerminalEmulator::press(const TerminalKey& key)
{
    const auto modifiers = static_cast<VTermModifier>(key.modifiers);
    // A nonzero `key` names a special key; otherwise `character` is typed. The encoded bytes
    // arrive through the output event.
    if (key.key != 0) {
        vterm_keyboard_key(m_term, static_cast<VTermKey>(key.key), modifiers);
    } else {
        vterm_keyboard_unichar(m_term, key.character, modifiers);
    }
}

TerminalCell TerminalEmulator::cell(int row, int column) const
{
    VTermScreenCell cell{};
    // A position outside the grid gives a blank cell of width 1 in the default colours.
    if (!vterm_screen_get_cell(m_screen, VTermPos{row, column}, &cell)) {
        return TerminalCell{0, {}, m_foreground, m_background, 0, 1};
    }
    return Bridge::convert(*this, cell);
}

TerminalCell TerminalEmulator::Bridge::convert(const TerminalEmulator& self, const VTermScreenCell& cell)
{
    TerminalCell result;
    // The library marks the second column of a wide character this way. Width 0 tells the drawing
    // code to skip it, while the background is still filled.
    if (cell.chars[0] == static_cast<uint32_t>(-1)) {
        result.width = 0;  // the right half of a wide character
        result.foreground = self.m_foreground;
        result.background = VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) ? self.m_background : rgb(self.m_screen, cell.bg);
        return result;
    }
    result.character = cell.chars[0];
    // Combining marks follow the base character up to the first 0: `e` with an acute accent gives
    // character `e` and the accent in marks[0]. Marks beyond the limit are left out.
    for (int i = 1; i <= TerminalCell::markLimit && cell.chars[i] != 0; ++i) {
        result.marks[static_cast<std::size_t>(i - 1)] = cell.chars[i];
    }
    // Raised to 0 before the cast, as a negative width would wrap to a large unsigned one.
    result.width = static_cast<quint8>(std::max<int>(cell.width, 0));
    QRgb foreground = VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) ? self.m_foreground : rgb(self.m_screen, cell.fg);
    QRgb background = VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) ? self.m_background : rgb(self.m_screen, cell.bg);
    // Swapped after the defaults are resolved, so reversed default text gets the default colours
    // exchanged and the drawing code needs no reverse attribute.
    if (cell.attrs.reverse) {
        std::swap(foreground, background);
    }
    result.foreground = foreground;
    result.background = background;
    result.attributes = static_cast<quint8>((cell.attrs.bold ? TerminalCell::bold : 0)
                                            | (cell.attrs.italic ? TerminalCell::italic : 0)
                                            | (cell.attrs.underline ? TerminalCell::underline : 0)
                                            | (cell.attrs.strike ? TerminalCell::strike : 0));
    return result;
}
