// Stand-in for the Claude Code program. "auth status" answers as the scenario in SKELBRUNE_FAKE_CLAUDE says:
// claude-ai, oauth, api-key, no-method, logged-out, prefixed, hang, hang-ignore-term.
// Any other command line prints it and exits 0. Every start is appended to SKELBRUNE_FAKE_LOG when set.

#include <QByteArray>
#include <QFile>

#include <csignal>
#include <cstdio>

#include <unistd.h>

namespace {

void logStart(int argc, char** argv)
{
    QFile log(qEnvironmentVariable("SKELBRUNE_FAKE_LOG"));
    if (log.fileName().isEmpty() || !log.open(QIODevice::Append)) {
        return;
    }
    QByteArray line = "claude";
    for (int i = 1; i < argc; ++i) {
        line += ' ' + QByteArray(argv[i]);
    }
    log.write(line + '\n');
}

[[noreturn]] void hang(bool ignoreTerm)
{
    if (ignoreTerm) {
        std::signal(SIGTERM, SIG_IGN);
    }
    for (;;) {
        ::pause();
    }
}

int say(const char* text, int status)
{
    std::printf("%s\n", text);
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    logStart(argc, argv);
    const bool status = argc == 3 && QByteArray(argv[1]) == "auth" && QByteArray(argv[2]) == "status";
    if (!status) {
        std::printf("claude");
        for (int i = 1; i < argc; ++i) {
            std::printf(" %s", argv[i]);
        }
        return say("", 0);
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
        hang(scenario == "hang-ignore-term");
    }
    return say(R"({"loggedIn": false})", 1);
}
