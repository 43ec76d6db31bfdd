#include "local_agents/ExternalTerminalListings.h"

#include "model/PromptMark.h"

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

QString paneViewFormat() { return QStringLiteral("#{pane_in_mode} #{cursor_y} #{cursor_x}"); }

namespace {

// The renditions a placeholder is told by.
struct Rendition {
    bool dim = false;
    bool inverse = false;
};

// The renditions the parameters of one "select graphic rendition" sequence leave the following cells in.
void render(QStringView parameters, Rendition& rendition)
{
    const QList<QStringView> values = parameters.split(QLatin1Char(';'));
    for (qsizetype at = 0; at < values.size(); ++at) {
        // A colour's own numbers ("38;5;2", "38;2;2;2;2") are no renditions of their own.
        const QStringView value = values[at].left(values[at].indexOf(QLatin1Char(':')));
        const int code = value.isEmpty() ? 0 : value.toInt();
        if (code == 0) {
            rendition = {};
        } else if (code == 2 || code == 22) {
            rendition.dim = code == 2;
        } else if (code == 7 || code == 27) {
            rendition.inverse = code == 7;
        } else if ((code == 38 || code == 48 || code == 58) && value.size() == values[at].size()) {
            const int kind = values.value(at + 1).toInt();
            at += kind == 5 ? 2 : kind == 2 ? 4 : 0;
        }
    }
}

// The length of the escape sequence at `at` (which holds ESC); the renditions it sets go into `rendition`.
qsizetype escapeAt(QStringView text, qsizetype at, Rendition& rendition)
{
    const QChar kind = at + 1 < text.size() ? text[at + 1] : QChar();
    if (kind == QLatin1Char('[')) {
        qsizetype end = at + 2;
        while (end < text.size() && (text[end].unicode() < 0x40 || text[end].unicode() > 0x7E)) {
            ++end;
        }
        if (end < text.size() && text[end] == QLatin1Char('m')) {
            render(text.mid(at + 2, end - at - 2), rendition);
        }
        return std::min(end + 1, text.size()) - at;
    }
    if (kind == QLatin1Char(']')) {
        // A string (a link's address), ended by BEL or ESC "\".
        for (qsizetype end = at + 2; end < text.size(); ++end) {
            if (text[end] == QChar(0x07)) {
                return end + 1 - at;
            }
            if (text[end] == QChar(0x1B) && end + 1 < text.size() && text[end + 1] == QLatin1Char('\\')) {
                return end + 2 - at;
            }
        }
        return text.size() - at;
    }
    return std::min<qsizetype>(2, text.size() - at);
}

} // namespace

std::optional<PaneView> paneView(const QString& output)
{
    QStringList rows = output.split(QLatin1Char('\n'));
    const QStringList fields = rows.takeFirst().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    bool read[3] = {false, false, false};
    const int mode = fields.value(0).toInt(&read[0]);
    const int cursorY = fields.value(1).toInt(&read[1]);
    const int cursorX = fields.value(2).toInt(&read[2]);
    if (fields.size() != 3 || !read[0] || !read[1] || !read[2] || mode < 0 || cursorY < 0 || cursorX < 0) {
        return std::nullopt;
    }
    if (!rows.isEmpty() && rows.constLast().isEmpty()) {
        rows.removeLast();  // the end of the last line
    }
    PaneView view{mode > 0, cursorY, {}, cursorX, {}};
    Rendition rendition;  // it holds on across rows
    for (const QString& row : std::as_const(rows)) {
        QString plain;
        QString solid;
        // An inverse cell just before dim ones is the program's own cursor over its placeholder's start.
        bool cursorCell = false;
        for (qsizetype at = 0; at < row.size();) {
            if (row[at] == QChar(0x1B)) {
                at += escapeAt(row, at, rendition);
                continue;
            }
            if (cursorCell && rendition.dim) {
                solid.back() = QLatin1Char(' ');
            }
            cursorCell = rendition.inverse && !rendition.dim;
            plain += row[at];
            solid += rendition.dim ? QLatin1Char(' ') : row[at];
            ++at;
        }
        view.lines << plain;
        view.solid << solid;
    }
    return view;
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
    if (after.lines == before.lines) {
        return Landing::pending;  // an unchanged screen shows nothing typed, whatever stood on it before
    }
    const QString typed = withoutBlanks(text);
    // Only a screen whose bottom row is taken has scrolled to make room.
    const bool full = !after.lines.isEmpty() && !withoutBlanks(after.lines.constLast()).isEmpty();
    // The input line is the cursor's row; a blank one may also be a line break in the input above it.
    QList<int> rows{before.cursorY};
    if (before.cursorY > 0 && withoutBlanks(before.lines.value(before.cursorY)).isEmpty()) {
        rows.append(before.cursorY - 1);
    }
    for (const int row : std::as_const(rows)) {
        const QString was = withoutBlanks(before.lines.value(row));
        // A scroll moves the input line onto a row the screen has: shifts that leave it below are none.
        const int fewest = std::max(1, row - int(after.lines.size()) + 1);
        for (int shift = 0; shift <= row && (shift == 0 || full); shift = shift == 0 ? fewest : shift + 1) {
            const int start = row - shift;
            if (start > 0 && after.lines.value(start - 1) != before.lines.value(row - 1)) {
                continue;
            }
            const QString input = withoutBlanks(after.lines.value(start));
            if (input == was) {
                continue;  // the input line itself shows nothing new yet
            }
            // The cursor stays on the rows the text took (or the blank one below them): a program that moved it
            // further has taken the keys and gone on to its next screen.
            const auto cursorOn = [&](int line) { return after.cursorY >= start && after.cursorY <= line + 1; };
            QString shown;
            for (int line = start; line < after.lines.size() && shown.size() <= was.size() + typed.size(); ++line) {
                shown += withoutBlanks(after.lines.at(line));
                if (!typed.isEmpty() && gained(was, shown, typed) && cursorOn(line)) {
                    return Landing::landed;
                }
            }
            if (typed.size() >= foldedLength && addedTo(input, was).size() <= longestMark
                && showsFoldMark(input, was, text) && cursorOn(start)) {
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
    return Landing::pending;
}

namespace {

// The row as its cells count: dim ones as blanks, where the attributes were read.
QString solidRow(const PaneView& view, int row)
{
    return view.solid.isEmpty() ? view.lines.value(row) : view.solid.value(row);
}

} // namespace

QString inputHeld(const PaneView& view) { return PromptMark::held(solidRow(view, inputRow(view))); }

QString inputShown(const PaneView& view)
{
    return inputHeld(view).isEmpty() ? QString() : PromptMark::held(view.lines.value(inputRow(view)));
}

bool holdsExactly(const PaneView& view, const QString& text)
{
    const QString typed = withoutBlanks(text);
    const int last = inputRow(view);
    if (typed.isEmpty() || last >= view.lines.size()) {
        return false;
    }
    // The row as it counts: no blanks, no box edges.
    const auto compact = [&](int row) {
        QString kept;
        for (const QChar c : solidRow(view, row)) {
            if (!c.isSpace() && !PromptMark::isBoxDrawing(c)) {
                kept += c;
            }
        }
        return kept;
    };
    // From the input line's last row up to where the line may begin: a row that begins with a mark, the
    // screen's top, or a row below one that holds nothing (a rule, a blank).
    QString rows;
    for (int first = last; first >= 0 && rows.size() <= typed.size() + 1; --first) {
        rows.prepend(compact(first));
        const bool marked = !rows.isEmpty() && PromptMark::isMark(rows.front());
        if (marked && QStringView(rows).mid(1) == typed) {
            return true;
        }
        if (rows == typed && (first == 0 || compact(first - 1).isEmpty())) {
            return true;
        }
    }
    return false;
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
