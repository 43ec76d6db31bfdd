/*
 * Holds the fixed table of agent programs and answers questions about its rows. catalogue builds
 * the rows through the row helper, all keeps them in one static list, and find walks that list in
 * order. note chooses a sentence by testing the launchable flag before particular ids, and qHash
 * folds in the fields of a row so that rows can serve as hash keys.
 */
#include "model/HerdrProvider.h"

#include "model/AgentProvider.h"

namespace {

// A null `integration` becomes an absent value, which find and qHash test before reading it. The
// texts are read as Latin-1, so a row must keep to that character set.
HerdrProvider row(const char* id, const char* name, const char* executable, const char* integration, bool launchable)
{
    return HerdrProvider{QString::fromLatin1(id), QString::fromLatin1(name), QString::fromLatin1(executable),
                         integration ? std::optional<QString>(QString::fromLatin1(integration)) : std::nullopt,
                         launchable};
}

QList<HerdrProvider> catalogue()
{
    // The order counts twice: all hands it out unchanged, and find stops at the first match. Id,
    // executable and integration may differ within a row, so keep them apart: the "agy" row is
    // also found as "antigravity-cli".
    return {
        row("codex", "Codex", "codex", "codex", true),
        row("claude", "Claude Code", "claude", "claude", true),
        row("copilot", "GitHub Copilot CLI", "copilot", "copilot", true),
        row("cursor", "Cursor Agent CLI", "cursor-agent", "cursor", true),
        row("opencode", "OpenCode", "opencode", "opencode", true),
        row("pi", "Pi", "pi", "pi", true),
        row("omp", "OMP", "omp", "omp", true),
        row("droid", "Droid", "droid", "droid", true),
        row("devin", "Devin CLI", "devin", "devin", true),
        row("kimi", "Kimi Code CLI", "kimi", "kimi", true),
        row("kilo", "Kilo Code CLI", "kilo", "kilo", true),
        row("hermes", "Hermes Agent", "hermes", "hermes", true),
        row("qodercli", "Qoder CLI", "qodercli", "qodercli", true),
        row("qwen", "Qwen Code", "qwen", "qwen", true),
        row("letta", "Letta Code", "letta", "letta", true),
        row("mastracode", "MastraCode", "mastracode", "mastracode", true),
        row("grok", "Grok CLI", "grok", "grok", true),
        row("agy", "Antigravity CLI", "agy", "antigravity-cli", true),
        row("amp", "Amp", "amp", nullptr, true),
        row("kiro", "Kiro CLI", "kiro-cli", nullptr, true),
        row("maki", "Maki", "maki", nullptr, true),
        row("gemini", "Gemini CLI", "gemini", nullptr, true),
        row("cline", "Cline", "cline", nullptr, true),
        row("muse", "Muse Code", "muse", nullptr, true),
        row("command", "Command Code", "command", nullptr, false),
        row("crush", "Crush", "crush", nullptr, false),
        row("prime", "Prime Agent", "prime", nullptr, false),
    };
}

} // namespace

const QList<HerdrProvider>& HerdrProvider::all()
{
    static const QList<HerdrProvider> rows = catalogue();  // thread-safe one-time initialisation
    return rows;
}

std::optional<HerdrProvider> HerdrProvider::find(const QString& provider)
{
    for (const HerdrProvider& entry : all()) {
        // Case counts, and the executable is not looked at: "Codex" and "cursor-agent" both find
        // nothing.
        if (entry.id == provider || (entry.integration && *entry.integration == provider)) {
            return entry;
        }
    }
    return std::nullopt;
}

QString HerdrProvider::note() const
{
    // Has to come first, or a program that cannot be launched, such as "crush", would fall through
    // to the general sentence about the interactive terminal.
    if (!launchable) {
        return QStringLiteral("Connects automatically when this agent reports itself from a Herdr pane. Use its own launcher in Herdr.");
    }
    if (id == QLatin1String("letta")) {
        return QStringLiteral("Experimental integration. Interactive controls are available; setup may require attention.");
    }
    if (id == QLatin1String("gemini") || id == QLatin1String("cline")) {
        return QStringLiteral("Herdr marks detection as less tested. The interactive terminal remains available when status is uncertain.");
    }
    if (id == QLatin1String("omp") || id == QLatin1String("mastracode")) {
        return QStringLiteral("Install the integration for agent status. Interactive menus and approvals stay available in the terminal.");
    }
    if (providerOfProgram(id)) {
        return QStringLiteral("Formatted chat and interactive terminal controls.");
    }
    return QStringLiteral("Interactive terminal: chat, approvals, model menus, files and provider commands.");
}

size_t qHash(const HerdrProvider& provider, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, provider.id);
    seed = combine(seed, provider.name);
    seed = combine(seed, provider.executable);
    // The presence flag goes in before the value, so a missing integration still leaves its trace
    // in the hash. Equal rows must hash alike: leaving a field out would only cause more
    // collisions, but adding something that equality ignores would break lookups.
    seed = combine(seed, provider.integration.has_value() ? 1 : 0);
    if (provider.integration) {
        seed = combine(seed, *provider.integration);
    }
    return combine(seed, provider.launchable);
}
