#pragma once

// The pages of the agents panel, by the numbers the app model stores for them. A stored number that
// names none of them (an older or newer build's page) still comes through, and shows the agent list.
enum class PanelTab : int {
    agents = 0,  // the agent list, or the usage page in its place while the model is showing usage
    connections = 2,
    settings = 4,
    notes = 5,
    machines = 6,
};

// The page a stored number stands for; numbers without a page are kept as they are.
[[nodiscard]] constexpr PanelTab panelTab(int stored) { return static_cast<PanelTab>(stored); }
// The number stored for `tab`.
[[nodiscard]] constexpr int rawValue(PanelTab tab) { return static_cast<int>(tab); }
// The page that `tab` shows: itself when it names one, else the agent list.
[[nodiscard]] constexpr PanelTab shownPage(PanelTab tab)
{
    switch (tab) {
    case PanelTab::agents:
    case PanelTab::connections:
    case PanelTab::settings:
    case PanelTab::notes:
    case PanelTab::machines:
        return tab;
    }
    return PanelTab::agents;
}
