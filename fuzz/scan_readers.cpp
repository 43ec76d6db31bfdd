// The texts outside-agent discovery reads: the open-files listing, the process table's start time and
// Claude Code's session file. The first byte picks the reader.
#include "FuzzInput.h"

#include "local_agents/ExternalAgents.h"
#include "model/ConversationReference.h"
#include "model/ExternalProcess.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first byte is read below, and size - 1 would wrap round to a huge length for empty
    // input.
    if (size == 0) {
        return 0;
    }
    const QByteArray bytes = fuzzBytes(data + 1, size - 1);
    // The remainder picks the reader: a first byte of 7 gives 1 and reads a start time, while 8
    // gives 2 and reads a session file.
    switch (data[0] % 3) {
    case 0: {
        const ExternalAgents::OpenFiles files = ExternalAgents::openFiles(QString::fromUtf8(bytes));
        for (const QString& transcript : files.transcripts) {
            FUZZ_CHECK(ConversationReference::id(transcript).has_value());
        }
        break;
    }
    case 1:
        (void)ExternalAgents::startDate(QString::fromUtf8(bytes));
        break;
    default: {
        // The session bytes are read against one fixed process, so the same input gives the same
        // result on each run.
        ExternalProcess process;
        process.pid = 4242;
        process.started = QStringLiteral("Mon Dec 14 09:34:10 2026");
        if (const auto session = ExternalAgents::claudeSession(bytes, process)) {
            static const QStringList states{"blocked", "working", "idle", "unknown"};
            FUZZ_CHECK(states.contains(session->state));
            FUZZ_CHECK(!session->sessionID.isEmpty());
        }
        break;
    }
    }
    return 0;
}
