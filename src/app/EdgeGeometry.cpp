/*
 * Works out where the edge windows stand and how big they are, from counts, flags and screen
 * rectangles alone, with no state between calls. Content first gives a height, the height gives a
 * frame, and the rail's frame in turn places the panel, whose frame places the conversation
 * window. Sizes are cut to the visible frame before positions are clamped, so that a window that
 * fits keeps its margin on both sides. With y pointing up, keeping a top edge means working out y
 * again whenever the height changes.
 */
#include "app/EdgeGeometry.h"

#include <algorithm>

namespace EdgeGeometry {

namespace {

constexpr int maxRailAgents = 6;
constexpr double railRowHeight = 22;
constexpr double railBase = 16 + 8 + 6 + 36;
constexpr double railOverflowRow = 18;
constexpr double railUpdatePill = 42;
constexpr double railBelowCollapsed = 112;
constexpr double railInset = 58;

constexpr int notchMaxLights = 7;
constexpr double notchLightHeight = 17;
constexpr double notchLightPadding = 18;
constexpr double notchUpdateRow = 17;

constexpr double screenMargin = 8;
constexpr double panelGap = 4;
constexpr double panelAboveRailMiddle = 90;
constexpr double selectorInset = 16;
constexpr int fullListRows = 9;
constexpr double fullListHeight = 580;
constexpr double listRowHeight = 54;
constexpr double listChrome = 132 + 16;

double top(const QRectF& r) { return r.y() + r.height(); }
double middleY(const QRectF& r) { return r.y() + r.height() / 2; }
double right(const QRectF& r) { return r.x() + r.width(); }

} // namespace

double railCollapsedHeight(const EdgeContent& content)
{
    // At least one row is counted, so an empty rail is 22 + 66 = 88 high; three agents give 132,
    // and seven or more stop at six rows, 198.
    const int rows = std::max(1, std::min(content.railAgents, maxRailAgents));
    double height = rows * railRowHeight + railBase;
    // Lights beyond the rows shown need the overflow row: 8 lights with 6 rows give 198 + 18 =
    // 216.
    if (content.notchLights > std::min(content.railAgents, maxRailAgents)) {
        height += railOverflowRow;
    }
    if (content.updatePending) {
        height += railUpdatePill;
    }
    return height;
}

// The inset is 4 more than the rail's width of 54, which leaves a gap of 4 at the screen's edge.
double railLeft(const QRectF& visibleFrame) { return right(visibleFrame) - railInset; }

QRectF railFrame(double left, const EdgeContent& content, const QRectF& visibleFrame)
{
    const double collapsed = railCollapsedHeight(content);
    const double height = collapsed + railBelowCollapsed;
    // The collapsed part is centred on the middle and the extra 112 hangs below it. With the
    // middle at 500 and 132 collapsed, the top is 566, the height 244 and y 322.
    return {left, middleY(visibleFrame) + collapsed / 2 - height, railSize.width(), height};
}

QRectF notchFrame(const EdgeContent& content, const QRectF& screenFrame, const QRectF& visibleFrame)
{
    const int lights = content.notchLightsOn ? content.notchLights : 0;
    // Without lights the notch keeps its plain 56. Otherwise 3 lights give 3 * 17 + 18 = 69, and
    // from 7 on it stays at 137.
    double height = lights == 0 ? notchSize.height() : std::min(lights, notchMaxLights) * notchLightHeight + notchLightPadding;
    if (content.updatePending) {
        height += notchUpdateRow;
    }
    return {right(screenFrame) - notchSize.width(), middleY(visibleFrame) - height / 2, notchSize.width(), height};
}

bool contains(const QRectF& rect, QPointF p)
{
    // Two rectangles that share an edge never both hold a point on it, and one of zero width or
    // height holds none.
    return p.x() >= rect.x() && p.x() < rect.x() + rect.width() && p.y() >= rect.y() && p.y() < rect.y() + rect.height();
}

double panelHeight(PanelTab tab, int selectorRows, double errorLine, std::optional<double> usagePage)
{
    // A number without a page shows the agent list but keeps the plain height.
    switch (tab) {
    case PanelTab::agents:
        // A measured page replaces the row count and the error line altogether; only the upper
        // limit still applies.
        if (usagePage) {
            return std::min(*usagePage, fullListHeight);
        }
        // An empty list still gets one row, 54 + 148 = 202. Three rows give 310, and eight already
        // reach 580, so an error line adds nothing there.
        return selectorRows >= fullListRows
                   ? fullListHeight
                   : std::min(std::max(selectorRows, 1) * listRowHeight + listChrome + errorLine, fullListHeight);
    case PanelTab::settings:
        return 496;
    case PanelTab::notes:
        return 476;
    case PanelTab::machines:
        return 536;
    case PanelTab::connections:
        break;
    }
    return 406;
}

double panelWidth(const QRectF& visibleFrame) { return std::min(visibleFrame.width() - 2 * screenMargin, panelSize.width()); }

QRectF panelFrame(PanelTab tab, int selectorRows, const QRectF& rail, const QRectF& visibleFrame, double errorLine,
                  std::optional<double> usagePage)
{
    const double width = panelWidth(visibleFrame);
    const double height =
        std::min(panelHeight(tab, selectorRows, errorLine, usagePage), visibleFrame.height() - 2 * screenMargin);
    // The panel stands 4 points left of the rail. The left bound is applied last, so it wins over
    // the right one; the bottom bound wins over the top one in the same way.
    double x = std::min(rail.x() - width - panelGap, right(visibleFrame) - width - screenMargin);
    x = std::max(x, visibleFrame.x() + screenMargin);
    // The top edge goes 90 above the rail's middle: with that at 464 and a height of 310, the top
    // is 554 and y is 244.
    double y = std::min(middleY(rail) + panelAboveRailMiddle - height, top(visibleFrame) - height - screenMargin);
    y = std::max(y, visibleFrame.y() + screenMargin);
    return {x, y, width, height};
}

double selectorWidth(double panelWidth) { return panelWidth - selectorInset; }

QSizeF agentWindowSizeOn(const QRectF& visibleFrame, bool collapsed)
{
    const double height = collapsed ? agentWindowCollapsedHeight : agentWindowSize.height();
    return {std::min(agentWindowSize.width(), visibleFrame.width() - 2 * screenMargin),
            std::min(height, visibleFrame.height() - 2 * screenMargin)};
}

namespace {

// `origin` moved just far enough for a window of `size` to stand 8 points inside `visibleFrame`; the
// left and bottom bounds win on a screen too small for the window.
QPointF inside(QPointF origin, const QSizeF& size, const QRectF& visibleFrame)
{
    // The upper limits come first and the lower ones last; swapping them would push a window that
    // is too large past the left or bottom margin.
    const double x = std::min(origin.x(), right(visibleFrame) - screenMargin - size.width());
    const double y = std::min(origin.y(), top(visibleFrame) - screenMargin - size.height());
    return {std::max(x, visibleFrame.x() + screenMargin), std::max(y, visibleFrame.y() + screenMargin)};
}

} // namespace

QPointF agentWindowOrigin(const QSizeF& window, const QRectF& panel, const QRectF& visibleFrame)
{
    return inside({panel.x() - window.width(), top(panel) - window.height()}, window, visibleFrame);
}

QRectF agentWindowResized(const QRectF& window, bool collapsed)
{
    const double height = collapsed ? agentWindowCollapsedHeight : agentWindowSize.height();
    // The top edge stays put: a window at y 100 and 596 high has its top at 696, so collapsed to
    // 316 it starts at y 380.
    return {window.x(), top(window) - height, window.width(), height};
}

QRectF agentWindowResized(const QRectF& window, bool collapsed, const QRectF& visibleFrame)
{
    // Only the height is fitted to the screen; the window's present width is kept.
    const QSizeF size(window.width(), agentWindowSizeOn(visibleFrame, collapsed).height());
    return {inside({window.x(), top(window) - size.height()}, size, visibleFrame), size};
}

} // namespace EdgeGeometry
