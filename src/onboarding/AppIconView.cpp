/*
 * Draws one application's icon, looked up by bundle id, in a fixed square. reload() asks for the
 * application's path and then its icon, and paintEvent() picks one of three pictures: that icon, a
 * hand-drawn tile for tmux, or a terminal symbol on a rounded plate. showsPlaceholder() decides on
 * the last of these, and setMissing() can force it even when an icon was loaded.
 */
#include "onboarding/AppIconView.h"

#include "onboarding/OnboardingStyle.h"
#include "platform/ApplicationIcons.h"
#include "services/TerminalAccess.h"
#include "ui/Symbols.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

const platform::ApplicationIcons& desktopIcons()
{
    static const platform::DesktopApplicationIcons icons;
    return icons;
}

// tmux's tile: a dark terminal, split into a tall pane with a prompt and two short ones, over the green
// status bar tmux draws by default.
void paintTmux(QPainter& painter, const QRectF& tile)
{
    const auto& look = OnboardingStyle::replies;
    const double side = tile.width();
    QPainterPath shape;
    shape.addRoundedRect(tile, look.placeholderRadius, look.placeholderRadius);
    painter.save();
    // Without the clip the square-cornered status bar would stick out past the tile's rounded
    // lower corners.
    painter.setClipPath(shape);
    painter.fillPath(shape, look.tmuxTile.color());
    const double statusTop = tile.bottom() - side * look.tmuxStatusHeight;
    painter.fillRect(QRectF(tile.left(), statusTop, side, tile.bottom() - statusTop), look.tmuxStatus.color());
    // Never thinner than 1, so the lines stay visible on a small tile.
    const double line = std::max(1.0, side * look.tmuxLine);
    QPen divider(look.tmuxDivider.color(), line);
    painter.setPen(divider);
    const double split = tile.left() + side * look.tmuxSplit;
    painter.drawLine(QPointF(split, tile.top()), QPointF(split, statusTop));
    painter.drawLine(QPointF(split, (tile.top() + statusTop) / 2), QPointF(tile.right(), (tile.top() + statusTop) / 2));
    QPen prompt(look.tmuxPrompt.color(), line, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(prompt);
    const double inset = side * look.tmuxPromptInset;
    const double chevron = side * look.tmuxPromptSize;
    const QPointF start(tile.left() + inset, tile.top() + inset);
    // The prompt's chevron goes half its size right and down, then back to the left edge: at a
    // size of 6 the points are (0, 0), (3, 3) and (0, 6) from start.
    painter.drawPolyline(QList<QPointF>{start, start + QPointF(chevron / 2, chevron / 2), start + QPointF(0, chevron)});
    const QPointF underscore = start + QPointF(chevron * 0.85, chevron);
    painter.drawLine(underscore, underscore + QPointF(chevron * 0.8, 0));
    painter.restore();
    painter.setPen(QPen(look.tmuxEdge.color(), 1));
    painter.setBrush(Qt::NoBrush);
    // Drawn after restore() so the clip doesn't cut the edge. The half-point inset keeps the whole
    // 1-wide stroke inside the tile.
    painter.drawRoundedRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), look.placeholderRadius, look.placeholderRadius);
}

} // namespace

AppIconView::AppIconView(const QString& bundleID, double size, QWidget* parent)
    : AppIconView(bundleID, size, desktopIcons(), parent)
{
}

AppIconView::AppIconView(const QString& bundleID, double size, const platform::ApplicationIcons& icons, QWidget* parent)
    : QWidget(parent), m_bundleID(bundleID), m_icons(icons)
{
    setFixedSize(int(size), int(size));
    reload();
}

void AppIconView::reload()
{
    const std::optional<QString> path = m_icons.applicationPath(m_bundleID);
    QIcon icon = path ? m_icons.icon(*path) : QIcon();
    // With no icon before or after there is nothing to repaint. Otherwise the new result is taken
    // even when it is null, so an application that has gone loses its old icon and falls back to
    // the placeholder.
    if (icon.isNull() && m_icon.isNull()) {
        return;
    }
    m_icon = std::move(icon);
    update();
}

void AppIconView::setMissing(bool missing)
{
    if (missing != m_missing) {
        m_missing = missing;
        update();
    }
}

bool AppIconView::showsPlaceholder() const
{
    // A null icon means the placeholder for other applications, but tmux has its own tile, so for
    // tmux only m_missing brings the placeholder up.
    return m_missing || (m_icon.isNull() && m_bundleID != QLatin1String(TerminalAccess::tmux));
}

void AppIconView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!showsPlaceholder()) {
        // tmux has no desktop icon, installed or not: it has a tile of its own.
        if (m_icon.isNull()) {
            paintTmux(painter, QRectF(rect()));
        } else {
            m_icon.paint(&painter, rect());
        }
        return;
    }
    const auto& look = OnboardingStyle::replies;
    painter.setPen(Qt::NoPen);
    painter.setBrush(look.placeholder.color());
    painter.drawRoundedRect(QRectF(rect()), look.placeholderRadius, look.placeholderRadius);
    // A terminal that is not there, not an image that failed to load.
    const double side = width() * look.placeholderSymbol;
    Symbols::draw(painter, QStringLiteral("terminal"), QRectF(QPointF(rect().center()) - QPointF(side / 2, side / 2), QSizeF(side, side)),
                  look.placeholderInk.color());
}
