/*
 * Combines a provider's icon with the badge of its host and names both in a tooltip. layout
 * computes the two squares and paint fills them, so a view that needs the positions gets the ones
 * that are painted. side and overflow give the room the mark needs, and sizeHint adds them up for
 * the widget. The widget keeps its own copy of the agent, and its tooltip is built once in the
 * constructor.
 */
#include "ui/AgentProviderMark.h"

#include "model/AgentProvider.h"
#include "model/HerdrProvider.h"
#include "platform/OutsideText.h"
#include "ui/AgentHostBadge.h"
#include "ui/AgentProviderIcon.h"
#include "ui/Theme.h"
#include "ui/TextLabel.h"

#include <QPainter>
#include <QtMath>
#include <QTextDocument>

namespace {
}

QString AgentProviderMark::toolTipText(const HerdrAgent& agent)
{
    QString name;
    // The catalogue's name comes first, then the known provider's, and last the agent's own text,
    // which is made plain because it comes from outside.
    if (const std::optional<HerdrProvider> row = HerdrProvider::find(agent.provider)) {
        name = row->name;
    } else if (const std::optional<AgentProvider> known = agent.knownProvider()) {
        name = rawValue(*known);
    } else {
        name = TextLabel::outsideLine(agent.provider);
    }
    const std::optional<QString> host = AgentHostBadge::shownLabel(agent);
    return host ? name + QStringLiteral(" in ") + *host : name;
}

AgentProviderMark::Layout AgentProviderMark::layout(const HerdrAgent& agent, const QRectF& frame, double size)
{
    Layout result;
    result.icon = QRectF(frame.center() - QPointF(size / 2, size / 2), QSizeF(size, size));
    // Without content the badge stays a default, empty rectangle, which is what paint tests for.
    if (AgentHostBadge::hasContent(agent.host())) {
        const double side = size * Theme::providerMarks.badgeSide;
        // This is the badge's bottom-right corner. With an icon of 20 at the origin, a badge side
        // of 0.5 and offsets of 0.1, the corner is (22, 22) and the badge spans 12 to 22 both
        // ways.
        const QPointF corner = result.icon.bottomRight()
            + QPointF(size * Theme::providerMarks.badgeOffsetX, size * Theme::providerMarks.badgeOffsetY);
        result.badge = QRectF(corner - QPointF(side, side), QSizeF(side, side));
    }
    return result;
}

void AgentProviderMark::paint(QPainter& painter, const QRectF& frame, const HerdrAgent& agent, double size)
{
    const Layout boxes = layout(agent, frame, size);
    AgentProviderIcon::paint(painter, boxes.icon, agent.provider);
    if (!boxes.badge.isEmpty()) {
        AgentHostBadge::paint(painter, boxes.badge, agent.host());
    }
}

AgentProviderMark::AgentProviderMark(const HerdrAgent& agent, double size, QWidget* parent)
    : QWidget(parent), m_agent(agent), m_size(size)
{
    setAttribute(Qt::WA_TranslucentBackground);
    const QString tip = toolTipText(agent);
    // Tooltips guess at rich text; converting says plainly that this is text.
    setToolTip(Qt::convertFromPlainText(tip, Qt::WhiteSpaceNoWrap));
    // Assistive technology gets the plain text, not the converted markup that the tooltip holds.
    TextLabel::setAccessibleName(*this, tip);
}

double AgentProviderMark::side(double size)
{
    return size + Theme::providerMarks.markPadding;
}

QSizeF AgentProviderMark::overflow(double size)
{
    // This is the room between icon and square edge that is left after the ring. With a padding of
    // 6 and a ring of 1 it is 2, so an offset of 0.1 overflows by 2 at size 40 and by nothing at
    // size 20.
    const double inset = Theme::providerMarks.markPadding / 2 - Theme::providerMarks.badgeRing;
    return QSizeF(std::max(0.0, size * Theme::providerMarks.badgeOffsetX - inset),
                  std::max(0.0, size * Theme::providerMarks.badgeOffsetY - inset));
}

QSize AgentProviderMark::sizeHint() const
{
    const QSizeF extra = overflow(m_size);
    // Rounding up keeps a fraction of a point of the ring from being cut off at the right or
    // bottom.
    return QSize(qCeil(side(m_size) + extra.width()), qCeil(side(m_size) + extra.height()));
}

void AgentProviderMark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The square starts at the top-left and is not centred, because the badge overflows to the
    // right and down.
    paint(painter, QRectF(0, 0, side(m_size), side(m_size)), m_agent, m_size);
}
