#include "support/CopiedText.h"
#include "ui/CommandBreaks.h"
#include "ui/OutsideTextView.h"
#include "ui/OverlayStyle.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The width of `columns` characters of the monospaced output face, and a little to spare.
double columnsWide(int columns) { return columns * QFontMetricsF(OverlayStyle::output()).horizontalAdvance(QLatin1Char('x')) + 0.5; }

} // namespace

// A command breaks only at its blanks, a token that does not fit what is left going on to the next line;
// a token longer than a whole line breaks anywhere in it, a middle hyphen or slash included, but never
// right after the hyphens that start it. Qt's own breaks put "-G Ninja -" on one line and "DCMAKE_…" on
// the next, and "build-" before "release".
TEST(CommandBreaks, BreakAtBlanksAndNeverRightAfterALeadingHyphen)
{
    const struct {
        const char* command;
        int columns;
        QStringList lines;
    } cases[] = {
        {"cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release", 40,
         {"cmake -S . -B build/release -G Ninja ", "-DCMAKE_BUILD_TYPE=Release"}},
        {"make build-release", 14, {"make ", "build-release"}},
        {"npm test -- --watch=false", 40, {"npm test -- --watch=false"}},
        {"cat /var/log/syslog", 12, {"cat ", "/var/log/sys", "log"}},
        {"abc-defghij", 4, {"abc-", "defg", "hij"}},
        {"x -abcdefgh", 2, {"x ", "-a", "bc", "de", "fg", "h"}},
        {"-Dx", 1, {"-D", "x"}},
        {"ls --all", 2, {"ls ", "--a", "ll"}},
        {"----", 2, {"--", "--"}},
        {"a  b  ", 2, {"a  ", "b  "}},
    };
    const QFontMetricsF metrics(OverlayStyle::output());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(CommandBreaks::lines(QString::fromUtf8(c.command), metrics, columnsWide(c.columns)), c.lines);
    }
}

// A command's view shows those lines at its width and breaks them again when it is resized; what the user
// selects and copies is the command as it came, without the breaks.
TEST(CommandBreaks, ACommandsViewShowsItsLinesAndCopiesTheCommand)
{
    const QString command = QStringLiteral("cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release\nninja -C build/release");
    OutsideTextView view(OverlayStyle::output(), Theme::palette.primary, OutsideTextView::Wrap::command);
    view.setOutsideText(command);
    view.show();
    const QStringList ninja{QStringLiteral("ninja -C build/release")};
    const struct {
        int columns;
        QStringList lines;
    } widths[] = {
        {40, QStringList{"cmake -S . -B build/release -G Ninja ", "-DCMAKE_BUILD_TYPE=Release"} + ninja},
        {20, QStringList{"cmake -S . -B ", "build/release -G ", "Ninja ", "-DCMAKE_BUILD_TYPE=R", "elease"}
                 + QStringList{"ninja -C ", "build/release"}},
    };
    for (const auto& w : widths) {
        SCOPED_TRACE(w.columns);
        view.resize(int(std::ceil(columnsWide(w.columns))) + 2, 200);
        // The view takes its lines' height and hides its scroll bar in calls it queued for itself.
        QCoreApplication::processEvents();
        EXPECT_FALSE(view.verticalScrollBar()->isVisible());
        EXPECT_EQ(view.toPlainText().split(QLatin1Char('\n')), w.lines);
        EXPECT_EQ(copiedText(view), command);
    }
}
