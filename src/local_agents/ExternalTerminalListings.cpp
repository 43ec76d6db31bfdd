#include "local_agents/ExternalTerminalListings.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace ExternalTerminalListings {

namespace {

bool isTmuxServer(const QString& command)
{
    return command == QLatin1String("tmux: server") || QFileInfo(command).fileName() == QLatin1String("tmux");
}

QString withoutBlanks(const QString& text)
{
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text) {
        if (!c.isSpace()) {
            kept += c;
        }
    }
    return kept;
}

} // namespace

QString paneViewFormat() { return QStringLiteral("#{pane_in_mode} #{cursor_y}"); }

std::optional<PaneView> paneView(const QString& output)
{
    QStringList lines = output.split(QLatin1Char('\n'));
    const QStringList fields = lines.takeFirst().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    bool modeRead = false;
    bool cursorRead = false;
    const int mode = fields.value(0).toInt(&modeRead);
    const int cursorY = fields.value(1).toInt(&cursorRead);
    if (fields.size() != 2 || !modeRead || !cursorRead || mode < 0 || cursorY < 0) {
        return std::nullopt;
    }
    if (!lines.isEmpty() && lines.constLast().isEmpty()) {
        lines.removeLast();  // the end of the last line
    }
    return PaneView{mode > 0, cursorY, lines};
}

QString inputLine(const PaneView& view)
{
    const QString line = withoutBlanks(view.lines.value(view.cursorY));
    return line.isEmpty() && view.cursorY > 0 ? withoutBlanks(view.lines.value(view.cursorY - 1)) : line;
}

bool holds(const PaneView& view, const QString& text)
{
    // The end of the text is what a wrapped input line still shows next to the cursor.
    constexpr qsizetype endLength = 16;
    const QString typed = withoutBlanks(text);
    const QString line = inputLine(view);
    return !typed.isEmpty() && !line.isEmpty() && (line.contains(typed.right(endLength)) || typed.endsWith(line));
}

bool showsFoldMark(const QString& input, const QString& emptyInput, const QString& text)
{
    constexpr qsizetype run = 8;
    const QString line = withoutBlanks(input);
    const QString empty = withoutBlanks(emptyInput);
    qsizetype start = 0;
    while (start < line.size() && start < empty.size() && line.at(start) == empty.at(start)) {
        ++start;
    }
    qsizetype end = line.size();
    qsizetype emptyEnd = empty.size();
    while (end > start && emptyEnd > start && line.at(end - 1) == empty.at(emptyEnd - 1)) {
        --end;
        --emptyEnd;
    }
    const QString added = line.mid(start, end - start);
    const QString typed = withoutBlanks(text);
    if (added.isEmpty()) {
        return false;
    }
    const qsizetype length = std::min(run, added.size());
    for (qsizetype at = 0; at + length <= added.size(); ++at) {
        if (typed.contains(QStringView(added).mid(at, length))) {
            return false;
        }
    }
    return true;
}

std::optional<QString> paneOn(const QString& listing, const QString& device)
{
    static const QRegularExpression paneID(QStringLiteral("^%[0-9]+$"));
    for (const QString& line : listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList fields = line.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (fields.size() == 2 && fields.at(0) == device && paneID.match(fields.at(1)).hasMatch()) {
            return fields.at(1);
        }
    }
    return std::nullopt;
}

ParentStep parentStep(const QString& output)
{
    using Host = ExternalTerminalInput::Host;
    const QString line = output.trimmed();
    const qsizetype blank = line.indexOf(QLatin1Char(' '));
    if (blank < 0) {
        return {std::nullopt, true, 0};
    }
    const QString command = line.mid(blank + 1).trimmed();
    if (command.endsWith(QLatin1String("Terminal.app/Contents/MacOS/Terminal"))) {
        return {Host::terminal, false, 0};
    }
    if (command.endsWith(QLatin1String("Ghostty.app/Contents/MacOS/ghostty"))) {
        return {Host::ghostty, false, 0};
    }
    if (QFileInfo(command).fileName() == QLatin1String("herdr")) {
        return {std::nullopt, true, 0};
    }
    if (isTmuxServer(command)) {
        return {Host::tmux, false, 0};
    }
    bool ok = false;
    const int parent = line.left(blank).toInt(&ok);
    return {std::nullopt, false, ok ? parent : 0};
}

} // namespace ExternalTerminalListings
