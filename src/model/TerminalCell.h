#pragma once

#include <QColor>
#include <QString>

#include <array>
#include <type_traits>

// One character cell of the terminal as drawn: its character (0 for a blank) with any combining marks,
// resolved colours (inverse already applied) and attributes. Plain cells hold no heap memory, since the
// scroll-back keeps many of them.
struct TerminalCell {
    enum Attribute : quint8 { bold = 1, italic = 2, underline = 4, strike = 8 };

    static constexpr int markLimit = 2;

    char32_t character = 0;
    std::array<char32_t, markLimit> marks{};  // combining marks after `character`, 0 when unused
    QRgb foreground = 0;
    QRgb background = 0;
    quint8 attributes = 0;
    quint8 width = 1;  // 2 for the first half of a wide character, 0 for its second half

    // The cell's text; a blank gives a space.
    [[nodiscard]] QString text() const
    {
        if (character == 0) {
            return QStringLiteral(" ");
        }
        QString text = QString::fromUcs4(&character, 1);
        for (const char32_t mark : marks) {
            if (mark != 0) {
                text += QString::fromUcs4(&mark, 1);
            }
        }
        return text;
    }
    // A single ASCII character or a blank, which the monospaced face draws in its own advance.
    [[nodiscard]] bool isAscii() const { return character < 0x80 && marks[0] == 0; }

    // Whether two cells can be drawn in one run of text.
    [[nodiscard]] bool sameStyle(const TerminalCell& other) const
    {
        return foreground == other.foreground && background == other.background && attributes == other.attributes;
    }
    bool operator==(const TerminalCell&) const = default;
};
static_assert(std::is_trivially_copyable_v<TerminalCell>);
