#pragma once

#include "model/PanelTab.h"
#include "platform/Clock.h"

#include <QWidget>

#include <functional>
#include <optional>

class QKeyEvent;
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

    // The rail takes no keyboard: the keys of the window beside it (the agents panel) lead here. `takeKeys`
    // shows the page buttons and rings the first of its buttons top to bottom ("Usage" … "More"), or the
    // last; `passKey` moves the ring (Tab, Shift+Tab, the arrows) or presses the ringed button (Return,
    // Enter, Space: a page button shows its page, never hiding the panel as a click on the page it shows
    // does, and the ring goes), and says whether it took the key. The ring moving past either end, or
    // Escape, gives the keys back (`keysGivenBack`, which way), as does a page button of the page shown.
    // `dropKeys` takes the ring away and gives nothing back.
    void takeKeys(bool forward);
    bool passKey(const QKeyEvent& key);
    void dropKeys();
    [[nodiscard]] bool holdsKeys() const { return m_ring != nullptr; }
    // The button the ring is on; null while the pill holds no keys.
    [[nodiscard]] RailButton* ringed() const { return m_ring; }

signals:
    void keysGivenBack(bool forward);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Entrance;

    void cancelCollapse();
    void followModel();
    void followRail();
    // The buttons the ring moves through, top to bottom: the page buttons while shown, and "More".
    [[nodiscard]] QList<RailButton*> ringOrder() const;
    void ring(RailButton* button);
    // The page button `page` (0 usage … 3 settings) pressed by keys.
    void openByKeys(int page);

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
    RailButton* m_ring = nullptr;
};
