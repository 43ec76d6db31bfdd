/*
 * Draws the round badge of an agent's host and decides whether there is one to draw. The host's
 * kind picks the picture: Herdr's is drawn here from a disc and a symbol, and the others are icons
 * fetched through hostIcon. The widget paints through the same static paint that other views can
 * call with their own painter, so both look alike. hasContent and paint apply the same test, so a
 * host reported as having no content also leaves the painter untouched.
 */
#include "ui/AgentHostBadge.h"

#include "model/HerdrAgent.h"
#include "platform/OutsideText.h"
#include "ui/AgentIcons.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"
#include "ui/TextLabel.h"

#include <QPainter>

namespace {

// Herdr gives a null icon here as well, although it has a badge; callers must test for that kind
// before they read null as "nothing to show".
QIcon hostIcon(const AgentHost& host)
{
    switch (host.kind) {
    case AgentHost::Kind::codexApp:
        return AgentIcons::codexApp();
    case AgentHost::Kind::app:
        return AgentIcons::host(host.path);
    case AgentHost::Kind::herdr:
    case AgentHost::Kind::none:
        break;
    }
    return {};
}

} // namespace

std::optional<QString> AgentHostBadge::shownLabel(const HerdrAgent& agent)
{
    const std::optional<QString> label = agent.hostLabel();
    if (label && agent.host().kind == AgentHost::Kind::app) {
        return TextLabel::outsideLine(*label);
    }
    return label;
}

bool AgentHostBadge::hasContent(const AgentHost& host)
{
    return host.kind == AgentHost::Kind::herdr || !hostIcon(host).isNull();
}

void AgentHostBadge::paint(QPainter& painter, const QRectF& frame, const AgentHost& host)
{
    const bool herdr = host.kind == AgentHost::Kind::herdr;
    const QIcon icon = herdr ? QIcon() : hostIcon(host);
    // A host without an image gets no badge: its ring alone would be a black disc over the icon.
    if (!herdr && icon.isNull()) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::palette.black.color());
    const double ring = Theme::providerMarks.badgeRing;
    painter.drawEllipse(frame.adjusted(-ring, -ring, ring, ring));
    if (herdr) {
        painter.setBrush(Theme::providerMarks.herdrBadge.color());
        painter.drawEllipse(frame);
        // The inset is a share of the disc's width, so the symbol keeps its proportions at every
        // badge size.
        const double inset = frame.width() * Theme::providerMarks.badgeInset;
        Symbols::draw(painter, QStringLiteral("rectangle.split.2x1.fill"), frame.adjusted(inset, inset, -inset, -inset),
                      Theme::palette.white.color());
    } else {
        // QIcon paints into whole coordinates; the aligned rectangle grows outward, so a span from
        // 10.4 to 20.4 becomes 10 to 21.
        icon.paint(&painter, frame.toAlignedRect());
    }
    painter.restore();
}

AgentHostBadge::AgentHostBadge(const AgentHost& host, double size, QWidget* parent)
    : QWidget(parent), m_host(host), m_size(size)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

QSize AgentHostBadge::sizeHint() const
{
    // The ring lies outside the disc on both sides, hence twice its width: a 14-point badge with a
    // 1-point ring asks for 16.
    const double side = m_size + 2 * Theme::providerMarks.badgeRing;
    return QSizeF(side, side).toSize();
}

void AgentHostBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF square(QPointF((width() - m_size) / 2, (height() - m_size) / 2), QSizeF(m_size, m_size));
    paint(painter, square, m_host);
}
