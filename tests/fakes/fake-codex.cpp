// Stand-in for the Codex program. "login status" answers as the scenario in SKELBRUNE_FAKE_CODEX says:
// chatgpt, chatgpt-lower, api-key, chatgpt-failing, logged-out, hang, hang-ignore-term.
// Any other command line prints it and exits 0. Every start is appended to SKELBRUNE_FAKE_LOG when set.

#include "FakeProviderProgram.h"

using namespace FakeProviderProgram;

int main(int argc, char** argv)
{
    logStart("codex", argc, argv);
    if (!isCommand(argc, argv, "login", "status")) {
        return echo("codex", argc, argv);
    }
    const QByteArray scenario = qgetenv("SKELBRUNE_FAKE_CODEX");
    if (scenario == "chatgpt") {
        return say("Logged in using ChatGPT", 0);
    }
    if (scenario == "chatgpt-lower") {
        return say("logged in using chatgpt", 0);
    }
    if (scenario == "api-key") {
        return say("Logged in using an API key - sk-proj-***", 0);
    }
    if (scenario == "chatgpt-failing") {
        return say("Logged in using ChatGPT", 1);
    }
    if (scenario == "hang" || scenario == "hang-ignore-term") {
        hang("codex", scenario == "hang-ignore-term");
    }
    return say("Not logged in", 1);
}
