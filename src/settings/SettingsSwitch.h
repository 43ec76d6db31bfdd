#pragma once

// The switch is the kit's now; this name stays for the one step of the tour that still includes it.
#include "ui/SettingsSwitch.h"
