#pragma once

#include "app/PanelTab.h"
#include "rail/PlaceholderPage.h"

class SkelbruneModel;

// The agents panel's settings card, for now its three actions: "Usage" (the usage page), "New session"
// (the agent list with the new-session form over it) and "Hide for 2 hours".
class SettingsCard final : public PlaceholderPage {
    Q_OBJECT
public:
    static constexpr double hideSeconds = 7200;

    SettingsCard(SkelbruneModel& model, double width, std::function<void()> close,
                 std::function<void(PanelTab tab)> openPage, std::function<void(double seconds)> hideFor,
                 QWidget* parent = nullptr);
};
