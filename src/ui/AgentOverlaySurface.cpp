/*
 * Lays one content widget out on a rounded glass pane and paints that pane inside a clear margin.
 * The layout's margins and pane() both come from margin(), which keeps the content and the painted
 * glass aligned. Painting takes a short way when the uncovered area lies well inside the pane.
 * panesUnder works out the rounded shapes beneath another widget, so that a dimming layer can fill
 * just those.
 */
#include "ui/AgentOverlaySurface.h"

#include "ui/GlassSurface.h"
#include "ui/PanelTheme.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

AgentOverlaySurface::AgentOverlaySurface(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    const int inset = int(margin());
    layout->setContentsMargins(inset, inset, inset, inset);
    layout->setSpacing(0);
}

double AgentOverlaySurface::margin() { return Theme::glass.overlayMargin; }

void AgentOverlaySurface::sizePage(QWidget& page, double paneWidth, double paneHeight)
{
    // The page includes the clear margin on both sides: a 360-point pane with a margin of 8 makes
    // it 376 wide.
    const int width = int(paneWidth + 2 * margin());
    page.setFixedWidth(width);
    // Resetting both limits lifts a height fixed earlier, so that a layout can make the page
    // shorter than its pane height.
    page.setMinimumHeight(0);
    page.setMaximumHeight(QWIDGETSIZE_MAX);
    if (!page.parentWidget() || !page.parentWidget()->layout()) {
        page.resize(width, int(paneHeight + 2 * margin()));
    }
}

void AgentOverlaySurface::setContent(QWidget* content)
{
    if (content == m_content) {
        return;
    }
    // Deleting a widget also takes it out of the layout. The new content must not be a descendant
    // of the old one, or it would be destroyed with it.
    delete m_content;
    m_content = content;
    if (content) {
        layout()->addWidget(content);
    }
}

QRectF AgentOverlaySurface::pane() const
{
    return QRectF(rect()).adjusted(margin(), margin(), -margin(), -margin());
}

GlassSurface::Over AgentOverlaySurface::standsOver() const { return GlassSurface::over(*this); }

QPainterPath AgentOverlaySurface::panesUnder(const QWidget& over)
{
    QPainterPath panes;
    // Winding fill unites overlapping panes; the default odd-even rule would leave a hole where
    // two overlap.
    panes.setFillRule(Qt::WindingFill);
    const QWidget* window = over.window();
    const QPoint origin = over.mapTo(window, QPoint(0, 0));
    const auto add = [&](const AgentOverlaySurface& surface) {
        // Both points are in window coordinates, so their difference is in those of `over`: a
        // surface at (20, 10) under a widget at (5, 5) lands at (15, 5).
        const QPointF offset = surface.mapTo(window, QPoint(0, 0)) - origin;
        panes.addRoundedRect(surface.pane().translated(offset), Theme::glass.overlayRadius, Theme::glass.overlayRadius);
    };
    if (const QWidget* parent = over.parentWidget()) {
        // The search covers all descendants of the parent, hence the checks that drop surfaces in
        // other windows, hidden ones and those inside `over` itself.
        for (const AgentOverlaySurface* surface : parent->findChildren<AgentOverlaySurface*>()) {
            if (surface->window() == window && surface->isVisible() && !over.isAncestorOf(surface)) {
                add(*surface);
            }
        }
    }
    // Runs when no surface was found beside the widget, and ends at the nearest enclosing one
    // because `panes` is then no longer empty.
    for (const QWidget* up = over.parentWidget(); panes.isEmpty() && up && up != window; up = up->parentWidget()) {
        if (const auto* surface = qobject_cast<const AgentOverlaySurface*>(up)) {
            add(*surface);
        }
    }
    return panes;
}

void AgentOverlaySurface::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const GlassSurface::Over over = standsOver();
    // Content scrolling or animating inside the pane uncovers only plain material: the shadow and the
    // rounded edge cost milliseconds to draw and would come out the same.
    const double edge = Theme::glass.overlayRadius + Theme::glass.hairlineWidth;
    if (pane().adjusted(edge, edge, -edge, -edge).contains(QRectF(event->rect()))) {
        painter.fillRect(event->rect(), GlassSurface::material(over));
        return;
    }
    GlassSurface::paint(painter, pane(), Theme::glass.overlayRadius, over);
}
