/*
 * Builds single transcript entries from hand-made messages and checks what their text views,
 * labels and menus then hold: text, colours, geometry, layout counts, clicks and copies. Message
 * rows come from `roleMessage`, and `shown` reads a row's formatted document back into plain
 * values that can be compared. Where geometry matters, a row first gets a width and the height it
 * asks for at that width, and is then shown. The cache of formatted texts and the clipboard
 * outlive a single row, so the tests that use them first bring them to a known state.
 */
#include "conversation/TranscriptMessageRow.h"

#include "conversation/ActivityEntry.h"
#include "conversation/LineClampLabel.h"
#include "conversation/ToolLine.h"
#include "support/CopiedText.h"

#include "platform/OutsideText.h"
#include "ui/MessageText.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Every row gets the id "m1", so tests tell rows apart by role and text alone. Without `timestamp`
// the message carries no time at all, which is not the same as an unreadable one.
AgentTranscriptMessage roleMessage(const QString& role, const QString& text, std::optional<QString> timestamp = std::nullopt)
{
    return AgentTranscriptMessage{"m1", role, text, std::move(timestamp)};
}

// The label's text as its document holds it, and the colour of its first link.
struct Shown {
    QString text;
    // Stays an invalid colour when the text holds no link.
    QColor link;
    double lineSpacing = 0;  // added between lines
};

// Walks the document block by block and fragment by fragment, since a link's colour lives in the
// format of its fragment. The line spacing is read from the first block only.
Shown shown(const TranscriptMessageRow& row)
{
    const QTextDocument& document = *row.textView()->shown();
    Shown result{document.toPlainText(), {}, 0};
    const QTextBlockFormat format = document.begin().blockFormat();
    // Only with this type is the height a distance added between lines; with others it is a
    // percentage or a whole line's height, so the spacing then stays 0.
    if (format.lineHeightType() == QTextBlockFormat::LineDistanceHeight) {
        result.lineSpacing = format.lineHeight();
    }
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            // A colour once set is valid, so later links leave the first one's in place.
            if (it.fragment().charFormat().isAnchor() && !result.link.isValid()) {
                result.link = it.fragment().charFormat().foreground().color();
            }
        }
    }
    return result;
}

} // namespace

// Emphasis and links are resolved, while heading marks, list dashes, line breaks and HTML tags
// stay as typed. The link's colour depends on the role: accent text in a reply, white in a user's
// message.
TEST(TranscriptMessageRow, ShowsTheTextAsTypedWithLinksInTheRoleColour)
{
    const QString text = "# Not a heading\n- not a list\n*em* and [the site](https://example.com) <b>x</b> <img src=a.png>";
    const QString expected = "# Not a heading\n- not a list\nem and the site <b>x</b> <img src=a.png>";
    const struct {
        const char* role;
        QColor link;
    } cases[] = {{"assistant", Theme::palette.accentText.color()}, {"user", Theme::palette.white.color()}};
    for (const auto& c : cases) {
        TranscriptMessageRow row(roleMessage(c.role, text));
        const Shown seen = shown(row);
        EXPECT_EQ(seen.text, expected) << c.role;
        // `rgb()` leaves alpha out, so only red, green and blue have to match.
        EXPECT_EQ(seen.link.rgb(), c.link.rgb()) << c.role;
        EXPECT_EQ(seen.lineSpacing, 3) << c.role;
    }
}

// Selected text copies as written: no invisible marks that a shell or Python would read, and
// right-to-left text cannot turn the paragraph's direction around.
TEST(TranscriptMessageRow, SelectedTextCopiesAsWrittenLeftToRight)
{
    // The first line is Hebrew, so a direction taken from the first strong letter would be right
    // to left. The second line is a command, where an invisible mark in the copy would change what
    // is run.
    const QString text = QStringLiteral("\u05e9\u05dc\u05d5\u05dd\npython3 -c 'print(1)'");
    for (const char* role : {"assistant", "user"}) {
        TranscriptMessageRow row(roleMessage(role, text));
        row.show();  // a label selects only while it is on screen
        EXPECT_EQ(copiedText(*row.textView()), text) << role;
        EXPECT_EQ(firstParagraphDirection(*row.textView()), Qt::LeftToRight) << role;
    }
    ActivityEntry activity(AgentTranscriptMessage{"a1", "activity", text, std::nullopt});
    activity.setExpanded(true);
    activity.show();
    EXPECT_EQ(copiedText(*activity.body()), text);
    EXPECT_EQ(firstParagraphDirection(*activity.body()), Qt::LeftToRight);
}

// An activity entry, opened, shows what its title does not: the summary that is its title is left out,
// with its line when nothing else was on it.
TEST(TranscriptMessageRow, AnActivitysBodyLeavesOutTheSummaryItsTitleShows)
{
    // A summary alone on its line takes the line break with it, so no blank line is left. Inside a
    // line only the element goes: the spaces on both sides of "Built" stay, which gives two in
    // "Done:  in 3 s". Without a closing tag nothing is cut.
    const struct {
        QString text;
        QString body;
    } cases[] = {
        {"<task-notification>\n<summary>Tests passed</summary>\n<result>12 of 12</result>\n</task-notification>",
         "<task-notification>\n<result>12 of 12</result>\n</task-notification>"},
        {"Done: <summary>Built</summary> in 3 s", "Done:  in 3 s"},
        {"<summary>Only</summary>", ""},
        {"<summary>Tests passed</summary>\n12 of 12\nall green", "12 of 12\nall green"},
        {"no summary here", "no summary here"},
        {"<summary>unclosed", "<summary>unclosed"},
    };
    for (const auto& c : cases) {
        ActivityEntry activity(AgentTranscriptMessage{"a1", "activity", c.text, std::nullopt});
        activity.setExpanded(true);
        activity.show();
        EXPECT_EQ(copiedText(*activity.body()), c.body) << c.text.toStdString();
    }
}

// A message of megabytes on one line lays out only its start.
TEST(TranscriptMessageRow, AHugeMessageShowsItsStart)
{
    // 4 MB cut at 64 KB leaves 4 − 0.0625 = 3.9375 MB, reported as "3.9 MB more". The 32
    // characters allowed beyond 64 KB make room for that note.
    const QString huge(4 * 1024 * 1024, QLatin1Char('x'));
    for (const char* role : {"assistant", "user"}) {
        TranscriptMessageRow row(roleMessage(role, huge));
        const QString text = shown(row).text;
        EXPECT_LE(text.size(), 64 * 1024 + 32) << role;
        EXPECT_TRUE(text.endsWith(QStringLiteral("… (3.9 MB more)"))) << role;
    }
    // A tool's input and an activity's body, likewise.
    const ToolLine tool(AgentTranscriptMessage{"t1", "tool", huge, std::nullopt});
    EXPECT_LE(tool.textLabel()->text().size(), 64 * 1024 + 32);
    EXPECT_LE(tool.toolTip().size(), 64 * 1024 + 64);
    const ActivityEntry activity(AgentTranscriptMessage{"a1", "activity", huge, std::nullopt});
    EXPECT_LE(activity.body()->text().size(), 64 * 1024 + 32);
}

// At a row width of 482 the user's text ends 14 pixels before the right edge, and a short one
// starts right of x = 70. A reply starts at x = 2 and is 482 − 12 − 4 = 466 wide, whatever its
// length.
TEST(TranscriptMessageRow, BubbleOnTheTrailingSideReplyOnTheLeading)
{
    TranscriptMessageRow user(roleMessage("user", "Short question"));
    user.resize(482, user.heightForWidth(482));
    user.show();
    // `QRect::right()` is the last pixel inside the rectangle, so 1 is added to reach the edge
    // itself.
    EXPECT_EQ(user.textView()->geometry().right() + 1 + 14, 482);
    EXPECT_GT(user.textView()->x(), 56 + 14);

    TranscriptMessageRow reply(roleMessage("assistant", QString("word ").repeated(80)));
    reply.resize(482, reply.heightForWidth(482));
    reply.show();
    EXPECT_EQ(reply.textView()->geometry(), QRect(2, 4, 482 - 12 - 4, reply.textView()->height()));
    EXPECT_GT(reply.textView()->height(), 3 * 15);
}

// A question longer than a line takes all the bubble's room, one that fits is hugged by its bubble.
TEST(TranscriptMessageRow, BubbleTakesTheRoomALongLineNeeds)
{
    // `whole` means the text starts at the leftmost place a bubble allows, x = 56 + 14 = 70, which
    // leaves it 482 − 70 − 14 = 398 pixels. A hugged text starts further right, and both end at
    // the same right edge.
    const struct {
        QString text;
        bool whole;
    } cases[] = {
        {QString("word ").repeated(60), true},
        {QString(300, QLatin1Char('i')), true},  // narrow letters, still wider than the room
        {"Short\nlines\nonly", false},
    };
    for (const auto& c : cases) {
        TranscriptMessageRow user(roleMessage("user", c.text));
        user.resize(482, user.heightForWidth(482));
        user.show();
        EXPECT_EQ(user.textView()->x() == 56 + 14, c.whole) << c.text.left(20).toStdString();
        EXPECT_EQ(user.textView()->geometry().right() + 1 + 14, 482);
    }
}

// The text is laid out once for each width it is shown at, not again to paint it or when asked again.
TEST(TranscriptMessageRow, TextLaidOutOncePerWidth)
{
    TranscriptMessageRow reply(roleMessage("assistant", QString("A reply that wraps over a few lines. ").repeated(40)));
    EXPECT_EQ(reply.textView()->layouts(), 0);  // built, not yet shown: nothing laid out
    reply.resize(482, reply.heightForWidth(482));
    reply.show();
    (void)reply.grab();
    // Asks again for a width already laid out; the count of 1 below shows that neither this nor
    // the painting did the work twice.
    EXPECT_EQ(reply.heightForWidth(482), reply.height());
    EXPECT_EQ(reply.textView()->layouts(), 1);
    reply.resize(300, reply.heightForWidth(300));
    (void)reply.grab();
    EXPECT_EQ(reply.textView()->layouts(), 2);
    // Asked after the last count, so a layout made for the old width cannot disturb it.
    EXPECT_GT(reply.height(), reply.heightForWidth(482));
}

// A link in a message is reported when clicked, and only links that open outside are opened.
TEST(TranscriptMessageRow, ClickedLinkIsReported)
{
    TranscriptMessageRow reply(roleMessage("assistant", "See [the site](https://example.com/a) for more."));
    reply.resize(482, reply.heightForWidth(482));
    reply.show();
    MessageText& text = *reply.textView();
    QStringList clicked;
    QObject::connect(&text, &MessageText::linkActivated, [&](const QString& link) { clicked << link; });
    // Searches the formatted text, where only the link's label is left of the Markdown.
    const QTextCursor link = text.document()->find("the site");
    ASSERT_FALSE(link.isNull());
    QTextCursor middle(text.document());
    // Three characters in is between "the" and the space, well inside the link, so the click does
    // not land on its edge.
    middle.setPosition(link.selectionStart() + 3);
    const QPoint at = text.cursorRect(middle).center();
    // `cursorRect` gives viewport coordinates, so the click goes to the viewport and not to the
    // text view.
    QTest::mouseClick(text.viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(clicked, QStringList{"https://example.com/a"});
}

// A time shows only for a date and time with a zone, either "Z" or an offset; fractions of a
// second are optional. A missing zone, a bare date, other words or no timestamp leave the label
// hidden.
TEST(TranscriptMessageRow, TimesOnlyForInternetDateTimes)
{
    const QDateTime yesterday = QDateTime::currentDateTimeUtc().addDays(-1);
    const struct {
        std::optional<QString> timestamp;
        bool shown;
    } cases[] = {
        {"2026-12-14T09:05:00Z", true},
        {"2026-12-14T09:05:00.123Z", true},
        {"2026-12-14T09:05:00.123456+02:00", true},
        {"2026-12-14T09:05:00", false},
        {"2026-12-14", false},
        {"yesterday", false},
        {std::nullopt, false},
        {yesterday.toString(Qt::ISODate), true},
    };
    for (const auto& c : cases) {
        TranscriptMessageRow row(roleMessage("assistant", "hi", c.timestamp));
        const std::string name = c.timestamp.value_or("none").toStdString();
        // `isVisibleTo` tells whether the label would show if the row did, so the row need not be
        // on screen.
        EXPECT_EQ(row.timeLabel()->isVisibleTo(&row), c.shown) << name;
        if (c.shown) {
            const QDateTime when = *TranscriptMessageRow::time(c.timestamp);
            EXPECT_EQ(row.timeLabel()->text(), TranscriptMessageRow::timeText(when)) << name;
            EXPECT_FALSE(row.timeLabel()->text().contains(QString::number(when.toLocalTime().date().year()))) << name;
        }
    }
    // 09:05 at two hours ahead of UTC is 07:05 UTC, so the offset is applied and not just
    // accepted.
    EXPECT_EQ(TranscriptMessageRow::time("2026-12-14T09:05:00+02:00")->toUTC().time(), QTime(7, 5));
    // 42 seconds occur in neither the hour nor the minute, so removing ":42" drops just the
    // seconds in locales whose short format has them.
    const QDateTime morning(QDate(2026, 12, 14), QTime(9, 5, 42));
    EXPECT_EQ(TranscriptMessageRow::timeText(morning), QLocale().toString(morning.time(), QLocale::ShortFormat).remove(":42"));
}

// The cache is static and may already hold texts of earlier tests, so the counts are compared with
// `before` or driven to the limit, not assumed to start at 0. With 601 texts held, one more new
// text brings the count to 1, not 602.
TEST(TranscriptMessageRow, FormattedTextsAreCachedUpTo601)
{
    int serial = 0;
    // Each filler must be new: a text already cached does not raise the count, and the loop below
    // would never end.
    const auto fresh = [&serial] { return QStringLiteral("cache filler %1").arg(++serial); };
    (void)TranscriptMessageRow::markdown("shared *text*");
    const qsizetype before = TranscriptMessageRow::formattedCount();
    (void)TranscriptMessageRow::markdown("shared *text*");
    EXPECT_EQ(TranscriptMessageRow::formattedCount(), before);
    while (TranscriptMessageRow::formattedCount() < 601) {
        (void)TranscriptMessageRow::markdown(fresh());
    }
    (void)TranscriptMessageRow::markdown(fresh());
    EXPECT_EQ(TranscriptMessageRow::formattedCount(), 1);
}

// The stored text is Markdown, so a copy of the formatted text would lack its asterisks and
// backticks and fail the comparison.
TEST(TranscriptMessageRow, CopyIsTheOnlyItemAndCopiesTheStoredText)
{
    const QString stored = "**bold** and `code`\n- item";
    TranscriptMessageRow row(roleMessage("assistant", stored));
    row.resize(482, 100);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), row.mapToGlobal(QPoint(10, 10)));
    // The event is handled before this returns, so the menu has to open without waiting for a
    // choice, and can be looked up right after.
    QApplication::sendEvent(&row, &event);
    auto* menu = row.findChild<QMenu*>();
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().first()->text(), "Copy");
    // Replaces whatever the clipboard held, so the check below passes only if the action wrote to
    // it.
    QApplication::clipboard()->setText("before");
    menu->actions().first()->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), stored);
    menu->close();
    // The text's own menu defers to the row's.
    EXPECT_EQ(row.textView()->contextMenuPolicy(), Qt::NoContextMenu);
}
