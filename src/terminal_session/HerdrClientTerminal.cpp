/*
 * Creates a terminal session for one agent on this client; the caller owns it.
 */
#include "hub/HerdrClient.h"

#include "terminal_session/TerminalSession.h"

std::unique_ptr<TerminalSession> HerdrClient::terminalSession(const HerdrAgent& agent, TerminalSessionSettings settings)
{
    return std::make_unique<TerminalSession>(*this, agent, std::move(settings));
}
