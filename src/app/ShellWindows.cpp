/*
 * Deletes the four edge windows, which their QPointer members only observe.
 */
#include "app/ShellWindows.h"

ShellWindows::~ShellWindows()
{
    for (UtilityPanel* window : {rail.data(), panel.data(), notch.data(), liveAgent.data()}) {
        delete window;
    }
}
