// Slash-command discovery's JSON readers of Claude Code's own files: settings.json's plugin switches and
// the installed plugin list. The input is one file; the other is read from its "settings" member.
#include "FuzzInput.h"

#include "slash_commands/AgentCommands.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QJsonObject file = AgentCommands::jsonObject(fuzzBytes(data, size));
    const QSet<QString> off = AgentCommands::switchedOff(file);
    const QSet<QString> nestedOff = AgentCommands::switchedOff(file.value(QStringLiteral("settings")).toObject());
    for (const QSet<QString>& switches : {off, nestedOff}) {
        for (const AgentCommands::Plugin& plugin : AgentCommands::installedPlugins(file, switches)) {
            // Only absolute folders: a relative one would be read under the app's working folder.
            FUZZ_CHECK(plugin.root.startsWith(QLatin1Char('/')));
            // The key up to its first "@": the whole key only when it is nothing but "@"s (or empty).
            FUZZ_CHECK(!plugin.name.contains(QLatin1Char('@')) || plugin.name.count(QLatin1Char('@')) == plugin.name.size());
        }
    }
    return 0;
}
