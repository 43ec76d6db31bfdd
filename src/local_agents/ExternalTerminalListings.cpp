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

int inputRow(const PaneView& view)
{
    const bool blank = withoutBlanks(view.lines.value(view.cursorY)).isEmpty();
    return blank && view.cursorY > 0 ? view.cursorY - 1 : view.cursorY;
}

QString inputLine(const PaneView& view) { return withoutBlanks(view.lines.value(inputRow(view))); }

bool holds(const PaneView& view, const QString& text)
{
    // The end of the text is what a wrapped input line still shows next to the cursor.
    constexpr qsizetype endLength = 16;
    const QString typed = withoutBlanks(text);
    const QString line = inputLine(view);
    return !typed.isEmpty() && !line.isEmpty() && (line.contains(typed.right(endLength)) || typed.endsWith(line));
}

namespace {

// What a line gained over `empty`: the line less what it shares with it at its start and at its end.
QString addedTo(const QString& line, const QString& empty)
{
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
    return line.mid(start, end - start);
}

} // namespace

bool showsFoldMark(const QString& input, const QString& emptyInput, const QString& text)
{
    constexpr qsizetype run = 8;
    const QString added = addedTo(withoutBlanks(input), withoutBlanks(emptyInput));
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

namespace {

// Whether `shown` is `was` with the text in place of a part of it (nothing, or a placeholder), all blanks
// left out: what stands before the text begins `was`, what follows it ends `was`.
bool gained(const QString& was, const QString& shown, const QString& typed)
{
    if (shown == was) {
        return false;
    }
    for (qsizetype at = shown.indexOf(typed); at >= 0; at = shown.indexOf(typed, at + 1)) {
        const QStringView before = QStringView(shown).left(at);
        const QStringView after = QStringView(shown).mid(at + typed.size());
        if (before.size() + after.size() <= was.size() && was.startsWith(before) && was.endsWith(after)) {
            return true;
        }
    }
    return false;
}

} // namespace

Landing landing(const PaneView& before, const PaneView& after, const QString& text)
{
    const QString typed = withoutBlanks(text);
    // Only a screen whose bottom row is taken has scrolled to make room.
    const bool full = !after.lines.isEmpty() && !withoutBlanks(after.lines.constLast()).isEmpty();
    // The input line is the cursor's row; a blank one may also be a line break in the input above it.
    QList<int> rows{before.cursorY};
    if (before.cursorY > 0 && withoutBlanks(before.lines.value(before.cursorY)).isEmpty()) {
        rows.append(before.cursorY - 1);
    }
    bool framed = false;
    for (const int row : std::as_const(rows)) {
        const QString was = withoutBlanks(before.lines.value(row));
        for (int shift = 0; shift <= row && (shift == 0 || full); ++shift) {
            const int start = row - shift;
            if (start > 0 && after.lines.value(start - 1) != before.lines.value(row - 1)) {
                continue;
            }
            framed = true;
            const QString input = withoutBlanks(after.lines.value(start));
            if (input == was) {
                continue;  // the input line itself shows nothing new yet
            }
            QString shown;
            for (int line = start; line < after.lines.size() && shown.size() <= was.size() + typed.size(); ++line) {
                shown += withoutBlanks(after.lines.at(line));
                if (!typed.isEmpty() && gained(was, shown, typed)) {
                    return Landing::landed;
                }
            }
            if (typed.size() >= foldedLength && addedTo(input, was).size() <= longestMark
                && showsFoldMark(input, was, text)) {
                return Landing::folded;
            }
        }
    }
    if (full && typed.size() > foldedLength && after.lines != before.lines) {
        // Longer than the screen: its line's start scrolled off, and its end shows from the top row on,
        // followed by what followed the input line's start (a box's edge).
        const QString was = withoutBlanks(before.lines.value(before.cursorY));
        QString shown;
        for (const QString& line : after.lines) {
            shown += withoutBlanks(line);
            for (qsizetype edge = 0; edge <= was.size() && edge < shown.size(); ++edge) {
                const QStringView end = QStringView(shown).left(shown.size() - edge);
                if (end.size() >= foldedLength && end.size() < typed.size() && typed.endsWith(end)
                    && was.endsWith(QStringView(shown).right(edge))) {
                    return Landing::landed;
                }
            }
        }
    }
    return framed ? Landing::pending : Landing::movedOn;
}

bool asBefore(const PaneView& before, const PaneView& now)
{
    const int row = inputRow(before);
    if (withoutBlanks(now.lines.value(row)) != withoutBlanks(before.lines.value(row))) {
        return false;
    }
    for (int line = 0; line < row; ++line) {
        if (now.lines.value(line) != before.lines.value(line)) {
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
    using Host = TerminalHost;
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
