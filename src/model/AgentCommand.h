#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// The commands Skelbrune answers with a card of its own instead of sending them to the agent.
enum class NativeCommand { model, context, usage, resume };

// One slash command offered for an agent: a row of a built-in table or a file found on disk.
struct AgentCommand {
    // What happens when the command is chosen.
    class Kind {
    public:
        enum class Case { runs, screen, native };

        [[nodiscard]] static Kind runs() { return Kind(Case::runs, std::nullopt); }
        [[nodiscard]] static Kind screen() { return Kind(Case::screen, std::nullopt); }
        [[nodiscard]] static Kind native(NativeCommand command) { return Kind(Case::native, command); }

        [[nodiscard]] Case type() const { return m_type; }
        // The card to open; nothing unless the case is native.
        [[nodiscard]] std::optional<NativeCommand> nativeCommand() const { return m_native; }

        bool operator==(const Kind&) const = default;

    private:
        Kind(Case type, std::optional<NativeCommand> native) : m_type(type), m_native(native) {}
        Case m_type;
        std::optional<NativeCommand> m_native;
    };

    // Where the command comes from.
    class Source {
    public:
        enum class Case { builtIn, custom, skill, plugin };

        [[nodiscard]] static Source builtIn() { return Source(Case::builtIn, {}); }
        [[nodiscard]] static Source custom() { return Source(Case::custom, {}); }
        [[nodiscard]] static Source skill() { return Source(Case::skill, {}); }
        [[nodiscard]] static Source plugin(const QString& name) { return Source(Case::plugin, name); }

        [[nodiscard]] Case type() const { return m_type; }
        // The plugin's name; empty unless the case is plugin.
        [[nodiscard]] const QString& pluginName() const { return m_plugin; }

        bool operator==(const Source&) const = default;

    private:
        Source(Case type, QString plugin) : m_type(type), m_plugin(std::move(plugin)) {}
        Case m_type;
        QString m_plugin;
    };

    QString name;         // typed after "/", without the slash
    QString description;  // one line beside the name
    std::optional<QString> argumentHint;
    Kind kind = Kind::runs();
    Source source = Source::builtIn();

    // Commands are told apart by name; equality still covers every field.
    [[nodiscard]] const QString& id() const { return name; }

    bool operator==(const AgentCommand&) const = default;
};

[[nodiscard]] size_t qHash(NativeCommand command, size_t seed = 0) noexcept;
[[nodiscard]] size_t qHash(const AgentCommand::Kind& kind, size_t seed = 0) noexcept;
[[nodiscard]] size_t qHash(const AgentCommand::Source& source, size_t seed = 0) noexcept;
[[nodiscard]] size_t qHash(const AgentCommand& command, size_t seed = 0) noexcept;

// The commands of `commands` that `query` (the text after "/") finds, case-insensitively: names beginning
// with it, then names containing it, then descriptions containing it; list order within each group.
[[nodiscard]] QList<AgentCommand> matchingCommands(const QString& query, const QList<AgentCommand>& commands);
