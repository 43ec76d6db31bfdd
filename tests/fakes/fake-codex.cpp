// Stand-in for the Codex program. "login status" answers as the scenario in SKELBRUNE_FAKE_CODEX says:
// chatgpt, chatgpt-lower, api-key, chatgpt-failing, logged-out, hang, hang-ignore-term.
// "queue" writes its arguments as one JSON array line to SKELBRUNE_FAKE_CODEX_ARGS and answers as
// SKELBRUNE_FAKE_CODEX_QUEUE says: ok (the default), fail (a JSON error, status 1), fail-plain (a line of
// text, status 2). Any other command line prints it and exits 0. Every start is appended to
// SKELBRUNE_FAKE_LOG when set.

#include "FakeProviderProgram.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

using namespace FakeProviderProgram;

namespace {

int queue(int argc, char** argv)
{
    QFile record(qEnvironmentVariable("SKELBRUNE_FAKE_CODEX_ARGS"));
    if (!record.fileName().isEmpty() && record.open(QIODevice::Append)) {
        QJsonArray arguments;
        for (int i = 1; i < argc; ++i) {
            arguments.append(QString::fromUtf8(argv[i]));
        }
        record.write(QJsonDocument(arguments).toJson(QJsonDocument::Compact) + '\n');
    }
    const QByteArray scenario = qgetenv("SKELBRUNE_FAKE_CODEX_QUEUE");
    if (scenario == "fail") {
        return say(R"({"error":{"message":"Codex could not queue the message."}})", 1);
    }
    if (scenario == "fail-plain") {
        return say("error: the session is busy", 2);
    }
    return say("queued", 0);
}

} // namespace

int main(int argc, char** argv)
{
    logStart("codex", argc, argv);
    if (argc >= 2 && QByteArray(argv[1]) == "queue") {
        return queue(argc, argv);
    }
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
