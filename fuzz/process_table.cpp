// The process table text (ps output), and Claude Code conversation bytes read for titles.
#include "FuzzInput.h"

#include "local_agents/ExternalAgents.h"
#include "model/ConversationReference.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzzBytes(data, size);
    const QString text = QString::fromUtf8(bytes);
    (void)ExternalAgents::processes(text, std::nullopt);
    (void)ExternalAgents::processes(text, 0);
    (void)ConversationReference::id(text);
    (void)ExternalAgents::firstPrompt(bytes, QStringLiteral("s"));
    (void)ExternalAgents::conversationTitle(bytes, QStringLiteral("s"));
    return 0;
}
