/*
 * Draws an agent's provider icon with its host's badge at the icon's lower right corner, and names
 * both in the tooltip. Everything is scaled from one number, the icon's side: `layout` turns it
 * into boxes and `paint` fills them, icon first so that the badge lies on top. The widget form
 * centres the same drawing in its own rectangle.
 */
#include "rail/AgentProviderMark.h"

#include "actions/HerdrProvider.h"
#include "app/AgentProvider.h"
#include "platform/OutsideText.h"
#include "rail/AgentHostBadge.h"
#include "rail/AgentProviderIcon.h"
#include "rail/Theme.h"

#include <QPainter>
#include <QTextDocument>

namespace {
const Theme::ProviderMarks& look = Theme::providerMarks;
}

QString AgentProviderMark::toolTipText(const HerdrAgent& agent)
{
    // The first source that has a name wins: the `HerdrProvider` row, then the known provider's
    // raw value, then the agent's own provider string put through `OutsideText`.
    QString name;
    if (const std::optional<HerdrProvider> row = HerdrProvider::find(agent.provider)) {
        name = row->name;
    } else if (const std::optional<AgentProvider> known = agent.knownProvider()) {
        name = rawValue(*known);
    } else {
        name = OutsideText::line(agent.provider);
    }
    const std::optional<QString> host = AgentHostBadge::shownLabel(agent);
    return host ? name + QStringLiteral(" in ") + *host : name;
}

AgentProviderMark::Layout AgentProviderMark::layout(const HerdrAgent& agent, const QRectF& frame, double size)
{
    Layout result;
    // Centred whatever the frame's size: size 20 in a 24 by 24 frame runs from 2 to 22.
    result.icon = QRectF(frame.center() - QPointF(size / 2, size / 2), QSizeF(size, size));
    // Without a host the badge stays a null rectangle, which `paint` takes as empty and skips.
    if (agent.host().kind != AgentHost::Kind::none) {
        const double side = size * look.badgeSide;
        const QPointF corner = result.icon.bottomRight() + QPointF(size * look.badgeOffsetX, size * look.badgeOffsetY);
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
    setAccessibleName(tip);
}

QSize AgentProviderMark::sizeHint() const
{
    const double side = m_size + look.markPadding;
    return QSizeF(side, side).toSize();
}

void AgentProviderMark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_agent, m_size);
}
