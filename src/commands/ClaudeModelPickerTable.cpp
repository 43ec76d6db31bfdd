// The model picker's fixed tables and the recognition of the current model.
#include "commands/ClaudeModelPicker.h"

// The table is built once and lives until the program ends, so the returned reference stays valid.
// Its order is the order of the rows and of the arrow keys, and each alias is sent as it stands
// after "/model ".
const QList<ClaudeModelPicker::Model>& ClaudeModelPicker::models()
{
    static const QList<Model> table{
        {QStringLiteral("default"), QStringLiteral("Default"), QStringLiteral("Recommended for your plan")},
        {QStringLiteral("fable"), QStringLiteral("Fable"), QStringLiteral("Most capable")},
        {QStringLiteral("opus"), QStringLiteral("Opus"), QStringLiteral("Complex work")},
        {QStringLiteral("opus[1m]"), QStringLiteral("Opus 1M"), QStringLiteral("Long sessions and big codebases")},
        {QStringLiteral("sonnet"), QStringLiteral("Sonnet"), QStringLiteral("Fast everyday coding")},
        {QStringLiteral("sonnet[1m]"), QStringLiteral("Sonnet 1M"), QStringLiteral("Long sessions, faster")},
        {QStringLiteral("haiku"), QStringLiteral("Haiku"), QStringLiteral("Quickest for simple tasks")},
    };
    return table;
}

const QStringList& ClaudeModelPicker::efforts()
{
    static const QStringList levels{QStringLiteral("low"), QStringLiteral("medium"), QStringLiteral("high"),
                                    QStringLiteral("xhigh"), QStringLiteral("max")};
    return levels;
}

// The empty case is split off because first(1) needs at least one character. "medium" becomes
// "Medium".
QString ClaudeModelPicker::effortLabel(const QString& level)
{
    if (level == QLatin1String("xhigh")) {
        return QStringLiteral("X-High");
    }
    return level.isEmpty() ? level : level.first(1).toUpper() + level.mid(1);
}

std::optional<QString> ClaudeModelPicker::currentAlias(const std::optional<QString>& current)
{
    if (!current) {
        return std::nullopt;
    }
    // Lower case lets "Opus 1M" match both "opus" and "1m", which gives "opus[1m]".
    const QString text = current->toLower();
    const bool oneMillion = text.contains(QLatin1String("1m"));
    // The order decides when a text names two families: the earlier one here wins, wherever it
    // stands in the text.
    for (const char* family : {"fable", "opus", "sonnet", "haiku"}) {
        const QString name = QString::fromLatin1(family);
        if (!text.contains(name)) {
            continue;
        }
        // These two have no "[1m]" entry in models(), so a suffix would match no row; "Haiku 1M"
        // gives "haiku".
        const bool plain = name == QLatin1String("fable") || name == QLatin1String("haiku");
        return oneMillion && !plain ? name + QStringLiteral("[1m]") : name;
    }
    return std::nullopt;
}
