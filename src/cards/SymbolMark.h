#pragma once

// The symbol mark is the kit's now; this name stays for the terminal reading view, which still includes it.
#include "ui/SymbolMark.h"
