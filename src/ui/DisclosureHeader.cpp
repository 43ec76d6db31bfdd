/*
 * Paints a chevron and a title on a checkable button, with the checked state alone choosing the
 * chevron's angle. The size hint and the painting each work out the same row from the look and the
 * current font, so a change to the layout must be made in both.
 */
#include "ui/DisclosureHeader.h"

#include "ui/FocusRing.h"
#include "ui/OverlayStyle.h"
#include "ui/Symbols.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
constexpr double quarterTurn = 90;
}

DisclosureHeader::DisclosureHeader(const QString& title, const Theme::DisclosureLook& look, QWidget* parent)
    : QAbstractButton(parent), m_look(look)
{
    setText(title);
    setAccessibleName(title);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // Reached with Tab, and ringed then; a click leaves the keyboard where it was.
    setFocusPolicy(Qt::TabFocus);
    setFont(OverlayStyle::metadata());
}

QSize DisclosureHeader::sizeHint() const
{
    const QFontMetricsF metrics(font());
    const double width = m_look.chevron + m_look.spacing + metrics.size(Qt::TextShowMnemonic, text()).width();
    // Rounded up so a fractional width doesn't cut the last letter: 64.2 becomes 65, and the spare
    // pixel makes 66.
    return {int(std::ceil(width)) + 1, std::max(int(std::ceil(metrics.height())), int(m_look.height))};
}

void DisclosureHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = m_look.chevron;
    const QRectF box(0, (height() - side) / 2, side, side);
    painter.save();
    // With the origin at the chevron's centre, the turn leaves it in place; the restore below
    // keeps the title from turning too.
    painter.translate(box.center());
    painter.rotate(isChecked() ? quarterTurn : 0);
    Symbols::draw(painter, QStringLiteral("chevron.right"), box.translated(-box.center()), m_look.chevronColor.color());
    painter.restore();
    painter.setFont(font());
    painter.setPen(m_look.text.color());
    // As a button draws its text: "&&" is one ampersand.
    painter.drawText(QRectF(side + m_look.spacing, 0, width(), height()),
                     Qt::AlignVCenter | Qt::AlignLeft | Qt::TextShowMnemonic, text());
    if (FocusRing::shown(*this)) {
        FocusRing::paintInside(painter, QRectF(rect()), height() / 4.0);
    }
}
