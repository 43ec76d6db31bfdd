#include "slash_commands/ResumeEntries.h"

#include "local_agents/ExternalAgents.h"

namespace ResumeEntries {

std::optional<QString> title(const QByteArray& head, const QByteArray& tail, const QString& id)
{
    // A long file's titles are usually near its end; from 200,001 to 300,000 bytes the tail is the whole
    // file again, and a title read twice gives the same result.
    QByteArray text = head;
    text.append('\n');
    text.append(tail);
    return ExternalAgents::conversationTitle(text, id);
}

} // namespace ResumeEntries
