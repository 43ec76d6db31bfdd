/*
 * Turns a symbol's name into ink, either a character of the icon font or shapes made with
 * QPainter. draw() looks the name up in the table, fits a centred square into the box, mirrors the
 * painter where needed, then hands over to drawGlyph() or a shape function. The shape functions
 * work in a 24-unit square and take their colour from the pen, so draw() sets pen and transform
 * first. The table and the font family are built on first use and kept.
 */
#include "ui/Symbols.h"

#include "ui/Theme.h"

#include <QFont>
#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Symbols {

namespace {

Symbol glyph(const char* name, char32_t code, bool mirrored = false)
{
    return Symbol{QString::fromLatin1(name), code, Drawing::glyph, mirrored};
}

// The code point stays 0, since draw() reads it for Drawing::glyph alone.
Symbol drawn(const char* name, Drawing drawing) { return Symbol{QString::fromLatin1(name), 0, drawing, false}; }

// Drawn symbols live in a 24-unit square, as the icon font's glyphs do.
constexpr double kGrid = 24;

// The crescent is a disc with a second disc, up and to the right, subtracted from it; the z's
// stand in the space this frees.
void drawMoonZzz(QPainter& painter)
{
    QPainterPath moon;
    moon.addEllipse(QPointF(10, 14), 8, 8);
    QPainterPath bite;
    bite.addEllipse(QPointF(15, 9.5), 6.5, 6.5);
    painter.fillPath(moon.subtracted(bite), painter.pen().color());
    QPen pen = painter.pen();
    pen.setWidthF(1.6);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Four points make a z in one stroke: corner (15.5, 2.5) with size 5 runs to (20.5, 2.5), down
    // to (15.5, 7.5) and across to (20.5, 7.5).
    const auto zed = [&](QPointF corner, double size) {
        const QPointF pts[] = {corner, corner + QPointF(size, 0), corner + QPointF(0, size),
                               corner + QPointF(size, size)};
        painter.drawPolyline(pts, 4);
    };
    zed(QPointF(15.5, 2.5), 5);
    zed(QPointF(19, 10), 3.2);
}

void drawArrowCircle(QPainter& painter)
{
    // Counterclockwise; the caller mirrors it for clockwise.
    QPen pen = painter.pen();
    pen.setWidthF(2);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(12, 12), 10, 10);
    const QRectF arc(7, 7, 10, 10);
    // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock.
    // Starting at 100 and sweeping 290 clockwise ends at 170, which leaves a gap of 70 degrees at
    // the upper left for the head to point into.
    painter.drawArc(arc, 100 * 16, -290 * 16);
    // Arrow head at the arc's start (top, slightly left), pointing left along the circle.
    const double a = 100 * std::numbers::pi / 180;
    // The sine is subtracted because the painter's y grows downwards; the point comes to about
    // (11.1, 7.1).
    const QPointF tip(12 + 5 * std::cos(a), 12 - 5 * std::sin(a));
    QPainterPath head;
    head.moveTo(tip + QPointF(-2.6, 0));
    head.lineTo(tip + QPointF(1.4, -2.8));
    head.lineTo(tip + QPointF(1.4, 2.8));
    head.closeSubpath();
    painter.fillPath(head, pen.color());
}

void drawSplitRectangle(QPainter& painter)
{
    const QColor color = painter.pen().color();
    QPainterPath left;
    left.addRoundedRect(QRectF(2, 4, 20, 16), 3, 3);
    QPainterPath gap;
    // Reaches one unit past the rectangle above and below, so the cut goes right through and
    // leaves two halves, each 9 units wide.
    gap.addRect(QRectF(11, 3, 2, 18));
    painter.fillPath(left.subtracted(gap), color);
}

void drawCursorArrow(QPainter& painter)
{
    const QPointF pts[] = {{6, 2}, {6, 19}, {10, 15}, {13, 22}, {16, 20.8}, {13, 14}, {18.5, 14}};
    QPainterPath arrow;
    arrow.moveTo(pts[0]);
    for (const QPointF& p : pts) {
        // The first pass aims at the point where the path already stands and adds no visible edge.
        arrow.lineTo(p);
    }
    arrow.closeSubpath();
    painter.fillPath(arrow, painter.pen().color());
}

void drawGlyph(QPainter& painter, const Symbol& symbol, const QRectF& square)
{
    QFont font;
    font.setFamilies({iconFamily()});
    // The font's pixel size follows the square's side, so the glyph scales with it; QFont accepts
    // no pixel size below 1.
    font.setPixelSize(std::max(1, qRound(square.height())));
    painter.setFont(font);
    painter.drawText(square, Qt::AlignCenter, QString::fromUcs4(&symbol.glyph, 1));
}

} // namespace

const QList<Symbol>& table()
{
    // Built once, at the first call, so the returned reference stays valid while the program runs.
    static const QList<Symbol> symbols{
        // Lights and states.
        glyph("checkmark.circle.fill", 0xe86c),
        glyph("exclamationmark.circle.fill", 0xe000),
        glyph("exclamationmark.circle", 0xe001),
        drawn("moon.zzz.fill", Drawing::moonZzz),
        glyph("xmark.circle.fill", 0xe5c9),
        glyph("questionmark.circle", 0xe8fd),
        glyph("questionmark.bubble.fill", 0xe94c),
        glyph("info.circle", 0xe88f),
        glyph("hand.raised.fill", 0xe925),
        // Controls.
        glyph("plus", 0xe145),
        glyph("minus", 0xe15b),
        glyph("xmark", 0xe5cd),
        glyph("ellipsis", 0xe5d3),
        glyph("ellipsis.circle", 0xef64),
        glyph("chevron.left", 0xe5cb),
        glyph("chevron.right", 0xe5cc),
        glyph("chevron.down", 0xe5cf),
        glyph("gearshape", 0xe8b8),
        glyph("plus.circle", 0xe148),
        glyph("pause.circle", 0xe036),
        glyph("play.circle", 0xe039),
        glyph("power.circle", 0xe8ac),
        glyph("stop.fill", 0xe047),
        drawn("arrow.counterclockwise.circle", Drawing::arrowCircleLeft),
        drawn("arrow.clockwise.circle", Drawing::arrowCircleRight),
        glyph("arrow.up", 0xe5d8),
        glyph("arrow.down", 0xe5db),
        glyph("arrow.left", 0xe5c4),
        glyph("arrow.right", 0xe5c8),
        glyph("arrow.up.right", 0xf1e1),
        glyph("arrow.right.to.line", 0xe31c),
        glyph("arrow.up.left.and.arrow.down.right", 0xf1ce),
        glyph("arrow.triangle.branch", 0xe0b6),
        glyph("space", 0xe256),
        glyph("return", 0xe31b),
        glyph("escape", 0xf1e2),
        glyph("largecircle.fill.circle", 0xe837),
        glyph("circle", 0xe836),
        glyph("checkmark.square.fill", 0xe834),
        glyph("square", 0xe835),
        // Places and things.
        drawn("rectangle.split.2x1.fill", Drawing::splitRectangle),
        glyph("square.stack.3d.up", 0xe53b),
        glyph("folder", 0xe2c8),
        glyph("folder.fill", 0xe2c7),
        glyph("paperclip", 0xe226),
        glyph("doc", 0xe873),
        glyph("terminal", 0xeb8e),
        glyph("macwindow", 0xe069),
        glyph("cpu", 0xe322),
        glyph("sparkle", 0xe65f),
        glyph("gauge.with.dots.needle.33percent", 0xe9e4, true),
        glyph("gauge.with.dots.needle.67percent", 0xe9e4),
        glyph("note.text", 0xf1fc),
        glyph("dot.radiowaves.left.and.right", 0xe51e),
        glyph("laptopcomputer", 0xe31e),
        glyph("server.rack", 0xe875),
        glyph("iphone", 0xe32c),
        glyph("bell.badge", 0xe7f7),
        glyph("person.2.wave.2", 0xe7ef),
        glyph("person.crop.circle", 0xe853),
        glyph("paintpalette", 0xe40a),
        glyph("bubble.left.and.bubble.right", 0xe0bf),
        drawn("cursorarrow", Drawing::cursorArrow),
    };
    return symbols;
}

std::optional<Symbol> find(const QString& name)
{
    const QList<Symbol>& symbols = table();
    // Compares names exactly, case included, and stops at the first match, so a second entry of
    // the same name would never be found.
    const auto it = std::find_if(symbols.begin(), symbols.end(), [&](const Symbol& s) { return s.name == name; });
    if (it == symbols.end()) {
        return std::nullopt;
    }
    return *it;
}

QString iconFamily()
{
    // The static runs the load once. Its result is kept even when it is the fallback name, so a
    // failed load is not tried again.
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(Theme::faces.iconFile));
        const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        // Installed through fontconfig as well, so the name still finds it if the file moved.
        return families.isEmpty() ? QString::fromLatin1(Theme::faces.icons) : families.first();
    }();
    return family;
}

// Text of 15 pixels gives a square of 18.
double side(double fontSize) { return fontSize * Theme::faces.symbolBox; }

void draw(QPainter& painter, const QString& name, const QRectF& box, const QColor& color)
{
    const std::optional<Symbol> symbol = find(name);
    if (!symbol) {
        return;
    }
    // A box of 30 by 20 at the origin gives a square of side 20 starting at (5, 0).
    const double length = std::min(box.width(), box.height());
    const QRectF square(box.center().x() - length / 2, box.center().y() - length / 2, length, length);
    // Pen, font, hints and transform all change below; the matching restore() gives the caller's
    // painter back as it was.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(color);
    const bool mirrored = symbol->mirrored || symbol->drawing == Drawing::arrowCircleRight;
    if (mirrored) {
        // Flips about the square's own centre, so the mirrored symbol lands in the same square.
        // Scaling alone would flip about the painter's origin and throw it out of the box.
        painter.translate(square.center());
        painter.scale(-1, 1);
        painter.translate(-square.center());
    }
    if (symbol->drawing == Drawing::glyph) {
        drawGlyph(painter, *symbol, square);
    } else {
        // Maps the 24-unit grid onto the square. Line widths scale too: with a side of 18 the
        // factor is 0.75, and a pen of 2 draws 1.5 wide.
        painter.translate(square.topLeft());
        painter.scale(length / kGrid, length / kGrid);
        switch (symbol->drawing) {
        case Drawing::moonZzz:
            drawMoonZzz(painter);
            break;
        case Drawing::arrowCircleLeft:
        case Drawing::arrowCircleRight:
            drawArrowCircle(painter);
            break;
        case Drawing::splitRectangle:
            drawSplitRectangle(painter);
            break;
        case Drawing::cursorArrow:
            drawCursorArrow(painter);
            break;
        case Drawing::glyph:
            break;
        }
    }
    painter.restore();
}

} // namespace Symbols
