// What typing into an outside agent's terminal reads: tmux's "list-panes" lines, what a pane shows, and
// one line of `ps -o ppid=,comm=` while climbing to the agent's terminal.
#include "FuzzInput.h"

#include "local_agents/ExternalTerminalListings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(fuzzBytes(data, size));
    for (const QString& device : {QStringLiteral("/dev/pts/3"), QString()}) {
        if (const auto pane = ExternalTerminalListings::paneOn(text, device)) {
            FUZZ_CHECK(pane->startsWith(QLatin1Char('%')) && pane->size() > 1);
        }
    }
    if (const auto view = ExternalTerminalListings::paneView(text)) {
        FUZZ_CHECK(view->cursorY >= 0);
        (void)ExternalTerminalListings::holds(*view, text);
        (void)ExternalTerminalListings::holds(*view, QStringLiteral("Run the command"));
        // An unchanged pane shows nothing typed.
        const auto landing = ExternalTerminalListings::landing(*view, *view, text);
        FUZZ_CHECK(landing == ExternalTerminalListings::Landing::pending);
        FUZZ_CHECK(view->solid.size() == view->lines.size());
        FUZZ_CHECK(ExternalTerminalListings::inputShown(*view).isEmpty() == ExternalTerminalListings::inputHeld(*view).isEmpty());
        (void)ExternalTerminalListings::holdsExactly(*view, text);
    }
    const ExternalTerminalListings::ParentStep step = ExternalTerminalListings::parentStep(text);
    FUZZ_CHECK(!(step.host && step.ends));
    return 0;
}
