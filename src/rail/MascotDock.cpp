/*
 * Holds the mascot's form for the whole process: current() reads the saved preference once,
 * falling back to the first form, and setCurrent() replaces the value in memory.
 */
#include "rail/MascotDock.h"

#include "hub/SkelbrunePreferences.h"

#include <optional>

namespace MascotDock {

namespace {
std::optional<MascotForm> g_current;
}

MascotForm current()
{
    if (!g_current) {
        const int saved = SkelbrunePreferences::shared().value(QStringLiteral("mascot.form"), 0).toInt();
        g_current = mascotForm(saved).value_or(MascotForm::first);
    }
    return *g_current;
}

void setCurrent(MascotForm form) { g_current = form; }

void morph(MascotForm from, MascotForm to)
{
    (void)from;
    (void)to;
}

} // namespace MascotDock
