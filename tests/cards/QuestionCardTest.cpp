#include "ClaudeCardRequests.h"
#include "cards/CappedScrollArea.h"
#include "cards/QuestionCard.h"
#include "cards/CardTheme.h"
#include "ui/CapsuleButton.h"
#include "cards/QuestionOption.h"
#include "ui/PanelTextButton.h"
#include "ui/SymbolMark.h"
#include "support/Gallery.h"
#include "support/ManualClock.h"
#include "support/QuestionCardReading.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace ClaudeCardRequests;

namespace {

// Counts the key presses that reach a widget, i.e. that the card's key monitor did not take.
class KeyProbe final : public QObject {
public:
    int presses = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            ++presses;
        }
        return false;
    }
};

// How long a card that has just appeared lets a Return pass.
constexpr platform::Millis kReturnWait{500};

struct Shown {
    ManualClock clock;
    AnswerSpy spy;
    int terminal = 0;
    std::unique_ptr<QuestionCard> card;

    // `settled`: the card has been on show long enough to take a Return.
    explicit Shown(const ClaudePermissionRequest& request, bool settled = true)
        : card(std::make_unique<QuestionCard>(request, spy.action(), [this] { ++terminal; }))
    {
        card->resize(420, 600);
        card->show();
        card->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(card.get()));
        if (settled) {
            clock.advance(kReturnWait);
        }
    }

    // Presses `key` where the window system would deliver it; true when the card took it.
    bool press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : card.get();
        KeyProbe probe;
        target->installEventFilter(&probe);
        QTest::keyClick(target, key, modifiers);
        target->removeEventFilter(&probe);
        return probe.presses == 0;
    }
};

QStringList labelsOf(const ClaudePermissionAnswer& answer, const QString& question)
{
    EXPECT_EQ(answer.kind, ClaudePermissionAnswer::Kind::answers);
    return answer.answers.value(question);
}

void type(QLineEdit& field, const QString& text)
{
    field.setFocus();
    field.clear();
    QTest::keyClicks(&field, text);
}

} // namespace

TEST(QuestionCard, TitleCountsTheQuestions)
{
    EXPECT_EQ(QuestionCard::titleText(1), QStringLiteral("Claude has a question"));
    EXPECT_EQ(QuestionCard::titleText(3), QStringLiteral("Claude has 3 questions"));
    QuestionCard card(questions({question("a?", {"x"}), question("b?", {"x"}), question("c?", {"x"})}),
                      [](const ClaudePermissionAnswer&) {}, [] {});
    QStringList texts;
    for (const QLabel* label : card.findChildren<QLabel*>()) {
        texts.append(label->text());
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("Claude has 3 questions")));
}

TEST(QuestionCard, OneSingleSelectQuestionAnswersAtOnce)
{
    const auto request = questions({question("Which?", {"Red", "Blue"})});
    {
        Shown shown(request);
        EXPECT_EQ(shown.card->sendButton(), nullptr);
        QTest::mouseClick(&shown.card->option(0, 1), Qt::LeftButton);
        ASSERT_EQ(shown.spy.answers.size(), 1);
        EXPECT_EQ(labelsOf(shown.spy.answers[0], "Which?"), QStringList{"Blue"});
    }
    {
        Shown shown(request);
        EXPECT_TRUE(shown.press(Qt::Key_Return));
        ASSERT_EQ(shown.spy.answers.size(), 1);
        EXPECT_EQ(labelsOf(shown.spy.answers[0], "Which?"), QStringList{"Red"});
    }
    {
        Shown shown(request);
        type(shown.card->otherField(0), QStringLiteral("  mine "));
        EXPECT_FALSE(shown.press(Qt::Key_Return));
        ASSERT_EQ(shown.spy.answers.size(), 1);
        EXPECT_EQ(labelsOf(shown.spy.answers[0], "Which?"), QStringList{"mine"});
    }
}

TEST(QuestionCard, MultiSelectTogglesAndSendsInTheOrderChosen)
{
    Shown shown(questions({question("Which?", {"a", "b", "c"}, true, "Tags")}));
    QuestionCard& card = *shown.card;
    QStringList texts;
    for (const QLabel* label : card.findChildren<QLabel*>()) {
        texts.append(label->text());
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("Choose any")));
    ASSERT_NE(card.sendButton(), nullptr);
    EXPECT_FALSE(card.sendButton()->isEnabled());
    EXPECT_EQ(card.option(0, 0).mark().name(), QStringLiteral("square"));

    QTest::mouseClick(&card.option(0, 2), Qt::LeftButton);
    EXPECT_EQ(card.option(0, 2).mark().name(), QStringLiteral("checkmark.square.fill"));
    EXPECT_TRUE(card.sendButton()->isEnabled());
    QTest::mouseClick(&card.option(0, 2), Qt::LeftButton);
    EXPECT_EQ(card.option(0, 2).mark().name(), QStringLiteral("square"));
    EXPECT_FALSE(card.sendButton()->isEnabled());

    type(card.otherField(0), QStringLiteral("   "));
    EXPECT_FALSE(card.sendButton()->isEnabled());
    type(card.otherField(0), QStringLiteral(" mine "));
    EXPECT_TRUE(card.sendButton()->isEnabled());
    QTest::mouseClick(&card.option(0, 2), Qt::LeftButton);
    QTest::mouseClick(&card.option(0, 0), Qt::LeftButton);
    EXPECT_TRUE(shown.spy.answers.isEmpty());
    QTest::mouseClick(card.sendButton(), Qt::LeftButton);
    ASSERT_EQ(shown.spy.answers.size(), 1);
    EXPECT_EQ(labelsOf(shown.spy.answers[0], "Which?"), (QStringList{"c", "a", "mine"}));
}

TEST(QuestionCard, TwoSingleSelectQuestionsMoveOnAndSendBoth)
{
    Shown shown(questions({question("First?", {"a", "b"}), question("Second?", {"c", "d"})}));
    QuestionCard& card = *shown.card;
    ASSERT_NE(card.sendButton(), nullptr);
    EXPECT_TRUE(card.option(0, 0).isHighlighted());

    type(card.otherField(0), QStringLiteral("typed"));
    QTest::mouseClick(&card.option(0, 1), Qt::LeftButton);
    EXPECT_EQ(card.otherField(0).text(), QString());
    EXPECT_EQ(card.focusedQuestion(), 1);
    EXPECT_EQ(card.highlighted(), 0);
    EXPECT_TRUE(card.option(1, 0).isHighlighted());
    EXPECT_FALSE(card.option(0, 1).isHighlighted());
    EXPECT_EQ(card.option(0, 1).mark().name(), QStringLiteral("largecircle.fill.circle"));
    EXPECT_FALSE(card.sendButton()->isEnabled());

    QTest::mouseClick(&card.option(0, 0), Qt::LeftButton);
    EXPECT_EQ(card.option(0, 0).mark().name(), QStringLiteral("largecircle.fill.circle"));
    EXPECT_EQ(card.option(0, 1).mark().name(), QStringLiteral("circle"));

    QTest::mouseClick(&card.option(1, 1), Qt::LeftButton);
    EXPECT_EQ(card.focusedQuestion(), 1);
    EXPECT_TRUE(shown.spy.answers.isEmpty());
    EXPECT_TRUE(card.sendButton()->isEnabled());
    QTest::mouseClick(card.sendButton(), Qt::LeftButton);
    ASSERT_EQ(shown.spy.answers.size(), 1);
    EXPECT_EQ(shown.spy.answers[0].answers.size(), 2);
    EXPECT_EQ(labelsOf(shown.spy.answers[0], "First?"), QStringList{"a"});
    EXPECT_EQ(labelsOf(shown.spy.answers[0], "Second?"), QStringList{"d"});
}

// In a list that scrolls, a pick that moves the card on shows the next question over its options, as many
// as fit, not just the highlighted first one at the list's foot.
TEST(QuestionCard, MovingOnShowsTheNextQuestionWithItsOptions)
{
    const auto request = questions({question("First?", {"a", "b", "c"}), question("Second?", {"d", "e", "f"}, false, "Tag")});
    Shown shown(request);
    QuestionCard& card = *shown.card;
    const QWidget& content = *card.list().widget();
    const QWidget& next = *card.option(1, 0).parentWidget()->parentWidget();
    const auto bottom = [&](const QWidget& widget) { return widget.mapTo(&content, QPoint(0, widget.height())).y(); };
    // Room for the second question and its three options, and no more.
    card.list().setCeiling(bottom(card.option(1, 2)) - next.y());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    ASSERT_LT(card.list().height(), card.list().contentHeight());

    QTest::mouseClick(&card.option(0, 1), Qt::LeftButton);
    ASSERT_EQ(card.focusedQuestion(), 1);
    const QList<QuestionCardReading::Read> reads = QuestionCardReading::readDown(card, request);
    EXPECT_EQ(QuestionCardReading::told(reads).toStdString(), "? Second? | d | e | f");
    EXPECT_TRUE(card.question(1).findChild<QWidget*>(QStringLiteral("header"))) << "with its tag";
}

// A list short of room takes it in whole rows: given room that ends half-way down an option, it stops above
// that option and leaves the rest to its window, so no blank stands beside a hidden option. The question
// stays in sight over the options while Down brings each option into view, whole: in the list, or laid
// over its top once it has scrolled out.
TEST(QuestionCard, AListShortOfRoomTakesItInWholeRows)
{
    const auto request = questions({question("Which?", {"a", "b", "c", "d"})});
    Shown shown(request);
    QuestionCard& card = *shown.card;
    CappedScrollArea& list = card.list();
    const QWidget& content = *list.widget();
    const QuestionOption& cut = card.option(0, 2);
    const int cutTop = cut.mapTo(&content, QPoint()).y();
    list.setCeiling(cutTop + cut.height() / 2);
    card.layout()->activate();
    EXPECT_EQ(list.viewport()->height(), cutTop);
    EXPECT_LE(Gallery::tallestBlankIn(list), int(Theme::questionCard.sectionRowSpacing));
    EXPECT_EQ(QuestionCardReading::told(QuestionCardReading::readDown(card, request)).toStdString(), "? Which? | a | b");
    for (int row = 1; row < 4; ++row) {
        EXPECT_TRUE(shown.press(Qt::Key_Down));
        card.layout()->activate();
        const QRect place(card.option(0, row).mapTo(list.viewport(), QPoint()), card.option(0, row).size());
        EXPECT_TRUE(list.viewport()->rect().contains(place)) << "option " << row;
        EXPECT_LE(list.height(), cutTop + cut.height() / 2);
        EXPECT_LE(Gallery::tallestBlankIn(list), int(Theme::questionCard.sectionRowSpacing)) << "option " << row;
        const QList<QuestionCardReading::Read> reads = QuestionCardReading::readDown(card, request);
        ASSERT_FALSE(reads.isEmpty());
        EXPECT_TRUE(reads.first().heading) << "option " << row << ": " << QuestionCardReading::told(reads).toStdString();
        EXPECT_EQ(QuestionCardReading::misread(reads, request).toStdString(), "") << QuestionCardReading::told(reads).toStdString();
    }
}

// A card of two questions reads each question over its own options, before and after an answer, whether
// the list has room for all or scrolls, and scrolled by hand to its top, its middle and its end: the
// question the card moves on to stays over its own options, never laid over the first one's. A copy of a
// question stands over the list's top only while the question itself has scrolled out above its options.
TEST(QuestionCard, EachQuestionIsReadOverItsOwnOptions)
{
    using QuestionCardReading::misread;
    using QuestionCardReading::readDown;
    using QuestionCardReading::told;
    const auto request = questions({question("Deploy now?", {"Yes", "Later"}), question("Notify the team?", {"Yes", "No"})});
    enum class Answered { none, first, both };
    enum class Scrolled { asLeft, top, middle, end };
    for (const bool room : {true, false}) {
        for (const Answered answered : {Answered::none, Answered::first, Answered::both}) {
            for (const Scrolled scrolled : {Scrolled::asLeft, Scrolled::top, Scrolled::middle, Scrolled::end}) {
                SCOPED_TRACE(testing::Message() << (room ? "room for all" : "short of room") << ", answered "
                                                << int(answered) << ", scrolled " << int(scrolled));
                Shown shown(request);
                QuestionCard& card = *shown.card;
                CappedScrollArea& list = card.list();
                if (!room) {
                    // Room for a question and its options, less than the two.
                    const QWidget& content = *list.widget();
                    list.setCeiling(card.option(1, 1).mapTo(&content, QPoint()).y() - card.question(1).mapTo(&content, QPoint()).y()
                                    + card.option(1, 1).height());
                    card.layout()->activate();
                    ASSERT_GT(list.verticalScrollBar()->maximum(), 0);
                }
                if (answered != Answered::none) {
                    QTest::mouseClick(&card.option(0, 0), Qt::LeftButton);
                }
                if (answered == Answered::both) {
                    QTest::mouseClick(&card.option(1, 1), Qt::LeftButton);
                }
                card.layout()->activate();
                QScrollBar& bar = *list.verticalScrollBar();
                if (scrolled == Scrolled::top) {
                    bar.setValue(0);
                } else if (scrolled == Scrolled::middle) {
                    bar.setValue(bar.maximum() / 2);
                } else if (scrolled == Scrolled::end) {
                    bar.setValue(bar.maximum());
                }
                const QList<QuestionCardReading::Read> reads = readDown(card, request);
                EXPECT_EQ(misread(reads, request).toStdString(), "") << told(reads).toStdString();
                ASSERT_FALSE(reads.isEmpty());
                EXPECT_TRUE(reads.first().heading) << told(reads).toStdString();
                if (room) {
                    EXPECT_FALSE(card.pinned().isVisible()) << "nothing has scrolled out";
                    EXPECT_EQ(told(reads).toStdString(), "? Deploy now? | Yes | Later | ? Notify the team? | Yes | No");
                }
            }
        }
    }
}

TEST(QuestionCard, KeysMoveTheHighlightWithinTheFocusedQuestion)
{
    Shown shown(questions({question("First?", {"a", "b"}, true), question("Empty?", {}, true)}));
    QuestionCard& card = *shown.card;
    EXPECT_TRUE(shown.press(Qt::Key_Up));
    EXPECT_EQ(card.highlighted(), 0);
    EXPECT_TRUE(shown.press(Qt::Key_Down));
    EXPECT_TRUE(shown.press(Qt::Key_Down));
    EXPECT_EQ(card.highlighted(), 1);
    EXPECT_TRUE(card.option(0, 1).isHighlighted());
    EXPECT_TRUE(shown.press(Qt::Key_Enter));
    EXPECT_EQ(card.option(0, 1).mark().name(), QStringLiteral("checkmark.square.fill"));
    EXPECT_FALSE(shown.press(Qt::Key_Tab));
    EXPECT_FALSE(shown.press(Qt::Key_Escape));
    EXPECT_FALSE(shown.press(Qt::Key_Return, Qt::ShiftModifier));
    EXPECT_TRUE(shown.press(Qt::Key_Return));
    EXPECT_EQ(card.option(0, 1).mark().name(), QStringLiteral("square"));
    // No key sends the answers or hands them to the terminal.
    EXPECT_TRUE(shown.spy.answers.isEmpty());
    EXPECT_EQ(shown.terminal, 0);
}

TEST(QuestionCard, QuestionWithoutOptionsTakesArrowsButNotReturn)
{
    Shown shown(questions({question("Why?", {})}));
    EXPECT_TRUE(shown.press(Qt::Key_Down));
    EXPECT_TRUE(shown.press(Qt::Key_Up));
    EXPECT_FALSE(shown.press(Qt::Key_Return));
    EXPECT_TRUE(shown.spy.answers.isEmpty());
}

TEST(QuestionCard, KeysTypedIntoAFieldWithTextStayThere)
{
    Shown shown(questions({question("First?", {"a", "b"}), question("Second?", {"c"})}));
    QuestionCard& card = *shown.card;
    card.otherField(0).setFocus();
    EXPECT_TRUE(shown.press(Qt::Key_Down));  // an empty field does not hold the keys
    EXPECT_EQ(card.highlighted(), 1);
    type(card.otherField(0), QStringLiteral("mine"));
    EXPECT_FALSE(shown.press(Qt::Key_Up));
    EXPECT_FALSE(shown.press(Qt::Key_Return));
    EXPECT_EQ(card.highlighted(), 1);
    EXPECT_EQ(card.otherField(0).text(), QStringLiteral("mine"));
    EXPECT_EQ(card.option(0, 1).mark().name(), QStringLiteral("circle"));
    EXPECT_TRUE(shown.spy.answers.isEmpty());
}

TEST(QuestionCard, DuplicateQuestionTextsShareOneEntry)
{
    Shown shown(questions({question("Same?", {"a", "b"}), question("Same?", {"a", "b"})}));
    QuestionCard& card = *shown.card;
    QTest::mouseClick(&card.option(0, 1), Qt::LeftButton);
    EXPECT_EQ(card.option(1, 1).mark().name(), QStringLiteral("largecircle.fill.circle"));
    ASSERT_TRUE(card.sendButton()->isEnabled());
    QTest::mouseClick(card.sendButton(), Qt::LeftButton);
    ASSERT_EQ(shown.spy.answers.size(), 1);
    EXPECT_EQ(shown.spy.answers[0].answers.size(), 1);
    EXPECT_EQ(labelsOf(shown.spy.answers[0], "Same?"), QStringList{"b"});
}

TEST(QuestionCard, AnswerInTerminalNeverAnswers)
{
    Shown shown(questions({question("Which?", {"a"})}));
    QTest::mouseClick(&shown.card->terminalButton(), Qt::LeftButton);
    EXPECT_EQ(shown.terminal, 1);
    EXPECT_TRUE(shown.spy.answers.isEmpty());
}

// A card appears by itself, under a keyboard already in use: an arrow or a Return pressed in its first half
// second was meant for something else and chooses nothing. A click shows the user is on the card.
TEST(QuestionCard, AKeyInItsFirstHalfSecondChoosesNothing)
{
    const auto one = questions({question("Delete it?", {"Yes, delete it", "No"})});
    {
        Shown shown(one, false);
        shown.clock.advance(kReturnWait - platform::Millis(1));
        EXPECT_FALSE(shown.press(Qt::Key_Return));
        EXPECT_TRUE(shown.spy.answers.isEmpty());
        shown.clock.advance(platform::Millis(1));
        EXPECT_TRUE(shown.press(Qt::Key_Return));
        ASSERT_EQ(shown.spy.answers.size(), 1);
        EXPECT_EQ(labelsOf(shown.spy.answers[0], "Delete it?"), QStringList{"Yes, delete it"});
    }
    {
        Shown shown(one, false);
        EXPECT_FALSE(shown.press(Qt::Key_Down));
        EXPECT_FALSE(shown.press(Qt::Key_Return));
        EXPECT_EQ(shown.card->highlighted(), 0);
        EXPECT_TRUE(shown.spy.answers.isEmpty());
        shown.clock.advance(kReturnWait);
        EXPECT_TRUE(shown.press(Qt::Key_Down));
        EXPECT_TRUE(shown.press(Qt::Key_Return));
        ASSERT_EQ(shown.spy.answers.size(), 1);
        EXPECT_EQ(labelsOf(shown.spy.answers[0], "Delete it?"), QStringList{"No"});
    }
    {
        Shown shown(questions({question("Which?", {"a", "b"}, true), question("Then?", {"c"})}), false);
        QTest::mouseClick(&shown.card->option(0, 1), Qt::LeftButton);
        EXPECT_TRUE(shown.press(Qt::Key_Return));
        EXPECT_EQ(shown.card->option(0, 1).mark().name(), QStringLiteral("square"));
    }
}

// A request longer than a person can answer in the card says how much it leaves out and where to answer it
// whole; with questions left out, no pick sends a partial answer.
TEST(QuestionCard, WhatTheCardLeavesOutIsSaidAndNeverSentHalfAnswered)
{
    auto capped = questions({question("Which?", {"a", "b"}), question("Then?", {"c"})});
    capped.questions[0].moreOptions = 19968;
    capped.moreQuestions = 2;
    Shown shown(capped);
    QStringList said;
    for (const QLabel* line : shown.card->findChildren<QLabel*>(QStringLiteral("more"))) {
        said.append(line->text());
    }
    EXPECT_EQ(said, (QStringList{"and 19968 more: answer in the terminal", "and 2 more: answer in the terminal"}));
    QTest::mouseClick(&shown.card->option(0, 0), Qt::LeftButton);
    QTest::mouseClick(&shown.card->option(1, 0), Qt::LeftButton);
    EXPECT_FALSE(shown.card->complete());
    EXPECT_FALSE(shown.card->sendButton()->isEnabled());
    shown.card->send();
    EXPECT_TRUE(shown.spy.answers.isEmpty());
}
