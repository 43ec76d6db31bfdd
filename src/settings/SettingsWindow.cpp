#include "settings/SettingsWindow.h"

SettingsWindow& SettingsWindow::shared()
{
    static SettingsWindow window;
    return window;
}
