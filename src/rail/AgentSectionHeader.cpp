#include "rail/AgentSectionHeader.h"

#include "platform/OutsideText.h"
#include "ui/AccessibleElement.h"
#include "ui/OverlayStyle.h"
#include "ui/PanelTheme.h"
#include "ui/Symbols.h"
#include "ui/TextLabel.h"

#include <QPainter>

namespace {
const Theme::SectionHeader& look = Theme::sectionHeader;
}

AgentSectionHeader::AgentSectionHeader(const QString& title, QWidget* parent)
    : QWidget(parent), m_title(TextLabel::outsideLine(title))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(sizeHint().height());
    AccessibleElement::set(*this, QAccessible::Heading);
    setAccessibleName(m_title);
}

QFont AgentSectionHeader::font() { return OverlayStyle::system(look.fontSize, QFont::DemiBold); }

QRectF AgentSectionHeader::iconBox() const
{
    const double side = Symbols::side(look.fontSize);
    const double lineHeight = QFontMetricsF(font()).height();
    const double middle = height() - look.bottom - lineHeight / 2;
    return QRectF(look.leading, middle - side / 2, side, side);
}

QRectF AgentSectionHeader::textBox() const
{
    const double lineHeight = QFontMetricsF(font()).height();
    const double left = iconBox().right() + look.iconSpacing;
    return QRectF(left, height() - look.bottom - lineHeight, std::max(0.0, width() - left), lineHeight);
}

QSize AgentSectionHeader::sizeHint() const
{
    const QFontMetricsF metrics(font());
    const double width = look.leading + Symbols::side(look.fontSize) + look.iconSpacing + metrics.horizontalAdvance(m_title);
    const double height = std::max(look.minimumHeight, metrics.height() + look.bottom);
    return QSizeF(width, height).toSize() + QSize(1, 0);
}

QSize AgentSectionHeader::minimumSizeHint() const { return QSize(0, sizeHint().height()); }

void AgentSectionHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = look.color.color();
    Symbols::draw(painter, QStringLiteral("folder.fill"), iconBox(), color);
    painter.setFont(font());
    painter.setPen(color);
    const QRectF box = textBox();
    const QString shown = QFontMetricsF(font()).elidedText(m_title, Qt::ElideRight, box.width());
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}
