/*
 * Reads a status listing line by line into entries of a known target and its state. Lines that do
 * not fit are skipped, so headings or unknown targets do no harm, but bad text, a repeated target
 * or a listing with no usable line fails as a whole.
 */
#include "model/HerdrIntegration.h"

#include "model/HerdrProtocol.h"
#include "platform/TextBlanks.h"

#include <QStringDecoder>

namespace {

const QString unrecognized =
    QStringLiteral("This Herdr version returned an unrecognized integration status. See the integration guide.");

bool recognized(const QString& state)
{
    // The open bracket is part of the match, so "current" without a bracketed part is not
    // recognised.
    return state == QLatin1String("not installed") || state.startsWith(QLatin1String("current ("))
           || state.startsWith(QLatin1String("outdated (")) || state.startsWith(QLatin1String("needs repair ("));
}

// The entry of one status line, or nothing for a line that is ignored.
std::optional<HerdrIntegration> readLine(const QString& line)
{
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    if (colon < 0) {
        return std::nullopt;
    }
    QString name = line.left(colon);
    // The marker must go before the lookup, since the target names do not include it.
    name.remove(QStringLiteral(" (experimental)"));
    if (!HerdrIntegration::targets().contains(name)) {
        return std::nullopt;
    }
    QString state = TextBlanks::trimmed(QStringView(line).sliced(colon + 1)).toString();
    // Herdr appends the hook file's path: "outdated (1.2) (/home/u/.codex/hooks.json)".
    const qsizetype path = state.indexOf(QLatin1String(" (/"));
    // The cut leaves "outdated (1.2)" in that example; the version's bracket stays because no
    // slash follows it.
    if (path >= 0) {
        state.truncate(path);
    }
    if (!recognized(state)) {
        return std::nullopt;
    }
    return HerdrIntegration{name, state};
}

} // namespace

const QSet<QString>& HerdrIntegration::targets()
{
    static const QSet<QString> names{
        QStringLiteral("pi"),       QStringLiteral("omp"),        QStringLiteral("claude"),
        QStringLiteral("codex"),    QStringLiteral("copilot"),    QStringLiteral("devin"),
        QStringLiteral("droid"),    QStringLiteral("kimi"),       QStringLiteral("opencode"),
        QStringLiteral("kilo"),     QStringLiteral("hermes"),     QStringLiteral("qodercli"),
        QStringLiteral("qwen"),     QStringLiteral("letta"),      QStringLiteral("cursor"),
        QStringLiteral("mastracode"), QStringLiteral("antigravity-cli"), QStringLiteral("grok"),
    };
    return names;
}

Result<QList<HerdrIntegration>> HerdrIntegration::parse(const QByteArray& output)
{
    // Stateless decoding makes a character cut off at the end of the output an error instead of
    // holding it back for more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(output);
    if (decoder.hasError()) {
        return HerdrProtocol::failure(QStringLiteral("Integration status is not valid text."));
    }
    QList<HerdrIntegration> entries;
    QSet<QString> seen;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        std::optional<HerdrIntegration> entry = readLine(line);
        if (!entry) {
            continue;
        }
        // Two usable lines for one target leave no way to tell which holds, so nothing is
        // returned. A skipped line does not count as the first.
        if (seen.contains(entry->id)) {
            return HerdrProtocol::failure(unrecognized);
        }
        // The id is copied into the set before the entry is moved from.
        seen.insert(entry->id);
        entries.append(std::move(*entry));
    }
    if (entries.isEmpty()) {
        return HerdrProtocol::failure(unrecognized);
    }
    return entries;
}
