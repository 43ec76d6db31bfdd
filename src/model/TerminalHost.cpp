/*
 * Maps each terminal host to its display name, with empty text for a value outside the
 * enumeration.
 */
#include "model/TerminalHost.h"

QString terminalHostName(TerminalHost host)
{
    switch (host) {
    case TerminalHost::terminal:
        return QStringLiteral("Terminal");
    case TerminalHost::ghostty:
        return QStringLiteral("Ghostty");
    case TerminalHost::tmux:
        return QStringLiteral("tmux");
    }
    return {};
}
