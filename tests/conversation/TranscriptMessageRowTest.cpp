#include "conversation/TranscriptMessageRow.h"

#include "conversation/ActivityEntry.h"
#include "conversation/LineClampLabel.h"
#include "conversation/ToolLine.h"
#include "support/CopiedText.h"

#include "platform/OutsideText.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

AgentTranscriptMessage message(const QString& role, const QString& text, std::optional<QString> timestamp = std::nullopt)
{
    return AgentTranscriptMessage{"m1", role, text, std::move(timestamp)};
}

// The label's text as its document holds it, and the colour of its first link.
struct Shown {
    QString text;
    QColor link;
    double lineSpacing = 0;  // added between lines
};

Shown shown(const TranscriptMessageRow& row)
{
    QTextDocument document;
    document.setHtml(row.textLabel()->text());
    Shown result{document.toPlainText(), {}, 0};
    const QTextBlockFormat format = document.begin().blockFormat();
    if (format.lineHeightType() == QTextBlockFormat::LineDistanceHeight) {
        result.lineSpacing = format.lineHeight();
    }
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().isAnchor() && !result.link.isValid()) {
                result.link = it.fragment().charFormat().foreground().color();
            }
        }
    }
    return result;
}

} // namespace

TEST(TranscriptMessageRow, ShowsTheTextAsTypedWithLinksInTheRoleColour)
{
    const QString text = "# Not a heading\n- not a list\n*em* and [the site](https://example.com) <b>x</b> <img src=a.png>";
    const QString expected = "# Not a heading\n- not a list\nem and the site <b>x</b> <img src=a.png>";
    const struct {
        const char* role;
        QColor link;
    } cases[] = {{"assistant", Theme::palette.accent.color()}, {"user", Theme::palette.white.color()}};
    for (const auto& c : cases) {
        TranscriptMessageRow row(message(c.role, text));
        const Shown seen = shown(row);
        EXPECT_EQ(seen.text, expected) << c.role;
        EXPECT_EQ(seen.link.rgb(), c.link.rgb()) << c.role;
        EXPECT_EQ(seen.lineSpacing, 3) << c.role;
    }
}

// Selected text copies as written: no invisible marks that a shell or Python would read, and
// right-to-left text cannot turn the paragraph's direction around.
TEST(TranscriptMessageRow, SelectedTextCopiesAsWrittenLeftToRight)
{
    const QString text = QStringLiteral("\u05e9\u05dc\u05d5\u05dd\npython3 -c 'print(1)'");
    for (const char* role : {"assistant", "user"}) {
        TranscriptMessageRow row(message(role, text));
        row.show();  // a label selects only while it is on screen
        EXPECT_EQ(copiedText(*row.textLabel()), text) << role;
        EXPECT_EQ(firstParagraphDirection(*row.textLabel()), Qt::LeftToRight) << role;
    }
    ActivityEntry activity(AgentTranscriptMessage{"a1", "activity", text, std::nullopt});
    activity.setExpanded(true);
    activity.show();
    EXPECT_EQ(copiedText(*activity.body()), text);
    EXPECT_EQ(firstParagraphDirection(*activity.body()), Qt::LeftToRight);
}

// A message of megabytes on one line lays out only its start.
TEST(TranscriptMessageRow, AHugeMessageShowsItsStart)
{
    const QString huge(4 * 1024 * 1024, QLatin1Char('x'));
    for (const char* role : {"assistant", "user"}) {
        TranscriptMessageRow row(message(role, huge));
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

TEST(TranscriptMessageRow, BubbleOnTheTrailingSideReplyOnTheLeading)
{
    TranscriptMessageRow user(message("user", "Short question"));
    user.resize(482, user.heightForWidth(482));
    user.show();
    EXPECT_EQ(user.textLabel()->geometry().right() + 1 + 14, 482);
    EXPECT_GT(user.textLabel()->x(), 56 + 14);

    TranscriptMessageRow reply(message("assistant", QString("word ").repeated(80)));
    reply.resize(482, reply.heightForWidth(482));
    reply.show();
    EXPECT_EQ(reply.textLabel()->geometry(), QRect(2, 4, 482 - 12 - 4, reply.textLabel()->height()));
    EXPECT_GT(reply.textLabel()->height(), 3 * 15);
}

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
        TranscriptMessageRow row(message("assistant", "hi", c.timestamp));
        const std::string name = c.timestamp.value_or("none").toStdString();
        EXPECT_EQ(row.timeLabel()->isVisibleTo(&row), c.shown) << name;
        if (c.shown) {
            const QDateTime when = *TranscriptMessageRow::time(c.timestamp);
            EXPECT_EQ(row.timeLabel()->text(), TranscriptMessageRow::timeText(when)) << name;
            EXPECT_FALSE(row.timeLabel()->text().contains(QString::number(when.toLocalTime().date().year()))) << name;
        }
    }
    EXPECT_EQ(TranscriptMessageRow::time("2026-12-14T09:05:00+02:00")->toUTC().time(), QTime(7, 5));
    const QDateTime morning(QDate(2026, 12, 14), QTime(9, 5, 42));
    EXPECT_EQ(TranscriptMessageRow::timeText(morning), QLocale().toString(morning.time(), QLocale::ShortFormat).remove(":42"));
}

TEST(TranscriptMessageRow, FormattedTextsAreCachedUpTo601)
{
    int serial = 0;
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

TEST(TranscriptMessageRow, CopyIsTheOnlyItemAndCopiesTheStoredText)
{
    const QString stored = "**bold** and `code`\n- item";
    TranscriptMessageRow row(message("assistant", stored));
    row.resize(482, 100);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), row.mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(&row, &event);
    auto* menu = row.findChild<QMenu*>();
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().first()->text(), "Copy");
    QApplication::clipboard()->setText("before");
    menu->actions().first()->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), stored);
    menu->close();
    // The text's own menu defers to the row's.
    EXPECT_EQ(row.textLabel()->contextMenuPolicy(), Qt::NoContextMenu);
}
