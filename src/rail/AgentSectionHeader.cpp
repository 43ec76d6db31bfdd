/*
 * Lays out and draws a group's heading as a folder symbol beside one line of text. The boxes are
 * worked out from the widget's bottom edge, so spare height gathers above the text, and
 * `paintEvent` draws into the same boxes that callers can ask for. `shownHeight` needs no
 * instance, which lets the panel work out its height without building headers.
 */
#include "rail/AgentSectionHeader.h"

#include "platform/OutsideText.h"
#include "ui/AccessibleElement.h"
#include "ui/OverlayStyle.h"
#include "ui/PanelTheme.h"
#include "ui/Symbols.h"
#include "ui/TextLabel.h"

#include <QPainter>

namespace {
}

AgentSectionHeader::AgentSectionHeader(const QString& title, QWidget* parent)
    : QWidget(parent), m_title(TextLabel::outsideLine(title))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(sizeHint().height());
    AccessibleElement::set(*this, QAccessible::Heading);
    TextLabel::setAccessibleName(*this, m_title);
}

// Hides `QWidget::font()`, so unqualified calls in this class measure and draw with this font, not
// the widget's own.
QFont AgentSectionHeader::font()
{
    return OverlayStyle::system(Theme::sectionHeader.fontSize, QFont::DemiBold);
}

QRectF AgentSectionHeader::iconBox() const
{
    const double side = Symbols::side(Theme::sectionHeader.fontSize);
    const double lineHeight = QFontMetricsF(font()).height();
    // The middle of the text line, shared with `textBox`: height 30, bottom room 6 and line height
    // 16 put it at 16, with the text from 8 to 24.
    const double middle = height() - Theme::sectionHeader.bottom - lineHeight / 2;
    return QRectF(Theme::sectionHeader.leading, middle - side / 2, side, side);
}

QRectF AgentSectionHeader::textBox() const
{
    const double lineHeight = QFontMetricsF(font()).height();
    const double left = iconBox().right() + Theme::sectionHeader.iconSpacing;
    return QRectF(left, height() - Theme::sectionHeader.bottom - lineHeight, std::max(0.0, width() - left), lineHeight);
}

int AgentSectionHeader::shownHeight()
{
    const double height = std::max(Theme::sectionHeader.minimumHeight, QFontMetricsF(font()).height() + Theme::sectionHeader.bottom);
    return QSizeF(0, height).toSize().height();
}

QSize AgentSectionHeader::sizeHint() const
{
    const QFontMetricsF metrics(font());
    const double width = Theme::sectionHeader.leading + Symbols::side(Theme::sectionHeader.fontSize)
        + Theme::sectionHeader.iconSpacing + metrics.horizontalAdvance(m_title);
    // `toSize` rounds to the nearest, so 100.4 becomes 100; the added 1 keeps the hint from
    // falling short of the title.
    return QSize(QSizeF(width, 0).toSize().width() + 1, shownHeight());
}

// With no minimum width a narrow panel can squeeze the header, and `paintEvent` then elides the
// title.
QSize AgentSectionHeader::minimumSizeHint() const { return QSize(0, sizeHint().height()); }

void AgentSectionHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = Theme::sectionHeader.color.color();
    Symbols::draw(painter, QStringLiteral("folder.fill"), iconBox(), color);
    painter.setFont(font());
    painter.setPen(color);
    const QRectF box = textBox();
    const QString shown = QFontMetricsF(font()).elidedText(m_title, Qt::ElideRight, box.width());
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}
