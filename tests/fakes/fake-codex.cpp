// Stand-in for the Codex program. "login status" answers as the scenario in SKELBRUNE_FAKE_CODEX says:
// chatgpt, chatgpt-lower, api-key, chatgpt-failing, logged-out, hang, hang-ignore-term.
// "queue" writes its arguments as one JSON array line to SKELBRUNE_FAKE_CODEX_ARGS, reads them as the real
// program's parser does (refusal(): "--help" prints the help and exits 0, a value beginning with "-" that is
// not glued to its option is refused with status 2) and answers as SKELBRUNE_FAKE_CODEX_QUEUE says: ok (the
// default: the real program's acknowledgement), silent (status 0 and no acknowledgement), fail (an error
// line, status 1), fail-plain (a line of text, status 2), fail-silent (nothing, status 3). Any other command
// line prints it and exits 0.
// Every start is appended to SKELBRUNE_FAKE_LOG when set.

#include "FakeProviderProgram.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <optional>

using namespace FakeProviderProgram;

namespace {

// How the real program's parser reads "queue": the help, a refusal with status 2, or nothing to say.
std::optional<int> parsed(int argc, char** argv)
{
    static const QList<QByteArray> valued{"--remote", "--thread", "--message"};
    for (int i = 2; i < argc; ++i) {
        const QByteArray word(argv[i]);
        if (word == "--help" || word == "-h") {
            return say("Queue a message for an existing session\n\nUsage: codex queue [OPTIONS] --thread <THREAD> "
                       "--message <TEXT>",
                       0);
        }
        if (word == "--resume" || !word.startsWith('-')) {
            continue;
        }
        const QByteArray name = word.split('=').first();
        if (!valued.contains(name)) {
            return say(("error: unexpected argument '" + word + "' found").constData(), 2);
        }
        if (name == word) {
            if (i + 1 >= argc || QByteArray(argv[i + 1]).startsWith('-')) {
                return say(("error: a value is required for '" + word + "' but none was supplied").constData(), 2);
            }
            ++i;
        }
    }
    return std::nullopt;
}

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
    if (const std::optional<int> status = parsed(argc, argv)) {
        return *status;
    }
    const QByteArray scenario = qgetenv("SKELBRUNE_FAKE_CODEX_QUEUE");
    if (scenario == "silent") {
        return say("", 0);
    }
    if (scenario == "fail") {
        return say("Error: the thread is not loaded", 1);
    }
    if (scenario == "fail-plain") {
        return say("error: the session is busy", 2);
    }
    if (scenario == "fail-silent") {
        return 3;
    }
    QByteArray thread;
    for (int i = 2; i < argc; ++i) {
        const QByteArray word(argv[i]);
        if (word.startsWith("--thread=")) {
            thread = word.mid(9);
        } else if (word == "--thread" && i + 1 < argc) {
            thread = argv[i + 1];
        }
    }
    return say(("Queued message 7f0c2a11-0000-4000-8000-000000000001 for thread " + thread + ".").constData(), 0);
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
