/*
 * Builds the overlay's fonts from the theme's system and monospaced faces. The named fonts are
 * function-local statics handed out by reference, so each is built on its first use and shared
 * from then on.
 */
#include "rail/OverlayStyle.h"

#include "rail/Theme.h"

namespace OverlayStyle {

namespace {

QFont face(const char* family, double pixelSize, std::optional<QFont::Weight> weight)
{
    QFont font;
    font.setFamilies({QString::fromLatin1(family)});
    // Pixel sizes are whole numbers in Qt, so a size of 12.5 is rounded to 13; without a weight
    // the font keeps QFont's default.
    font.setPixelSize(qRound(pixelSize));
    if (weight) {
        font.setWeight(*weight);
    }
    return font;
}

} // namespace

QFont system(double pixelSize, std::optional<QFont::Weight> weight)
{
    return face(Theme::faces.system, pixelSize, weight);
}

const QFont& title()
{
    static const QFont font = system(16, QFont::DemiBold);
    return font;
}

const QFont& label()
{
    static const QFont font = system(15, QFont::Medium);
    return font;
}

const QFont& body()
{
    static const QFont font = system(15);
    return font;
}

const QFont& metadata()
{
    static const QFont font = system(13);
    return font;
}

const QFont& caption()
{
    static const QFont font = system(12);
    return font;
}

const QFont& micro()
{
    static const QFont font = system(11);
    return font;
}

const QFont& output()
{
    static const QFont font = [] {
        QFont f = face(Theme::faces.monospaced, 13, std::nullopt);
        // The hint steers Qt towards another monospaced family when the named one is not
        // installed.
        f.setStyleHint(QFont::Monospace);
        f.setFixedPitch(true);
        return f;
    }();
    return font;
}

} // namespace OverlayStyle
