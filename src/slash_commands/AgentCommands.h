#pragma once

#include "model/AgentCommand.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

class AgentCommandCache;

// The slash commands offered for an agent: listing, narrowing by what was typed, and discovery on disk.
namespace AgentCommands {

// The commands of agent program `provider` in folder `project`: its built-in table in table order, then the
// commands found on disk whose names no built-in uses. Reads the disk only when the cache has no fresh
// entry, synchronously in the caller's thread. Callable from any thread.
[[nodiscard]] QList<AgentCommand> list(const QString& provider, const QString& project);
// As above with a cache of the caller's choosing.
[[nodiscard]] QList<AgentCommand> list(const QString& provider, const QString& project, AgentCommandCache& cache);

// The built-in table key for a provider text: itself when it is a key, else the id of the first agent
// program whose id, executable or integration it equals, else itself.
[[nodiscard]] QString canonicalId(const QString& provider);

// Commands kept on disk for the program with canonical id `provider`: the user's and (when `project` is an
// absolute path) the project's command, prompt, skill and plugin files. First found wins a name; sorted
// by name in Unicode scalar order. Never fails: what cannot be read is left out. Keeps no state.
[[nodiscard]] QList<AgentCommand> discover(const QString& provider, const QString& project);

// The readers discovery applies to a file's first bytes, pure: a "---" front matter block's keys (lower
// case) and non-empty values; the body's first line, cut to 80 characters; a TOML file's description.
[[nodiscard]] QHash<QString, QString> frontMatter(const QString& head);
[[nodiscard]] std::optional<QString> firstLine(const QString& head);
[[nodiscard]] QString tomlDescription(const QString& text);

// The readers of Claude Code's own JSON files, pure: a file's object (empty when it holds none); the plugins
// settings.json switches off ("enabledPlugins"; none when it holds anything but true and false); and the
// installed plugins of installed_plugins.json not switched off, each with its first install's folder when
// that is an absolute path, in Unicode scalar order of their keys.
struct Plugin {
    QString name;  // the key before its first "@"
    QString root;
    bool operator==(const Plugin&) const = default;
};
[[nodiscard]] QJsonObject jsonObject(const QByteArray& bytes);
[[nodiscard]] QSet<QString> switchedOff(const QJsonObject& settings);
[[nodiscard]] QList<Plugin> installedPlugins(const QJsonObject& installed, const QSet<QString>& off);

} // namespace AgentCommands
