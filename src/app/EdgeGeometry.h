#pragma once

#include "model/PanelTab.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

// Sizes and placement of the edge windows. Pure; every rectangle is in edge coordinates (origin at the
// lower left, y upwards), so a rectangle's y() is its bottom edge and y() + height() its top edge.
namespace EdgeGeometry {

inline constexpr QSizeF railSize{54, 168};
inline constexpr QSizeF panelSize{416, 436};
inline constexpr QSizeF notchSize{26, 56};
inline constexpr QSizeF agentWindowSize{526, 596};
inline constexpr double agentWindowCollapsedHeight = 316;

// What the rail and notch sizes depend on.
struct EdgeContent {
    int railAgents = 0;     // rail rows, at most 6
    int notchLights = 0;    // lights the notch would show
    bool notchLightsOn = true;
    bool updatePending = false;
};

// Whether `rect` holds `point`; half-open, as the platform's rectangle test: the right and top edges are outside.
[[nodiscard]] bool contains(const QRectF& rect, QPointF point);

// Height of the rail's collapsed part.
[[nodiscard]] double railCollapsedHeight(const EdgeContent& content);
// The rail's left edge at the right edge of `visibleFrame`.
[[nodiscard]] double railLeft(const QRectF& visibleFrame);
// The rail's frame: its left edge kept, its top half the collapsed height above the visible frame's middle.
[[nodiscard]] QRectF railFrame(double left, const EdgeContent& content, const QRectF& visibleFrame);
// The notch's frame against the whole screen's right edge, centred on the visible frame's middle.
[[nodiscard]] QRectF notchFrame(const EdgeContent& content, const QRectF& screenFrame, const QRectF& visibleFrame);
// The agents panel's height for `tab` before the screen limit. On the agent list the discovery error
// line under the list, `errorLine` high while shown, adds its height, up to the greatest height. Where the
// page measures itself (the usage page, or the list by its rows and group headers), the panel is `usagePage`
// high, up to the same greatest height.
[[nodiscard]] double panelHeight(PanelTab tab, int selectorRows, double errorLine = 0,
                                 std::optional<double> usagePage = std::nullopt);
// The agents panel's width on a screen whose usable part is `visibleFrame`.
[[nodiscard]] double panelWidth(const QRectF& visibleFrame);
// The agents panel's frame beside `rail` for `tab` (`errorLine` and `usagePage` as for the height).
[[nodiscard]] QRectF panelFrame(PanelTab tab, int selectorRows, const QRectF& rail, const QRectF& visibleFrame,
                                double errorLine = 0, std::optional<double> usagePage = std::nullopt);
// The agent selector's width inside a panel of `panelWidth`.
[[nodiscard]] double selectorWidth(double panelWidth);
// The conversation window's size on a screen whose usable part is `visibleFrame`: the full or collapsed
// size, shorter (and narrower) where the screen leaves less than that 8 points in from each edge.
[[nodiscard]] QSizeF agentWindowSizeOn(const QRectF& visibleFrame, bool collapsed);
// The conversation window's origin: its right edge on the panel's left edge, top edges aligned, and the
// whole window 8 points inside the visible frame; on a screen too narrow for both it stands over the
// panel's left part.
[[nodiscard]] QPointF agentWindowOrigin(const QSizeF& window, const QRectF& panel, const QRectF& visibleFrame);
// The conversation window collapsed or expanded, its left and top edges and width kept.
[[nodiscard]] QRectF agentWindowResized(const QRectF& window, bool collapsed);
// The same on a screen: at most the height the screen allows, moved down (or up) only as far as it takes
// to stay 8 points inside the visible frame.
[[nodiscard]] QRectF agentWindowResized(const QRectF& window, bool collapsed, const QRectF& visibleFrame);

} // namespace EdgeGeometry
