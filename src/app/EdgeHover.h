#pragma once

#include "platform/Clock.h"

#include <QDateTime>
#include <QPointF>
#include <QRectF>

#include <optional>

// The pointer at the screen edge: when resting on the notch brings the rail out, and when leaving the
// rail, the agents panel and a previewed conversation takes them back. Pure: each tick is given the
// time, the pointer and the windows' frames (edge coordinates) and answers what the shell is to do; the
// shell reports back what it did through the setters. Main thread only.
class EdgeHover final {
public:
    // How long the pointer rests on the notch before the rail comes out.
    static constexpr platform::Millis revealDwell{60};
    // How long the pointer is away before the rail (or a previewed conversation) goes back.
    static constexpr platform::Millis departureDelay{300};
    // Around the rail, and around the panel and conversation window, the pointer still counts as inside.
    static constexpr QPointF railMargin{6, 8};
    static constexpr QPointF windowMargin{12, 8};

    // What a tick sees of the edge windows.
    struct Scene {
        std::optional<QRectF> notch;       // none while the notch does not exist
        QRectF rail;
        QRectF panel;
        std::optional<QRectF> liveWindow;  // the conversation window while it is on screen
        bool panelVisible = false;
        bool panelIsKey = false;
        bool liveWindowIsKey = false;
        bool showingNewSession = false;
    };

    // What the shell does after a tick, in this order.
    struct Step {
        bool stopTicking = false;
        bool revealRail = false;
        bool closePreview = false;  // the previewed conversation goes
        bool hidePanel = false;     // the panel opened by hover goes with the rail
        bool hideRail = false;

        bool operator==(const Step&) const = default;
    };

    // One tick with the pointer at `mouse` at `now`.
    [[nodiscard]] Step tick(QPointF mouse, const QDateTime& now, const Scene& scene);

    [[nodiscard]] bool edgeEnabled() const { return m_edgeEnabled; }
    [[nodiscard]] bool railRevealed() const { return m_railRevealed; }
    [[nodiscard]] bool menuTracking() const { return m_menuTracking; }
    [[nodiscard]] bool panelOpenedByHover() const { return m_panelOpenedByHover; }
    [[nodiscard]] bool livePreview() const { return m_livePreview; }

    // The status item switched the edge on or off.
    void setEdgeEnabled(bool enabled) { m_edgeEnabled = enabled; }
    // The rail came out or went back; both waits start afresh.
    void setRailRevealed(bool revealed);
    // A menu opened or closed; after it closes the departure wait starts afresh.
    void setMenuTracking(bool tracking);
    void setPanelOpenedByHover(bool byHover) { m_panelOpenedByHover = byHover; }
    // A conversation opened as a preview (or for real, or went); its departure wait starts afresh.
    void setLivePreview(bool preview);

private:
    [[nodiscard]] bool leftPreview(QPointF mouse, bool insideLive, const Scene& scene, const QDateTime& now);

    bool m_edgeEnabled = true;
    bool m_railRevealed = false;
    bool m_menuTracking = false;
    bool m_panelOpenedByHover = false;
    bool m_livePreview = false;
    std::optional<QDateTime> m_hoverStarted;
    std::optional<QDateTime> m_departureStarted;
    std::optional<QDateTime> m_liveDeparture;
};
