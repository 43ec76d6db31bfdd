#pragma once

// The mascot dock is the kit's now; this name stays for the settings services, which still include it.
#include "ui/MascotDock.h"
