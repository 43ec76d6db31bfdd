// Stand-in for the Claude Code program. "auth status" answers as the scenario in SKELBRUNE_FAKE_CLAUDE says:
// claude-ai, oauth, api-key, no-method, logged-out, prefixed, hang, hang-ignore-term.
// Any other command line prints it and exits 0. Every start is appended to SKELBRUNE_FAKE_LOG when set.

#include "FakeProviderProgram.h"

using namespace FakeProviderProgram;

int main(int argc, char** argv)
{
    logStart("claude", argc, argv);
    if (!isCommand(argc, argv, "auth", "status")) {
        return echo("claude", argc, argv);
    }
    const QByteArray scenario = qgetenv("SKELBRUNE_FAKE_CLAUDE");
    if (scenario == "claude-ai") {
        return say(R"({"loggedIn": true, "authMethod": "Claude.ai", "apiProvider": "firstParty"})", 0);
    }
    if (scenario == "oauth") {
        return say(R"({"loggedIn": true, "authMethod": "oauth_token"})", 1);
    }
    if (scenario == "api-key") {
        return say(R"({"loggedIn": true, "authMethod": "api_key"})", 0);
    }
    if (scenario == "no-method") {
        return say(R"({"loggedIn": true})", 0);
    }
    if (scenario == "prefixed") {
        return say("Checking sign-in\n{\"loggedIn\": true, \"authMethod\": \"claude.ai\"}", 0);
    }
    if (scenario == "hang" || scenario == "hang-ignore-term") {
        hang("claude", scenario == "hang-ignore-term");
    }
    return say(R"({"loggedIn": false})", 1);
}
