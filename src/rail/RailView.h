#pragma once

#include "model/PanelTab.h"

#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class RailEntrance;
class RailLightsButton;
class RailMorePill;
class RailSurface;
class RailUpdateButton;
class SkelbruneModel;
class Updates;

// The rail's content, top to bottom: the update pill while an update waits, the lights stack and the
// "More" pill, each on its own surface, entering from the edge while the rail is expanded. Always dark.
// Opening a tab and hovering a control go to the shell through `open` and `hover`.
class RailView final : public QWidget {
    Q_OBJECT
public:
    RailView(SkelbruneModel& model, Updates& updates, std::function<void(PanelTab tab)> open,
             std::function<void(std::optional<PanelTab> tab)> hover, QWidget* parent = nullptr);

    [[nodiscard]] RailLightsButton* lightsButton() const { return m_lights; }
    // The update pill, while an update waits; null otherwise.
    [[nodiscard]] RailUpdateButton* updateButton() const { return m_update; }
    [[nodiscard]] RailMorePill* morePill() const { return m_more; }
    // The elements' surfaces, top to bottom.
    [[nodiscard]] QList<RailSurface*> surfaces() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Stacks the surfaces from the top, measuring the gaps between the surfaces themselves: the room
    // each leaves for its shadow overlaps its neighbour's. While the column settles they are on their
    // way there.
    void placeSurfaces();
    // The column's spring (a change of the agents shown or of the update pill) starts from where the
    // surfaces stand now; a surface made after this starts in its own place.
    void startSettling();
    void refresh();
    void followUpdate();
    void followExpansion();
    void showAgents();

    SkelbruneModel& m_model;
    Updates& m_updates;
    std::function<void(PanelTab)> m_open;
    std::function<void(std::optional<PanelTab>)> m_hover;
    RailLightsButton* m_lights;
    RailMorePill* m_more;
    RailUpdateButton* m_update = nullptr;
    RailSurface* m_updateSurface = nullptr;
    RailSurface* m_lightsSurface = nullptr;
    RailSurface* m_moreSurface = nullptr;
    QPointer<RailSurface> m_leaving;  // the update pill on its way out
    // The column's spring: where each surface started from, and when.
    QHash<const RailSurface*, int> m_settleFrom;
    QDateTime m_settleStart;
    quint64 m_settling = 0;
    qsizetype m_agentCount = -1;
    bool m_built = false;
    QList<RailEntrance*> m_entrances;
};
