#pragma once

#include "model/PanelTab.h"
#include "settings/SettingsCard.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class AgentSelectorPanel;
class NewSessionView;
class RailMorePill;
class SheetLayer;
class SkelbruneModel;

// The agents panel's content: the page of the selected tab (settings card, notes, machines, connection
// setup, else the agent selector), made anew on every tab change, and the new-session form presented as
// a sheet while the model's `showingNewSession` is set. Adds no surface of its own: each page draws its
// own.
class SkelbruneView final : public QWidget {
    Q_OBJECT
public:
    SkelbruneView(SkelbruneModel& model, std::function<void()> close, SettingsCardActions settings = {},
                  QWidget* parent = nullptr);
    ~SkelbruneView() override;

    // The page shown now.
    [[nodiscard]] QWidget* page() const { return m_page; }
    // The settings card, while its tab is shown; null otherwise.
    [[nodiscard]] SettingsCard* settingsCard() const { return qobject_cast<SettingsCard*>(m_page); }
    // The agent selector, while its tab is shown; null otherwise.
    [[nodiscard]] AgentSelectorPanel* selector() const;
    // The new-session sheet, while it is presented; null otherwise.
    [[nodiscard]] NewSessionView* newSession() const { return m_sheet; }

    // The rail's "More" and the pages it opens take no keyboard of their own: Tab past the page's last stop
    // (Shift+Tab before its first) goes on to them, the panel passing them its keys while they hold the
    // ring, and back. `reveal` brings the rail out and gives its pill; null where there is none.
    void setRailKeys(std::function<RailMorePill*()> reveal);
    // The pill holding the panel's keys now; null while the page holds them.
    [[nodiscard]] RailMorePill* keysAtRail() const;

protected:
    bool event(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // Whether Tab (or Shift+Tab) from where the keyboard is now would go round past the window's last
    // (first) stop.
    [[nodiscard]] bool goesRound(bool next) const;
    // The page's first or last Tab stop.
    [[nodiscard]] QWidget* endStop(bool first) const;
    void keysBack(bool forward);
    void endGuest();
    void showTab();
    void followSheet();
    [[nodiscard]] QWidget* makePage();
    [[nodiscard]] QWidget* makeSetupPage(std::function<void()> close);

    SkelbruneModel& m_model;
    std::function<void()> m_close;
    QWidget* m_page = nullptr;
    SheetLayer* m_sheets = nullptr;
    NewSessionView* m_sheet = nullptr;
    SettingsCardActions m_settingsActions;
    std::function<RailMorePill*()> m_railKeys;
    QPointer<RailMorePill> m_guest;
};
