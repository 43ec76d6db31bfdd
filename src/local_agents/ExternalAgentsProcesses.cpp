#include "local_agents/ExternalAgents.h"
#include "platform/TextBlanks.h"

#include <QStringList>

namespace ExternalAgents {

namespace {

constexpr int kFieldCount = 11; // pid, ppid, uid, state, tty, five start words, command

// Splits at whitespace, dropping empty pieces, into at most `count` pieces: the last piece is the rest of
// the line after the whitespace character that follows the previous piece.
QStringList splitFields(const QString& line, int count)
{
    QStringList pieces;
    qsizetype start = -1;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (pieces.size() == count - 1) {
            pieces.append(line.mid(i));
            return pieces;
        }
        if (line.at(i).isSpace()) {
            if (start >= 0) {
                pieces.append(line.mid(start, i - start));
                start = -1;
            }
        } else if (start < 0) {
            start = i;
        }
    }
    if (start >= 0) {
        pieces.append(line.mid(start));
    }
    return pieces;
}

std::optional<ExternalProcess> parseLine(const QString& line, std::optional<int> uid)
{
    const QStringList pieces = splitFields(line, kFieldCount);
    if (pieces.size() != kFieldCount) {
        return std::nullopt;
    }
    bool pidOK = false;
    bool parentOK = false;
    const int pid = pieces.at(0).toInt(&pidOK);
    const int parent = pieces.at(1).toInt(&parentOK);
    if (!pidOK || !parentOK) {
        return std::nullopt;
    }
    bool uidOK = false;
    const int owner = pieces.at(2).toInt(&uidOK);
    if (uid && (!uidOK || owner != *uid)) {
        return std::nullopt;
    }
    if (pieces.at(3).contains(QLatin1Char('Z'))) {
        return std::nullopt;
    }
    ExternalProcess process;
    process.pid = pid;
    process.parent = parent;
    process.started = pieces.mid(5, 5).join(QLatin1Char(' '));
    process.executable = TextBlanks::trimmedSpacesAndTabs(pieces.at(10)).toString();
    // Linux ps shows "?" where the process has no terminal.
    process.tty = pieces.at(4) == QLatin1String("?") ? QStringLiteral("??") : pieces.at(4);
    process.uid = uidOK ? std::optional<int>(owner) : std::nullopt;
    return process;
}

} // namespace

QList<ExternalProcess> processes(const QString& table, std::optional<int> uid)
{
    QList<ExternalProcess> found;
    for (const QString& line : table.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (auto process = parseLine(line, uid)) {
            found.append(std::move(*process));
        }
    }
    return found;
}

} // namespace ExternalAgents
