/*
 * Splits terminal text in two passes: the first gathers lines into chunks, the second numbers the
 * chunks and marks those that look like code. Lines are tested in trimmed form but stored
 * untrimmed, so the indentation the second pass looks for survives.
 */
#include "model/AgentReadingStyle.h"

#include "platform/TextBlanks.h"

#include <QStringList>

namespace AgentReadingStyle {

namespace {

constexpr qsizetype ruleMinimum = 9;

// Every rule character is one UTF-16 unit that combines with nothing, so units count characters here.
bool isRule(QStringView line)
{
    // Shorter runs stay in the text: eight "─" are kept, nine are a rule.
    if (line.size() < ruleMinimum) {
        return false;
    }
    for (const QChar c : line) {
        const char16_t u = c.unicode();
        if (u != 0x2500 && u != 0x2501 && u != u'_' && u != 0x2014) {
            return false;
        }
    }
    return true;
}

// The whole line must be the prompt sign; "> quoted" remains text.
bool isPrompt(QStringView line) { return line == u"\u276f" || line == u">"; }

bool isMonospaced(const QString& chunk)
{
    if (chunk.contains(QLatin1String("```"))) {
        return true;
    }
    for (const QStringView line : QStringView(chunk).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("    ")) || line.startsWith(QLatin1Char('\t'))) {
            return true;
        }
    }
    return false;
}

} // namespace

QList<Block> blocks(const QString& text)
{
    QStringList chunks;
    QStringList group;
    bool fenced = false;
    // Closing an empty group does nothing, so several blank lines in a row make no empty chunks.
    const auto close = [&] {
        if (!group.isEmpty()) {
            chunks.append(group.join(QLatin1Char('\n')));
            group.clear();
        }
    };
    for (const QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        const QStringView trimmed = TextBlanks::trimmedSpacesAndTabs(line);
        // The fence line is kept, which is how isMonospaced() later recognises the chunk. A fence
        // that is not closed runs to the end of the text.
        if (trimmed.startsWith(QLatin1String("```"))) {
            group.append(line.toString());
            fenced = !fenced;
            continue;
        }
        // For "a", blank, "```", "x", blank, "y", "```", the first blank closes block 0 ("a"); the
        // second is inside the fence and stays in block 1.
        if (!fenced && (isRule(trimmed) || isPrompt(trimmed))) {
            close();
        } else if (!trimmed.isEmpty() || fenced) {
            group.append(line.toString());
        } else {
            close();
        }
    }
    close();

    QList<Block> result;
    for (int i = 0; i < chunks.size(); ++i) {
        result.append({i, chunks[i], isMonospaced(chunks[i])});
    }
    return result;
}

} // namespace AgentReadingStyle
