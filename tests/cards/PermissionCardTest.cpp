/*
 * Builds PermissionCards from made-up requests and checks their wording, the answers they give,
 * how the keyboard moves through them and how the detail box is sized and scrolled. The permission
 * helper takes a title, then a detail text and a list of rules, both of which may be left out;
 * AnswerSpy collects the answers where a test needs them, and an empty callback stands in
 * elsewhere. Tests that measure heights lay the card out first, since sizes mean nothing before
 * that. Tests that depend on focus also show and activate the window.
 */
#include "ui/CapsuleButton.h"
#include "cards/CappedScrollArea.h"
#include "cards/CardTheme.h"
#include "cards/PermissionCard.h"
#include "ui/OutsideTextView.h"
#include "CardLayout.h"
#include "ClaudeCardRequests.h"
#include "support/CopiedText.h"
#include "ui/FocusRing.h"
#include "ui/LineField.h"

#include <QApplication>
#include <QVBoxLayout>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QLayout>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextLayout>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

using namespace ClaudeCardRequests;

namespace {

// Keeps the order of buttons(), so a comparison checks wording and order at once. The tests index
// by that order: with rules, 1 is "Yes, don't ask again" and 2 is "No"; without rules there are
// two buttons and 1 is "No".
QStringList titles(const PermissionCard& card)
{
    QStringList result;
    for (const CapsuleButton* button : card.buttons()) {
        result.append(button->text());
    }
    return result;
}


} // namespace

TEST(PermissionCard, TitleLineLowerCasesTheFirstCharacterOnly)
{
    const struct {
        QString title;
        QString line;
    } cases[] = {
        {QStringLiteral("Run a command"), QStringLiteral("Claude wants to run a command")},
        {QStringLiteral("X"), QStringLiteral("Claude wants to x")},
        {QString(), QStringLiteral("Claude wants to ")},
        {QStringLiteral("E\u0301dit Ünïcode"), QStringLiteral("Claude wants to e\u0301dit Ünïcode")},
        {QStringLiteral("Bash"), QStringLiteral("Claude wants to bash")},
    };
    for (const auto& sample : cases) {
        EXPECT_EQ(PermissionCard::titleLine(sample.title), sample.line) << sample.title.toStdString();
        PermissionCard card(permission(sample.title), [](const ClaudePermissionAnswer&) {});
        EXPECT_EQ(unisolated(card.title().text()), sample.line);
        EXPECT_EQ(card.title().textFormat(), Qt::PlainText);
    }
    // The first character here is "<", which has no lower case, so the "E" of "Edit" keeps its
    // capital and the tags show as typed.
    PermissionCard markup(permission(QStringLiteral("<b>Edit</b> a file")), [](const ClaudePermissionAnswer&) {});
    EXPECT_EQ(unisolated(markup.title().text()), QStringLiteral("Claude wants to <b>Edit</b> a file"));
    EXPECT_EQ(markup.title().textFormat(), Qt::PlainText);
}

TEST(PermissionCard, ButtonsFollowTheRulesAndEachClickAnswersOnce)
{
    PermissionCard plain(permission(QStringLiteral("Run a command")), [](const ClaudePermissionAnswer&) {});
    // With no rules offered there is nothing to allow for good, so the middle button is absent.
    EXPECT_EQ(titles(plain), (QStringList{"Yes", "No"}));

    AnswerSpy spy;
    PermissionCard card(permission(QStringLiteral("Run a command"), {}, {"Bash(npm test)", "Read"}), spy.action());
    // An assertion that stops the test, because the lines below index three buttons.
    ASSERT_EQ(titles(card), (QStringList{"Yes", "Yes, don't ask again", "No"}));
    EXPECT_EQ(unisolated(card.buttons()[1]->toolTip()), QStringLiteral("Allow from now on: Bash(npm test), Read"));
    EXPECT_TRUE(card.buttons()[0]->isOn());
    EXPECT_FALSE(card.buttons()[2]->isOn());

    const ClaudePermissionAnswer::Kind kinds[] = {ClaudePermissionAnswer::Kind::allow,
                                                  ClaudePermissionAnswer::Kind::allowAlways,
                                                  ClaudePermissionAnswer::Kind::deny};
    // The same card is clicked three times: it does not lock after an answer, and each click adds
    // exactly one.
    for (int i = 0; i < 3; ++i) {
        QTest::mouseClick(card.buttons()[i], Qt::LeftButton);
        ASSERT_EQ(spy.answers.size(), i + 1);
        EXPECT_EQ(spy.answers.last().kind, kinds[i]);
        // A plain "No" carries no message at all, which sets it apart from a refusal typed in the
        // field.
        EXPECT_FALSE(spy.answers.last().message.has_value());
    }
}

// The card has no keys of its own: Tab reaches each answer in turn, ringed, and Space gives it; a click gives it
// too but leaves the keyboard where it was.
TEST(PermissionCard, TabReachesEachAnswerAndSpaceGivesIt)
{
    AnswerSpy spy;
    QWidget window;
    // The draft sits above the card, so Tab leaves it into the card and comes back round to it
    // after the card's last stop.
    auto* column = new QVBoxLayout(&window);
    auto* draft = new QLineEdit;
    column->addWidget(draft);
    auto* card = new PermissionCard(permission(QStringLiteral("Run a command"), QStringLiteral("npm test"), {"Bash(npm test)"}),
                                    spy.action());
    column->addWidget(card);
    window.show();
    QApplication::setActiveWindow(&window);
    // Keyboard focus is given only inside the active window, so without this wait the focus checks
    // below could fail by chance.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    draft->setFocus(Qt::OtherFocusReason);

    QTest::mouseClick(card->buttons()[0], Qt::LeftButton);
    EXPECT_EQ(spy.answers.size(), 1);
    EXPECT_TRUE(draft->hasFocus());

    QList<QWidget*> reached;
    // Ends when focus is back on the draft, which takes six steps: the detail, three buttons, the
    // field, the draft. The bound of eight stops the loop if focus gets stuck somewhere.
    for (int step = 0; step < 8 && (reached.isEmpty() || reached.last() != draft); ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached.append(QApplication::focusWidget());
    }
    // The command's text, selectable with the keyboard too, then the answers and the field.
    auto* detail = card->findChild<QWidget*>(QStringLiteral("detailText"));
    const QList<QWidget*> wanted{detail, card->buttons()[0], card->buttons()[1], card->buttons()[2], &card->instead().edit(), draft};
    EXPECT_EQ(reached, wanted);

    // Backwards from the draft, the first step lands on the instruction field and the second on
    // "No".
    QTest::keyClick(draft, Qt::Key_Tab, Qt::ShiftModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), card->buttons()[2]);
    EXPECT_TRUE(FocusRing::shown(*card->buttons()[2]));
    QTest::keyClick(card->buttons()[2], Qt::Key_Space);
    // Two, because the mouse click near the start of the test already gave one.
    ASSERT_EQ(spy.answers.size(), 2);
    EXPECT_EQ(spy.answers.last().kind, ClaudePermissionAnswer::Kind::deny);
}

TEST(PermissionCard, MarkupInRulesShowsLiterallyInTheTooltip)
{
    PermissionCard card(permission(QStringLiteral("Run"), {}, {"Bash(<b>rm</b>)"}), [](const ClaudePermissionAnswer&) {});
    // Read raw, unlike the other tooltips: the point is the escaping itself. An unescaped tag
    // would be taken as formatting and vanish from the rule the user is asked to accept.
    const QString tip = card.buttons()[1]->toolTip();
    EXPECT_FALSE(tip.contains(QStringLiteral("<b>")));
    EXPECT_TRUE(tip.contains(QStringLiteral("&lt;b&gt;rm&lt;/b&gt;")));
}

TEST(PermissionCard, InstructionIsSentTrimmedAndBlankIsKept)
{
    AnswerSpy spy;
    PermissionCard card(permission(QStringLiteral("Run a command")), spy.action());
    QLineEdit& field = card.instead().edit();
    EXPECT_EQ(field.placeholderText(), QStringLiteral("Or tell Claude what to do instead…"));
    // The blanks go first, while the spy is still empty, so one stray answer would show. Return on
    // a blank also leaves the field's text as it was.
    for (const QString& blank : {QString(), QStringLiteral(" \n ")}) {
        field.setText(blank);
        QTest::keyClick(&field, Qt::Key_Return);
        EXPECT_TRUE(spy.answers.isEmpty());
        EXPECT_EQ(field.text(), blank);
    }
    field.setText(QStringLiteral("  use yarn instead  "));
    QTest::keyClick(&field, Qt::Key_Return);
    ASSERT_EQ(spy.answers.size(), 1);
    EXPECT_EQ(spy.answers[0].kind, ClaudePermissionAnswer::Kind::deny);
    EXPECT_EQ(spy.answers[0].message, QStringLiteral("use yarn instead"));
    // Trimming applies to the message sent, not to the field, which keeps its spaces after Return.
    EXPECT_EQ(field.text(), QStringLiteral("  use yarn instead  "));
}

TEST(PermissionCard, DetailCopiesAsWrittenLeftToRight)
{
    // The first line is Hebrew, which would make its paragraph run right to left if direction were
    // taken from the text. A command has to read left to right whatever it starts with, and
    // copying must give back the same characters with nothing added.
    const QString detail = QStringLiteral("\u05e9\u05dc\u05d5\u05dd\ngit commit -m 'x'");
    PermissionCard card(permission(QStringLiteral("Run a command"), detail), [](const ClaudePermissionAnswer&) {});
    ASSERT_NE(card.detail(), nullptr);
    auto* text = card.detail()->widget()->findChild<QPlainTextEdit*>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(copiedText(*text), detail);
    EXPECT_EQ(firstParagraphDirection(*text), Qt::LeftToRight);
}

// A one-line command wraps, inside a long word too, so its end is in sight at the card's width and nothing
// scrolls sideways. One of megabytes shows only its start, laid out at a bounded cost.
TEST(PermissionCard, ACommandWrapsSoItsEndIsInSight)
{
    const QString build = QStringLiteral("cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build/release --target all");
    // The 140 letters in a row offer no place to break between words, so this one fits only if the
    // text may wrap inside a word.
    const QString word = QStringLiteral("/tmp/") + QString(140, QLatin1Char('a')) + QStringLiteral("/end");
    for (const QString& command : {build, word}) {
        PermissionCard card(permission(QStringLiteral("Run a command"), command), [](const ClaudePermissionAnswer&) {});
        // The width is set before the layout because it decides where the lines wrap, and so how
        // tall the text becomes.
        card.resize(460, 10);
        CardLayout::layOut(card);
        auto* text = card.detail()->widget()->findChild<QPlainTextEdit*>();
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(copiedText(*text), command);
        QTextCursor end(text->document());
        end.movePosition(QTextCursor::End);
        // Without wrapping, the cursor at the end of the text would lie far to the right of the
        // viewport.
        EXPECT_LE(text->cursorRect(end).left(), text->viewport()->width()) << "its end in view: " << command.toStdString();
        const int line = QFontMetrics(text->font()).lineSpacing();
        EXPECT_GE(text->height(), 2 * line) << "wrapped onto a second line: " << command.toStdString();
        // A scroll range of zero means the box has grown to hold all the wrapped lines.
        EXPECT_EQ(card.detail()->verticalScrollBar()->maximum(), 0) << "all of it in the box";
    }

    const QString huge(4 * 1024 * 1024, QLatin1Char('x'));
    PermissionCard card(permission(QStringLiteral("Run a command"), huge), [](const ClaudePermissionAnswer&) {});
    CardLayout::layOut(card);
    auto* text = card.detail()->widget()->findChild<QPlainTextEdit*>();
    ASSERT_NE(text, nullptr);
    const QString shown = copiedText(*text);
    // The 32 characters over the limit leave room for the closing note that says how much was left
    // out.
    EXPECT_LE(shown.size(), OutsideTextView::limit(OutsideTextView::Wrap::command) + 32);
    EXPECT_TRUE(shown.startsWith(huge.left(1000)));
    EXPECT_TRUE(shown.endsWith(QStringLiteral(" MB more)"))) << shown.right(40).toStdString();
}

TEST(PermissionCard, DetailBoxGrowsWithItsTextUpToTheCap)
{
    PermissionCard none(permission(QStringLiteral("Run")), [](const ClaudePermissionAnswer&) {});
    // A request without detail gets no box, so detail() is null and has to be checked before use.
    EXPECT_EQ(none.detail(), nullptr);

    PermissionCard shortOne(permission(QStringLiteral("Run"), QStringLiteral("npm test")), [](const ClaudePermissionAnswer&) {});
    CardLayout::layOut(shortOne);
    ASSERT_NE(shortOne.detail(), nullptr);
    const int oneLine = QFontMetrics(shortOne.detail()->widget()->findChild<QPlainTextEdit*>()->font()).height();
    EXPECT_EQ(shortOne.detail()->height(), shortOne.detail()->contentHeight());
    // Bounds the box from above: one line's height and less than 24 pixels more, so a short
    // command doesn't sit in a tall empty box.
    EXPECT_LT(shortOne.detail()->height(), oneLine + 2 * 10 + 4);
    EXPECT_EQ(shortOne.detail()->verticalScrollBar()->maximum(), 0);

    QString lines;
    for (int i = 0; i < 40; ++i) {
        lines += QStringLiteral("line %1\n").arg(i);
    }
    PermissionCard longOne(permission(QStringLiteral("Run"), lines), [](const ClaudePermissionAnswer&) {});
    CardLayout::layOut(longOne);
    // Forty lines need far more than the cap, so the height stops at exactly 120 and the rest is
    // reached by scrolling.
    EXPECT_EQ(longOne.detail()->height(), 120);
    EXPECT_GT(longOne.detail()->verticalScrollBar()->maximum(), 0);
}

// The detail scrolls in one view, its box's: the text inside is as tall as its lines and never scrolls itself.
TEST(PermissionCard, TheDetailScrollsInOneView)
{
    for (const int lines : {1, 3, 6, 14, 40}) {
        QStringList text;
        for (int i = 1; i <= lines; ++i) {
            text.append(QStringLiteral("npm run build --workspace packages/app-%1").arg(i));
        }
        PermissionCard card(permission(QStringLiteral("Run a command"), text.join('\n')), [](const ClaudePermissionAnswer&) {});
        CardLayout::layOut(card);
        const CappedScrollArea* box = card.detail();
        ASSERT_NE(box, nullptr);
        const auto* shown = box->widget()->findChild<QPlainTextEdit*>();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->verticalScrollBar()->maximum(), 0) << lines << " lines";
        EXPECT_FALSE(shown->verticalScrollBar()->isVisible()) << lines << " lines";
        // Worked out from each content height, not from the line count, so the test holds for any
        // font. Content exactly as tall as the cap still counts as fitting.
        const bool capped = box->contentHeight() > Theme::permissionCard.detailCap;
        EXPECT_EQ(box->height(), capped ? int(Theme::permissionCard.detailCap) : box->contentHeight()) << lines << " lines";
        // The box scrolls when it is capped and not otherwise; the text inside has no range of its
        // own in either case.
        EXPECT_EQ(box->verticalScrollBar()->maximum() > 0, capped) << lines << " lines";
    }
}

// Read-only card text takes a click or the keyboard for selecting, but nothing can be typed there: no caret shows.
TEST(PermissionCard, TheDetailShowsNoCaretWhenFocused)
{
    PermissionCard card(permission(QStringLiteral("Run a command"), QStringLiteral("npm test")), [](const ClaudePermissionAnswer&) {});
    card.resize(460, 10);
    CardLayout::layOut(card);
    card.show();
    QApplication::setActiveWindow(&card);
    auto* text = card.detail()->widget()->findChild<QPlainTextEdit*>();
    ASSERT_NE(text, nullptr);
    // Taken before the click, as the picture to compare with. The card must already be laid out
    // and shown, or the two would differ for other reasons.
    const QImage unfocused = text->viewport()->grab().toImage();
    QTest::mouseClick(text->viewport(), Qt::LeftButton, {}, QPoint(20, text->viewport()->height() / 2));
    // Without focus no caret would be drawn anyway, and the comparison below would prove nothing.
    ASSERT_TRUE(text->hasFocus());
    EXPECT_EQ(text->viewport()->grab().toImage(), unfocused) << "a caret drawn where the click put it";
}

// Short of room, the command's box shows whole lines, at every height: never a sliver of the next line
// cut at its edge, at its top or its foot, scrolled or not.
TEST(PermissionCard, ACommandThatScrollsShowsOnlyWholeLines)
{
    QStringList lines;
    for (int i = 1; i <= 9; ++i) {
        lines << QStringLiteral("echo step %1 && make target-%1 WITH_ALL_THE_FLAGS=1").arg(i);
    }
    PermissionCard card(permission(QStringLiteral("Bash"), lines.join('\n')), [](const ClaudePermissionAnswer&) {});
    card.resize(420, 600);
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
    CappedScrollArea& detail = *card.detail();
    const auto* text = detail.widget()->findChild<QPlainTextEdit*>();
    // Where each line begins and ends in the box's content, as the text lays it out.
    QList<int> edges;
    for (QTextBlock block = text->document()->begin(); block.isValid(); block = block.next()) {
        for (int i = 0; i < block.layout()->lineCount(); ++i) {
            QTextCursor at(block);
            at.setPosition(block.position() + block.layout()->lineAt(i).textStart());
            // cursorRect answers in the text's own viewport, so the rectangle is moved into the
            // coordinates of the box's content, the ones its scroll bar counts in.
            const QRect line = text->cursorRect(at).translated(text->viewport()->mapTo(detail.widget(), QPoint()));
            // QRect's bottom is the last row inside it, hence the one added: a line with top 4 and
            // height 16 has bottom 19 and ends at edge 20.
            edges << line.top() << line.bottom() + 1;
        }
    }
    const int line = edges[1] - edges[0];
    // Whether any text is drawn in rows `from` to `to` of the view: the text is light on a dark box.
    const auto inked = [&](int from, int to) {
        // Grabs the whole card and not just the text, so anything drawn over the view counts as
        // the user would see it. Row `to` itself is left out, so an empty range has no ink.
        const QImage shot = card.grab().toImage();
        const QPoint origin = detail.viewport()->mapTo(&card, QPoint());
        for (int y = origin.y() + from; y < origin.y() + to; ++y) {
            for (int x = origin.x(); x < origin.x() + detail.viewport()->width(); ++x) {
                if (QColor(shot.pixel(x, y)).lightness() > 160) {
                    return true;
                }
            }
        }
        return false;
    };
    for (const double part : {0.3, 0.5, 0.8}) {
        for (const int scrolled : {0, line / 2}) {
            SCOPED_TRACE(testing::Message() << part << " of a line over, scrolled " << scrolled);
            // Leaves room for three lines and a part of the fourth. With lines of 16 starting at
            // 4, a part of 0.5 gives 4 + 48 + 8 = 60, halfway through the fourth line, which ends
            // at 68.
            detail.setCeiling(edges[0] + 3 * line + int(part * line));
            // Applies the new ceiling at once instead of on a later event. The scroll value is set
            // after it, since the range depends on the box's height.
            card.layout()->activate();
            detail.verticalScrollBar()->setValue(scrolled);
            const int height = detail.viewport()->height();
            // If everything fitted, no line would be cut and the checks below would be empty.
            ASSERT_LT(height, detail.contentHeight());
            // The first edge at or below the top of the view, and on the next line the last edge
            // at or above its foot. With edges 4, 20, 36, 52, 68, a height of 56 and a scroll of
            // 8, they are 20 and 52, or 12 and 44 within the view.
            const int firstTop = *std::lower_bound(edges.begin(), edges.end(), scrolled) - scrolled;
            const int lastBottom = *std::prev(std::upper_bound(edges.begin(), edges.end(), scrolled + height)) - scrolled;
            // Two lines and not three, because scrolling by half a line can cut the first one; the
            // 12 and 44 above leave exactly 32.
            ASSERT_GE(lastBottom - firstTop, 2 * line) << "whole lines still show";
            // Guards the two checks after it, which a view that drew nothing would pass.
            EXPECT_TRUE(inked(firstTop, lastBottom));
            EXPECT_FALSE(inked(lastBottom, height)) << "nothing of a line below the last whole one";
            EXPECT_FALSE(inked(0, firstTop)) << "nor above the first";
        }
    }
}
