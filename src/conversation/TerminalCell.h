#pragma once

#include <QColor>
#include <QString>

// One character cell of the terminal as drawn: its text (empty for a blank), resolved colours
// (inverse already applied) and attributes.
struct TerminalCell {
    enum Attribute : quint8 { bold = 1, italic = 2, underline = 4, strike = 8 };

    QString text;
    QRgb foreground = 0;
    QRgb background = 0;
    quint8 attributes = 0;
    quint8 width = 1;  // 2 for the first half of a wide character, 0 for its second half

    // Whether two cells can be drawn in one run of text.
    [[nodiscard]] bool sameStyle(const TerminalCell& other) const
    {
        return foreground == other.foreground && background == other.background && attributes == other.attributes;
    }
    bool operator==(const TerminalCell&) const = default;
};
