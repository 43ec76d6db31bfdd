#pragma once

#include "model/PanelTab.h"
#include "platform/Clock.h"

#include <QWidget>

#include <functional>
#include <optional>

class RailButton;
class SkelbruneModel;

// The rail's last control group. Collapsed it is the "More" button; while the pointer is over it, or
// after a click on "More", four buttons above it open the usage, notes, machines and settings pages.
// It collapses 0.22 s after the pointer leaves unless the pointer comes back, and at once when the rail
// stops being expanded. Opening goes to `open`; resting on "Usage" goes to `hover`.
class RailMorePill final : public QWidget {
    Q_OBJECT
public:
    RailMorePill(SkelbruneModel& model, std::function<void(PanelTab tab)> open,
                 std::function<void(std::optional<PanelTab> tab)> hover, QWidget* parent = nullptr);
    ~RailMorePill() override;

    // Shows or hides the four page buttons: springing in (fading out), or at once with Reduce Motion on.
    void setExpanded(bool expanded);
    [[nodiscard]] bool expanded() const { return m_expanded; }
    [[nodiscard]] bool collapsePending() const { return m_collapseTicket.has_value(); }

    [[nodiscard]] RailButton* moreButton() const { return m_more; }
    // "Usage", "Notes", "Machines" and "Settings", top to bottom.
    [[nodiscard]] const QList<RailButton*>& pageButtons() const { return m_pages; }
    // The group of page buttons; hidden while collapsed.
    [[nodiscard]] QWidget* group() const { return m_group; }
    // The group's scale and opacity drawn now.
    [[nodiscard]] double groupScale() const;
    [[nodiscard]] double groupOpacity() const;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Entrance;

    void cancelCollapse();
    void followModel();
    void followRail();

    SkelbruneModel& m_model;
    std::function<void(PanelTab)> m_open;
    std::function<void(std::optional<PanelTab>)> m_hover;
    bool m_expanded = false;
    std::optional<platform::Clock::Ticket> m_collapseTicket;
    std::optional<platform::Clock::Ticket> m_hideTicket;
    QWidget* m_group;
    Entrance* m_entrance;
    QList<RailButton*> m_pages;
    RailButton* m_more;
};
