/*
 * Paints a rounded fill and, when asked, hairlines between the child widgets lying on it. The
 * lines are worked out afresh on each paint from the children's current positions and visibility,
 * so no list of rows is kept.
 */
#include "ui/CardBox.h"

#include "ui/WholeRows.h"

#include <QPainter>
#include <QPainterPath>

CardBox::CardBox(const Theme::CardLook& look, QWidget* parent) : QWidget(parent), m_look(look)
{
    WholeRows::closesAtCut(*this);
}

void CardBox::paint(QPainter& painter, const QRectF& box, const Theme::CardLook& look)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(box, look.radius, look.radius);
    painter.fillPath(shape, look.fill.color());
    painter.restore();
}

namespace {
// The dynamic property that marks a row; withoutDivider() sets it and paintEvent() reads it, so
// both must use this one key.
const char* const noDivider = "skelbruneNoDivider";
} // namespace

void CardBox::setDividers(std::optional<Dividers> dividers)
{
    m_dividers = dividers;
    update();
}

void CardBox::withoutDivider(QWidget& row) { row.setProperty(noDivider, true); }

void CardBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // A scroll view ending on whole rows may cut the box: it closes at the cut, and a hairline there
    // would stand on its closed edge.
    const QRect shown = WholeRows::shownPart(*this);
    paint(painter, QRectF(shown), m_look);
    if (!m_dividers) {
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    // Rows count in child order, not by position. Hidden and marked ones are skipped before this
    // flag changes: with A hidden and B and C shown, only C gets a line.
    bool first = true;
    for (QObject* child : children()) {
        auto* row = qobject_cast<QWidget*>(child);
        if (!row || row->isHidden() || row->property(noDivider).toBool()) {
            continue;
        }
        // A row starting exactly at the top of the shown part gets no line, nor does one starting
        // below the cut.
        if (!first && row->y() > shown.top() && row->y() <= shown.bottom()) {
            painter.fillRect(QRectF(m_dividers->left, row->y(), width() - m_dividers->left - m_dividers->right, 1),
                             m_dividers->colour.color());
        }
        first = false;
    }
}
