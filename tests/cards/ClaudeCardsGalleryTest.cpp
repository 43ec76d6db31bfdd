/*
 * Lays out permission and question cards in sample states, renders them and checks both the
 * widgets' geometry and the drawn pixels. A case builds a request with the `ClaudeCardRequests`
 * helpers, gives the card a callback that drops the answer, and calls `CardLayout::layOut` before
 * it reads positions or scroll ranges, which are not settled until then. Colours are sampled from
 * the rendered image with `Gallery::at`, at points in the card's own coordinates. The question
 * cases also click options or move the scroll bar to bring the card from one state to the next.
 */
#include "ui/CapsuleButton.h"
#include "cards/CappedScrollArea.h"
#include "cards/PermissionCard.h"
#include "cards/QuestionCard.h"
#include "cards/QuestionOption.h"
#include "cards/CardTheme.h"
#include "CardLayout.h"
#include "ClaudeCardRequests.h"
#include "support/CopiedText.h"
#include "support/Gallery.h"
#include "support/QuestionCardReading.h"
#include "ui/OverlayStyle.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QTest>

#include <gtest/gtest.h>

// The Claude Code cards in sample states, rendered to build/gallery. Each case checks what it drew.

using namespace ClaudeCardRequests;

namespace {

void ignore(const ClaudePermissionAnswer&) {}

// The card's 1-pixel border, seen at the middle of its top edge, carries `tint`'s hue.
void expectBorder(const QImage& image, const QWidget& card, const Theme::Rgba& tint)
{
    const QColor seen = Gallery::at(image, QPointF(card.width() / 2.0, 0.2));
    const QColor hue = tint.color();
    // A tint counts as warm when it has more red than blue. The drawn pixel must then lead by more
    // than 20 in the same channel, so a nearly grey border fails: with a warm tint, red 100
    // against blue 95 gives 100 > 115, which is false where true is expected.
    const bool redder = hue.red() > hue.blue();
    EXPECT_EQ(seen.red() > seen.blue() + 20, redder) << seen.name().toStdString();
    EXPECT_EQ(seen.blue() > seen.red() + 20, !redder) << seen.name().toStdString();
}

QString detailLines(int count)
{
    QString text;
    for (int i = 1; i <= count; ++i) {
        text += QStringLiteral("npm run build --workspace packages/app-%1\n").arg(i);
    }
    // Drops the newline after the last command; with it, a count of 2 would give a third, empty
    // line.
    return text.trimmed();
}

} // namespace

// The smallest request, a title with neither detail nor rules: the card then has no detail box at
// all, which `detail()` reports as null, and just two buttons.
TEST(Gallery, PermissionCardPlain)
{
    PermissionCard card(permission(QStringLiteral("Fetch a web page")), ignore);
    CardLayout::layOut(card);
    const QImage image = Gallery::renderBoth(card, QStringLiteral("permission-card-plain"));
    EXPECT_EQ(card.detail(), nullptr);
    EXPECT_EQ(card.buttons().size(), 2);
    expectBorder(image, card, Theme::permissionCard.border);
    // "Yes" is white on the accent colour.
    const QRect yes = card.buttons()[0]->geometry().translated(card.buttons()[0]->parentWidget()->pos());
    // A button's geometry is relative to its parent, so `yes` was shifted by the parent's position
    // to get card coordinates. The point lies four pixels inside the left edge at mid-height, to
    // meet the fill and not the label.
    EXPECT_EQ(Gallery::at(image, QPointF(yes.left() + 4, yes.center().y())), Theme::palette.accentFill.color());
    EXPECT_EQ(yes.height(), 30);
}

TEST(Gallery, PermissionCardRulesAndDetail)
{
    PermissionCard card(permission(QStringLiteral("Run a command"), QStringLiteral("npm test -- --watch=false"),
                                   {"Bash(npm test)", "Read"}),
                        ignore);
    CardLayout::layOut(card);
    const QImage image = Gallery::renderBoth(card, QStringLiteral("permission-card-rules-detail"));
    ASSERT_NE(card.detail(), nullptr);
    // One short line stays below the box's limit of 120, so the height here comes from the content
    // and not from the limit.
    EXPECT_LT(card.detail()->height(), 120);
    EXPECT_EQ(card.buttons().size(), 3);
    expectBorder(image, card, Theme::permissionCard.border);
}

TEST(Gallery, PermissionCardScrollingDetail)
{
    PermissionCard card(permission(QStringLiteral("Run a command"), detailLines(14), {"Bash(npm run build:*)"}), ignore);
    CardLayout::layOut(card);
    const QImage image = Gallery::renderBoth(card, QStringLiteral("permission-card-scrolling-detail"));
    ASSERT_NE(card.detail(), nullptr);
    // As many whole lines as 120 points hold.
    const int line = QFontMetrics(OverlayStyle::output()).lineSpacing();
    // The three height checks together allow a shortfall of less than one line. Leaving padding
    // aside, a line spacing of 17 lets seven lines take 119, which passes; six lines take 102,
    // which is not above 120 - 17 = 103 and fails.
    EXPECT_LE(card.detail()->height(), 120);
    EXPECT_GT(card.detail()->height(), 120 - line);
    EXPECT_EQ(card.detail()->height(), card.detail()->wholeHeight(120));
    // A range above zero means that the lines that did not fit can still be reached by scrolling.
    EXPECT_GT(card.detail()->verticalScrollBar()->maximum(), 0);
    expectBorder(image, card, Theme::permissionCard.border);
}

// A one-line command of 120 characters wraps in the box: its end, what is approved, is in sight. It wraps
// at its blanks, so "-DCMAKE_BUILD_TYPE=Release" stays one argument, and copies as it came.
TEST(Gallery, PermissionCardOneLineLongCommand)
{
    const QString command = QStringLiteral("cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build/release --target all --parallel 8");
    // Guards the sample itself: a shorter command might fit on one line and leave the wrapping
    // untested.
    ASSERT_EQ(command.size(), 120);
    PermissionCard card(permission(QStringLiteral("Build the release"), command, {"Bash(cmake:*)"}), ignore);
    CardLayout::layOut(card);
    const QImage image = Gallery::renderBoth(card, QStringLiteral("permission-card-one-line-long-command"));
    ASSERT_NE(card.detail(), nullptr);
    EXPECT_EQ(card.detail()->verticalScrollBar()->maximum(), 0) << "all of it in the box";
    auto* text = card.detail()->widget()->findChild<QPlainTextEdit*>();
    ASSERT_NE(text, nullptr);
    // `cursorRect` answers in viewport coordinates, so a cursor at the end of the document whose
    // left edge is within the viewport's width shows that the last character is not off to the
    // right.
    QTextCursor end(text->document());
    end.movePosition(QTextCursor::End);
    EXPECT_LE(text->cursorRect(end).left(), text->viewport()->width()) << "its end in view, nothing a scroll away";
    EXPECT_GE(text->height(), 2 * QFontMetrics(text->font()).lineSpacing());
    // The command has no newline of its own, so the ones found here are the wraps. Each line but
    // the last must end in a blank: a break after "-G " passes, one inside "build/release" does
    // not.
    const QStringList lines = text->toPlainText().split(QLatin1Char('\n'));
    ASSERT_GT(lines.size(), 1);
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        EXPECT_TRUE(lines[i].endsWith(QLatin1Char(' '))) << "broken inside an argument: " << lines[i].toStdString();
    }
    // The wraps are for display alone. If they came along in a copy, the pasted command would fall
    // apart into several lines.
    EXPECT_EQ(copiedText(*text), command);
    expectBorder(image, card, Theme::permissionCard.border);
}

TEST(Gallery, QuestionCardSingleSelect)
{
    QuestionCard card(questions({question(QStringLiteral("Which package manager should I use?"), {"npm", "pnpm", "yarn"})}),
                      ignore, [] {});
    CardLayout::layOut(card);
    const QImage image = Gallery::renderBoth(card, QStringLiteral("question-card-single"));
    // A lone single-select question has no Send button, while a lone multi-select question and a
    // request with two questions do.
    EXPECT_EQ(card.sendButton(), nullptr);
    expectBorder(image, card, Theme::questionCard.border);
    // The first option carries the keyboard highlight.
    const QuestionOption& first = card.option(0, 0);
    // `mapTo` turns a point in the row, six pixels inside its right edge at mid-height, into card
    // coordinates. The highlight is then checked by hue: blue has to lead red by more than 10.
    const QPoint corner = first.mapTo(&card, QPoint(first.width() - 6, first.height() / 2));
    const QColor tint = Gallery::at(image, corner);
    EXPECT_GT(tint.blue(), tint.red() + 10) << tint.name().toStdString();
}

TEST(Gallery, QuestionCardMultiSelectWithHeader)
{
    QuestionCard card(questions({question(QStringLiteral("Which checks should run before the release?"),
                                          {"Unit tests", "Lint", "Type check"}, true, QStringLiteral("Checks"))}),
                      ignore, [] {});
    CardLayout::layOut(card);
    // Chooses "Lint", the second option of the first question. With one option chosen, Send has to
    // be enabled.
    QTest::mouseClick(&card.option(0, 1), Qt::LeftButton);
    const QImage image = Gallery::renderBoth(card, QStringLiteral("question-card-multi-header"));
    ASSERT_NE(card.sendButton(), nullptr);
    EXPECT_TRUE(card.sendButton()->isEnabled());
    expectBorder(image, card, Theme::questionCard.border);
}

TEST(Gallery, QuestionCardThreeQuestionsScroll)
{
    QuestionCard card(questions({question(QStringLiteral("Which database?"), {"Postgres", "SQLite", "MySQL"}),
                                 question(QStringLiteral("Which test runner?"), {"Vitest", "Jest"}, false, QStringLiteral("Tests")),
                                 question(QStringLiteral("Which extras?"), {"Docker", "CI", "Docs"}, true)}),
                      ignore, [] {});
    CardLayout::layOut(card);
    const QImage image = Gallery::renderBoth(card, QStringLiteral("question-card-three-scrolling"));
    // As many whole rows as 340 points hold, and no blank beside a hidden one.
    EXPECT_LE(card.list().height(), 340);
    // The list may fall short of 340 by less than one option's height: with rows of 50, heights
    // from 291 to 340 pass. A lower list would have had room for one more row.
    EXPECT_GT(card.list().height(), 340 - card.option(0, 0).height());
    // A blank taller than the gap between sections would mean that a hidden row had left its space
    // empty in the view.
    EXPECT_LE(Gallery::tallestBlankIn(card.list()), int(Theme::questionCard.sectionSpacing));
    EXPECT_GT(card.list().verticalScrollBar()->maximum(), 0);
    expectBorder(image, card, Theme::questionCard.border);
}

// Each question stands in the list over its options. Moved on to the second question, the list shows it
// over its options; scrolled by hand part way down its options, a copy of it stands over the list's top;
// scrolled to the end, the third question over its options, over whole rows.
TEST(Gallery, QuestionCardKeepsEachQuestionOverItsOptions)
{
    const auto request = questions({question(QStringLiteral("Which database?"), {"Postgres", "SQLite", "MySQL"}),
                                    question(QStringLiteral("Which test runner?"), {"Vitest", "Jest"}, false, QStringLiteral("Tests")),
                                    question(QStringLiteral("Which extras?"), {"Docker", "CI", "Docs"}, true)});
    QuestionCard card(request, ignore, [] {});
    CardLayout::layOut(card);
    // Answering the first question moves the keys on to the second, and the list scrolls along.
    // The second `layOut` settles that movement before anything is read from the card.
    QTest::mouseClick(&card.option(0, 0), Qt::LeftButton);
    CardLayout::layOut(card);
    // Where the keys left it, no more than the spacing stands blank; scrolled by hand, the row the edge cuts
    // is masked away, and no more.
    const auto readsRight = [&](const char* state, int blank) {
        // Reads the questions and options in sight from top to bottom. The helpers report problems
        // as text, so the checks compare with an empty string and a failure prints the rows
        // concerned.
        const QList<QuestionCardReading::Read> reads = QuestionCardReading::readDown(card, request);
        EXPECT_EQ(QuestionCardReading::misread(reads, request).toStdString(), "") << state << ": " << QuestionCardReading::told(reads).toStdString();
        // The topmost entry must be a question, or the options below it would stand there without
        // the question they belong to.
        EXPECT_TRUE(!reads.isEmpty() && reads.first().heading) << state << ": " << QuestionCardReading::told(reads).toStdString();
        EXPECT_LE(Gallery::tallestBlankIn(card.list()), blank) << state;
        EXPECT_EQ(Gallery::cutAtTheEdge(card.list()).join(", ").toStdString(), "") << state;
        EXPECT_EQ(Gallery::blanksWhereMasked(card.list()).join(", ").toStdString(), "") << state;
        return reads;
    };
    // A scroll by hand can stop in the middle of a row, and that row is masked away. The blank
    // allowed is therefore one row more than the usual spacing: a row of 50 and a spacing of 12
    // allow 62.
    const int byHand = card.option(1, 0).height() + int(Theme::questionCard.sectionSpacing);
    (void)Gallery::renderBoth(card, QStringLiteral("question-card-three-second-current"));
    EXPECT_EQ(readsRight("moved on", int(Theme::questionCard.sectionSpacing)).first().text.toStdString(), "Which test runner?");
    // The second question itself is in view over its options, so no copy of it may be shown.
    EXPECT_FALSE(card.pinned().isVisible());
    // By hand, down to where the second question has gone above its options.
    QScrollBar& bar = *card.list().verticalScrollBar();
    ASSERT_GT(bar.maximum(), 0);
    const QWidget& content = *card.list().widget();
    // Scrolls to halfway down the second question. Its top is taken in the content's coordinates,
    // in which the bar's value counts too: a top at 200 and a height of 40 give 220, so the
    // question's upper half is out of sight and the pinned copy has to step in.
    bar.setValue(card.question(1).mapTo(&content, QPoint()).y() + card.question(1).height() / 2);
    (void)Gallery::renderBoth(card, QStringLiteral("question-card-three-scrolled-by-hand"));
    EXPECT_EQ(readsRight("by hand", byHand).first().text.toStdString(), "Which test runner?");
    EXPECT_TRUE(card.pinned().isVisible());
    // The second question was built with the header "Tests", and its copy must carry that as well.
    EXPECT_TRUE(card.pinned().findChild<QWidget*>(QStringLiteral("header"))) << "with its tag";
    bar.setValue(bar.maximum());
    (void)Gallery::renderBoth(card, QStringLiteral("question-card-three-scrolled-to-end"));
    readsRight("at the end", byHand);
    const QWidget& view = *card.list().viewport();
    // An empty mask means that the widget has none, so the whole viewport counts as shown.
    // Otherwise the visible part is taken as the mask's bounding box, in the same viewport
    // coordinates as `last`.
    const QRect shown = view.mask().isEmpty() ? view.rect() : view.mask().boundingRect();
    const QRect last(card.option(2, 2).mapTo(&view, QPoint()), card.option(2, 2).size());
    EXPECT_TRUE(shown.contains(last)) << "the last option whole";
}

TEST(Gallery, QuestionCardSendDisabledAndEnabled)
{
    const auto request = questions({question(QStringLiteral("Deploy now?"), {"Yes", "Later"}),
                                    question(QStringLiteral("Notify the team?"), {"Yes", "No"})});
    QuestionCard card(request, ignore, [] {});
    CardLayout::layOut(card);
    // Samples Send's fill four pixels inside its left edge at mid-height. The button is fetched
    // from the card on each call and must exist, as it does for a request with two questions.
    const auto sendFill = [&card](const QImage& image) {
        const CapsuleButton* send = card.sendButton();
        return Gallery::at(image, QPointF(send->mapTo(&card, QPoint(4, send->height() / 2))));
    };
    const QImage disabled = Gallery::renderBoth(card, QStringLiteral("question-card-send-disabled"));
    EXPECT_FALSE(card.sendButton()->isEnabled());
    EXPECT_NE(sendFill(disabled), Theme::palette.accentFill.color());
    QTest::mouseClick(&card.option(0, 0), Qt::LeftButton);
    // Answered, the first question moves the keys on to the second: each still reads over its own options.
    const QList<QuestionCardReading::Read> reads = QuestionCardReading::readDown(card, request);
    // In this text a question starts with "? " and entries are joined by " | ", so one comparison
    // covers which rows are in view, their order and the question each option follows.
    EXPECT_EQ(QuestionCardReading::told(reads).toStdString(), "? Deploy now? | Yes | Later | ? Notify the team? | Yes | No");
    // Chooses "No" for the second question. Now both questions have an answer, which is what Send
    // waits for.
    QTest::mouseClick(&card.option(1, 1), Qt::LeftButton);
    const QImage enabled = Gallery::renderBoth(card, QStringLiteral("question-card-send-enabled"));
    // The last answer has no further question to move on to, so the rows must read just as they
    // did before it.
    EXPECT_EQ(QuestionCardReading::told(QuestionCardReading::readDown(card, request)).toStdString(), QuestionCardReading::told(reads).toStdString());
    EXPECT_TRUE(card.sendButton()->isEnabled());
    EXPECT_EQ(sendFill(enabled), Theme::palette.accentFill.color());
}

// A card fills its widget, so no shadow has room around it: none is drawn, and nothing darkens the
// corners outside its rounded shape.
TEST(CardCorners, NothingIsDrawnOutsideTheRoundedShape)
{
    PermissionCard permissionCard(permission(QStringLiteral("Run a command"), detailLines(2)), ignore);
    QuestionCard questionCard(questions({question(QStringLiteral("Which database?"), {"Postgres", "SQLite"})}), ignore,
                              [] {});
    // The casts give the braced list a single element type; with two different pointer types the
    // loop would not compile.
    for (QWidget* card : {static_cast<QWidget*>(&permissionCard), static_cast<QWidget*>(&questionCard)}) {
        CardLayout::layOut(*card);
        const QImage image = Gallery::render(*card);
        const double w = card->width();
        const double h = card->height();
        // The points mirror each other across the card. In a width of 300 the columns run from 0
        // to 299, so w - 2 = 298 is the counterpart of 1, and w - 4 = 296 that of 3.
        for (const QPointF corner : {QPointF(1, 1), QPointF(w - 2, 1), QPointF(1, h - 2), QPointF(w - 2, h - 2),
                                     QPointF(3, h - 3), QPointF(w - 4, h - 3)}) {
            // An alpha of up to 2 out of 255 still passes as nothing drawn.
            EXPECT_LE(Gallery::at(image, corner).alpha(), 2)
                << card->metaObject()->className() << " at " << corner.x() << "," << corner.y();
        }
    }
}
