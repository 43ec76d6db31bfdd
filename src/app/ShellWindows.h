#pragma once

#include "app/UtilityPanel.h"
#include "conversation/HerdrOutputView.h"
#include "onboarding/OnboardingWindow.h"
#include "settings/SettingsWindow.h"

#include <QPointer>

#include <memory>

class PanelAnimation;

// The shell's windows: the edge windows made at launch, the conversation window made on its first
// opening, and the settings and onboarding windows made on first use. It owns them all, so they close
// with the delegate, before the application object ends.
struct ShellWindows {
    ShellWindows() = default;
    ~ShellWindows();
    ShellWindows(const ShellWindows&) = delete;
    ShellWindows& operator=(const ShellWindows&) = delete;

    QPointer<UtilityPanel> rail;
    QPointer<UtilityPanel> panel;
    QPointer<UtilityPanel> notch;
    QPointer<UtilityPanel> liveAgent;
    QPointer<HerdrOutputView> liveView;  // the conversation window's content
    bool liveAgentCollapsed = false;     // the height the window last asked for
    PanelAnimation* panelAnimation = nullptr;
    // Raised by each reveal and hide of the panel, so a hide that finishes late sees it was overtaken.
    int presentationVersion = 0;
    std::unique_ptr<SettingsWindow> settings;
    std::unique_ptr<OnboardingWindow> onboarding;
};
