/*
 * Turns the theme's faces and sizes into QFont objects. The named fonts are function-local statics
 * handed out by const reference, so a caller who wants a variant copies one first, while the sized
 * factories return a new font on each call.
 */
#include "ui/OverlayStyle.h"

#include "ui/Theme.h"

namespace OverlayStyle {

namespace {

// QFont takes whole pixels, so 12.5 becomes 13. Without a weight the font keeps QFont's default.
QFont face(const char* family, double pixelSize, std::optional<QFont::Weight> weight)
{
    QFont font;
    font.setFamilies({QString::fromLatin1(family)});
    font.setPixelSize(qRound(pixelSize));
    if (weight) {
        font.setWeight(*weight);
    }
    return font;
}

QFont shared(const Theme::FontStyle& style) { return face(Theme::faces.system, style.pixelSize, style.weight); }

} // namespace

QFont system(double pixelSize, std::optional<QFont::Weight> weight)
{
    return face(Theme::faces.system, pixelSize, weight);
}

QFont monospaced(double pixelSize) { return face(Theme::faces.monospaced, pixelSize, std::nullopt); }

QFont serif(double pixelSize)
{
    QFont font(QString::fromLatin1(Theme::faces.serif));
    // The hint steers Qt towards another serif face when the named family is not installed.
    font.setStyleHint(QFont::Serif);
    font.setPixelSize(qRound(pixelSize));
    return font;
}

const QFont& title()
{
    static const QFont font = shared(Theme::typography.title);
    return font;
}

const QFont& label()
{
    static const QFont font = shared(Theme::typography.label);
    return font;
}

const QFont& body()
{
    static const QFont font = shared(Theme::typography.body);
    return font;
}

const QFont& metadata()
{
    static const QFont font = shared(Theme::typography.metadata);
    return font;
}

const QFont& caption()
{
    static const QFont font = shared(Theme::typography.caption);
    return font;
}

const QFont& micro()
{
    static const QFont font = shared(Theme::typography.micro);
    return font;
}

const QFont& output()
{
    // The lambda finishes the font before the static is initialised, so no caller sees it without
    // its hint and fixed pitch.
    static const QFont font = [] {
        QFont f = face(Theme::faces.monospaced, Theme::typography.output.pixelSize, Theme::typography.output.weight);
        f.setStyleHint(QFont::Monospace);
        f.setFixedPitch(true);
        return f;
    }();
    return font;
}

} // namespace OverlayStyle
