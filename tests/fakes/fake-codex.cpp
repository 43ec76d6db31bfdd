// Stand-in for the Codex program. "login status" answers as the scenario in SKELBRUNE_FAKE_CODEX says:
// chatgpt, chatgpt-lower, api-key, chatgpt-failing, logged-out, hang, hang-ignore-term.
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
    QByteArray line = "codex";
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
    const bool status = argc == 3 && QByteArray(argv[1]) == "login" && QByteArray(argv[2]) == "status";
    if (!status) {
        std::printf("codex");
        for (int i = 1; i < argc; ++i) {
            std::printf(" %s", argv[i]);
        }
        return say("", 0);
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
        hang(scenario == "hang-ignore-term");
    }
    return say("Not logged in", 1);
}
