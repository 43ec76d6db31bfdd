/*
 * A checkable button that paints itself as a chevron followed by its title, with the checked state
 * choosing the chevron's direction. Measuring and painting use the same symbol side and spacing,
 * so a change to one must be made in the other.
 */
#include "pages/DisclosureHeader.h"

#include "pages/PagesTheme.h"
#include "ui/OverlayStyle.h"
#include "ui/Symbols.h"

#include <QPainter>

#include <cmath>

namespace {
constexpr double quarterTurn = 90;
}

DisclosureHeader::DisclosureHeader(const QString& title, QWidget* parent) : QAbstractButton(parent)
{
    setText(title);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFont(OverlayStyle::metadata());
}

QSize DisclosureHeader::sizeHint() const
{
    const QFontMetricsF metrics(font());
    const double width = Symbols::side(font().pixelSize()) + PagesTheme::machines.dotSpacing + metrics.horizontalAdvance(text());
    // Rounds up and adds a spare pixel against clipped text: a width of 80.2 gives 82.
    return {int(std::ceil(width)) + 1, int(std::ceil(metrics.height()))};
}

void DisclosureHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = Symbols::side(font().pixelSize());
    const QRectF box(0, (height() - side) / 2, side, side);
    painter.save();
    // Rotation turns about the origin, so the origin moves to the box's centre first. A positive
    // quarter turn is clockwise, making the right chevron point down.
    painter.translate(box.center());
    painter.rotate(isChecked() ? quarterTurn : 0);
    Symbols::draw(painter, QStringLiteral("chevron.right"), box.translated(-box.center()), PagesTheme::page.secondary.color());
    painter.restore();
    painter.setFont(font());
    painter.setPen(PagesTheme::page.text.color());
    painter.drawText(QRectF(side + PagesTheme::machines.dotSpacing, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft,
                     text());
}
