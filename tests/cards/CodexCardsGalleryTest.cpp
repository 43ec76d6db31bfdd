/*
 * Renders Codex request cards, the scrolling list that holds them and the status line in sample
 * states, and checks their layout and drawn colours. Most cases go through `Sample`: `make` lists
 * a JSON request with the spy controller and builds a card on it, and `render` lays the card out
 * again, draws it and checks its fill. Between renders a case changes the state by clicking in the
 * card or by setting the controller's state and calling `publish`, which announces the change. The
 * list and status cases use a controller directly, without `Sample`.
 */
#include "CardLayout.h"
#include "bridges/CodexRequestController.h"
#include "cards/CardTheme.h"
#include "cards/CodexControlsStatus.h"
#include "cards/CodexRequestCard.h"
#include "cards/CodexRequestList.h"
#include "cards/GrowingTextField.h"
#include "cards/QuestionOption.h"
#include "support/CodexCards.h"
#include "support/Gallery.h"
#include "ui/DarkPicker.h"
#include "ui/LineField.h"

#include <QAbstractButton>
#include <QApplication>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

// The Codex request cards in sample states, rendered to build/gallery. Each case checks what it drew.

namespace {

const QString kCommandApproval = QStringLiteral("item/commandExecution/requestApproval");

// Holds a controller and the card built on it. The order of the two members matters: they are
// destroyed in reverse, so the card goes before the controller it was given.
struct Sample {
    SpyController controller;
    std::unique_ptr<CodexRequestCard> card;

    // Must run before `render`, which dereferences the card. A second call destroys the first
    // card, so the reference returned earlier is dangling from then on, while the controller keeps
    // the earlier request in its list.
    CodexRequestCard& make(const QString& method, const QByteArray& params)
    {
        // The callback takes a link and reports success without opening anything.
        card = std::make_unique<CodexRequestCard>(controller, controller.add(method, params), [](const QUrl&) { return true; });
        CardLayout::layOut(*card);
        return *card;
    }
    QImage render(const char* name)
    {
        // Clicks and published changes since `make` may have changed the height the card wants, so
        // it is laid out again before drawing.
        CardLayout::layOut(*card);
        const QImage image = Gallery::renderBoth(*card, QString::fromLatin1(name));
        // The card's own fill: orange at 8 % (red well over blue on the transparent render).
        const QColor fill = Gallery::at(image, QPointF(card->width() - 4, card->height() / 2.0));
        // Non-fatal checks are needed here: a fatal googletest assertion does not compile in a
        // function that returns a value.
        EXPECT_GT(fill.red(), fill.blue() + 100) << name << fill.name(QColor::HexArgb).toStdString();
        // With a fill of 8 %, an alpha between 0.06 and 0.10 passes.
        EXPECT_NEAR(fill.alphaF(), Theme::codexCard.card.fill.alpha, 0.02) << name;
        return image;
    }
};

// Some pixels of `label` are drawn in `color`.
bool drawnIn(const QImage& image, const QWidget& card, const QLabel& label, const QColor& color)
{
    const QRect box(label.mapTo(&card, QPoint(0, 0)), label.size());
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor seen = image.pixelColor(x, y);
            // A pixel matches when red, green and blue are each less than 20 away from the wanted
            // colour and its alpha is above 80 % of that colour's. For an opaque colour this means
            // above 204, which leaves out the faint pixels at the edges of letters. One match in
            // the label's box is enough.
            if (seen.alpha() > color.alpha() * 0.8 && std::abs(seen.red() - color.red()) < 20 && std::abs(seen.green() - color.green()) < 20 &&
                std::abs(seen.blue() - color.blue()) < 20) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

TEST(Gallery, CodexCardChoicesInRow)
{
    Sample sample;
    CodexRequestCard& card = sample.make(
        kCommandApproval, R"({"itemId":"i1","reason":"Needs network to install packages","command":"npm install","cwd":"/work/app","availableDecisions":["accept","acceptForSession","decline"]})");
    sample.render("codex-card-choices-row");
    ASSERT_EQ(card.decisionButtons().size(), 3);
    // The first and the last button at the same height means that all three decisions fit in one
    // row.
    EXPECT_EQ(card.decisionButtons()[0]->y(), card.decisionButtons()[2]->y());
}

TEST(Gallery, CodexCardChoicesInColumn)
{
    Sample sample;
    // Here the command comes as a list of words, and the request names no `availableDecisions`.
    // The card then offers four decisions, which have to stand below each other.
    CodexRequestCard& card = sample.make(kCommandApproval, R"({"command":["git","push","--force"],"cwd":"/work/app"})");
    sample.render("codex-card-choices-column");
    ASSERT_EQ(card.decisionButtons().size(), 4);
    EXPECT_LT(card.decisionButtons()[0]->y(), card.decisionButtons()[1]->y());
    EXPECT_EQ(card.decisionButtons()[0]->x(), card.decisionButtons()[1]->x());
}

// A one-line command of 120 characters wraps, and "Always allow" shows the whole rule it would add for good:
// both break at blanks only, so "-DCMAKE_BUILD_TYPE=Release" stays one argument.
TEST(Gallery, CodexCardOneLineLongCommandAndAlwaysAllow)
{
    Sample sample;
    CodexRequestCard& card = sample.make(
        kCommandApproval,
        R"({"command":"cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build/release --target all --parallel 8","cwd":"/work/app",)"
        R"("availableDecisions":["accept",{"acceptWithExecpolicyAmendment":{"execpolicy_amendment":["cmake","-S",".","-B","build/release","-G","Ninja","-DCMAKE_BUILD_TYPE=Release"]}},"decline"]})");
    sample.render("codex-card-one-line-long-command");
    ASSERT_EQ(card.decisionButtons().size(), 3);
    // The second decision is the one that carries the rule, so its button has the longest text.
    const QPushButton* always = card.decisionButtons()[1];
    EXPECT_LE(always->mapTo(&card, QPoint(always->width(), 0)).x(), card.width());
    // The button must be as tall as its text needs at the width it really has. As that height is
    // also above the first button's, the rule takes more than one line instead of being cut.
    EXPECT_GE(always->height(), always->heightForWidth(always->width()));
    EXPECT_GT(always->heightForWidth(always->width()), card.decisionButtons()[0]->height()) << "wrapped, not cut";
    // Each text box in the card gets the same two checks: the end of its text lies within the
    // viewport's width, and every line but the last ends in a blank.
    for (const QPlainTextEdit* view : card.findChildren<QPlainTextEdit*>()) {
        QTextCursor end(view->document());
        end.movePosition(QTextCursor::End);
        EXPECT_LE(view->cursorRect(end).left(), view->viewport()->width()) << view->toPlainText().toStdString();
        const QStringList lines = view->toPlainText().split(QLatin1Char('\n'));
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
            EXPECT_TRUE(lines[i].endsWith(QLatin1Char(' '))) << "broken inside an argument: " << lines[i].toStdString();
        }
    }
    const QStringList lines = Gallery::paintedTexts(*card.decisionButtons()[1]);
    EXPECT_GT(lines.size(), 1);
    // Joining the painted lines with blanks must give back the accessible name. A break between
    // "-B" and "build/release" is undone by the join; a break inside "build/release" would leave
    // an extra blank, and a cut text would lack its end.
    EXPECT_EQ(lines.join(QLatin1Char(' ')), always->accessibleName()) << "broken inside an argument";
}

TEST(Gallery, CodexCardSentAndFailed)
{
    Sample sample;
    CodexRequestCard& card = sample.make(QStringLiteral("item/fileChange/requestApproval"),
                                         R"({"reason":"Apply the refactor","fileChanges":{"src/a.ts":{"type":"update"}}})");
    // The click reaches the controller's `answer`, which takes it because `add` has listed the
    // request and joined its thread. It marks the request as sent and emits `changed`, and the
    // card then shows its sent line.
    QTest::mouseClick(card.decisionButtons()[0], Qt::LeftButton);
    const QImage sent = sample.render("codex-card-sent");
    EXPECT_TRUE(drawnIn(sent, card, card.sentLine(), Theme::codexCard.secondary.color()));
    EXPECT_TRUE(card.errorLine().isHidden());
    sample.controller.refusals.insert(card.request().id(), QStringLiteral("This request has changed or was already answered. Nothing was sent."));
    sample.controller.publish();
    const QImage failed = sample.render("codex-card-sent-error");
    EXPECT_TRUE(drawnIn(failed, card, card.errorLine(), Theme::codexCard.warning.color()));
    // The two lines exclude each other: the error line was hidden while the answer counted as
    // sent, and now the sent line gives way to the error.
    EXPECT_TRUE(card.sentLine().isHidden());
}

// A request the server sent again after the connection that carried the user's answer went (the server
// hung): the card says the earlier answer was not delivered, and its buttons take a new one.
TEST(Gallery, CodexCardEarlierAnswerNotDelivered)
{
    Sample sample;
    CodexRequestCard& card = sample.make(
        kCommandApproval, R"({"itemId":"i1","reason":"The test needs it.","command":"touch build/marker","cwd":"/work/app","availableDecisions":["accept","decline"]})");
    sample.controller.refusals.insert(card.request().id(), CodexRequestController::undelivered);
    sample.controller.publish();
    const QImage image = sample.render("codex-card-earlier-answer-not-delivered");
    EXPECT_TRUE(drawnIn(image, card, card.errorLine(), Theme::codexCard.warning.color()));
    EXPECT_TRUE(card.sentLine().isHidden());
    // Nothing was answered through this controller, so the request does not count as sent and the
    // decisions must still take a click.
    for (const QPushButton* button : card.decisionButtons()) {
        EXPECT_TRUE(button->isEnabled());
    }
}

TEST(Gallery, CodexCardFileChangesOpen)
{
    Sample sample;
    CodexRequestCard& card = sample.make(
        QStringLiteral("item/fileChange/requestApproval"),
        R"({"reason":"Apply the refactor","fileChanges":{"src/a.ts":{"type":"update"},"src/b.ts":{"type":"add"}}})");
    auto* toggle = card.findChild<QAbstractButton*>(QStringLiteral("disclosure"));
    ASSERT_NE(toggle, nullptr);
    // Opening the list makes the card taller. `render` lays it out anew, so the image has room for
    // both files.
    toggle->click();
    sample.render("codex-card-file-changes-open");
    EXPECT_TRUE(toggle->isChecked());
}

TEST(Gallery, CodexCardQuestionsWithSecret)
{
    Sample sample;
    // Two shapes of question in one request: the first has options, one of them without a
    // description, and takes another answer as well; the second is secret and has a header but
    // neither question text nor options.
    sample.make(QStringLiteral("item/tool/requestUserInput"),
                R"({"isBlocking":false,"questions":[{"id":"env","question":"Which environment?","options":[{"label":"staging","description":"Safe to try"},{"label":"production"}],"isOther":true},{"id":"token","header":"Deploy token","isSecret":true}]})");
    sample.render("codex-card-questions-secret");
    EXPECT_NE(sample.card->findChild<QPushButton*>(), nullptr);
}

// A request of 50 questions of 32 options each, in the list as the conversation window holds it: the first
// question from the top, and the last one with the buttons once scrolled to the end; only the questions near
// the view are built. (The layout check paints all that the list scrolls: hundreds are for the tests.)
TEST(Gallery, CodexCardManyQuestions)
{
    QJsonArray options;
    for (int i = 0; i < 32; ++i) {
        options.append(QJsonObject{{"label", QStringLiteral("Option %1").arg(i + 1)}, {"description", "What this option does"}});
    }
    QJsonArray asked;
    for (int i = 0; i < 50; ++i) {
        // Only the last question, at i == 49, takes an answer of one's own. Its text field
        // therefore tells later whether the last question has been built.
        asked.append(QJsonObject{{"id", QStringLiteral("q%1").arg(i)}, {"question", QStringLiteral("Question %1 of 50: which one?").arg(i + 1)},
                                 {"options", options}, {"isOther", i == 49}});
    }
    SpyController controller;
    controller.connected.insert(QStringLiteral("t1"));
    controller.add(QStringLiteral("item/tool/requestUserInput"), QJsonDocument(QJsonObject{{"questions", asked}}).toJson(QJsonDocument::Compact));
    CodexRequestList list(controller, QStringLiteral("t1"));
    list.scrollArea().setCeiling(560);
    list.resize(CardLayout::windowWidth, 560);
    // Counts the option rows that exist now. A row given up with `deleteLater` remains a child
    // until its deferred delete is handled, so those events are sent first; without that, rows
    // already dropped would still be counted.
    const auto built = [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return list.findChildren<QuestionOption*>().size();
    };
    Gallery::renderBoth(list, QStringLiteral("codex-card-many-questions"));
    EXPECT_GT(built(), 0);
    // The request has 50 * 32 = 1600 options. Fewer than 160 rows means that fewer than five
    // questions' worth of them is built at a time.
    EXPECT_LT(built(), 5 * 32);
    // At the end, as tall as the last question's last eight options and its buttons, so no row is cut.
    QScrollBar& bar = *list.scrollArea().verticalScrollBar();
    bar.setValue(bar.maximum());
    // Lets the work queued by the scroll run, so that the last question exists before its field is
    // looked up.
    QApplication::processEvents();
    const auto* field = list.findChild<GrowingTextField*>();
    ASSERT_NE(field, nullptr) << "the last question is built";
    // The field's parent also holds the rows of the same question; the count of 32 confirms that
    // these are the rows of one whole question.
    const QList<QuestionOption*> lastRows = field->parentWidget()->findChildren<QuestionOption*>();
    ASSERT_EQ(lastRows.size(), 32);
    const QWidget* content = list.scrollArea().widget();
    // Rows count from 0 to 31, so index 24 starts the last eight. The view gets the height from
    // that row's top to the end of the content: a row at 1500 in a content of 2000 gives 500.
    const int fromRow = lastRows.at(24)->mapTo(content, QPoint()).y();
    const int endHeight = content->height() - fromRow;
    list.scrollArea().setCeiling(endHeight);
    list.resize(CardLayout::windowWidth, endHeight);
    // A new height changes the bar's range, so the old value need no longer be the end and is set
    // again.
    bar.setValue(bar.maximum());
    Gallery::renderBoth(list, QStringLiteral("codex-card-many-questions-end"));
    // The view is exactly as tall as what follows this row's top, so at the end of the range the
    // row must start at 0. Any other value would mean that the content's height had changed in
    // between.
    EXPECT_EQ(lastRows.at(24)->mapTo(list.scrollArea().viewport(), QPoint()).y(), 0);
    // Checked again at the end, since questions passed on the way there must not pile up.
    EXPECT_LT(built(), 5 * 32);
    QPushButton* submit = nullptr;
    for (QPushButton* button : list.findChildren<QPushButton*>()) {
        // Keeps the button found so far unless this one has the wanted text, so `submit` stays
        // null when none matches.
        submit = button->text() == "Submit answers" ? button : submit;
    }
    ASSERT_NE(submit, nullptr);
    const QRect shown(submit->mapTo(list.scrollArea().viewport(), QPoint()), submit->size());
    EXPECT_TRUE(list.scrollArea().viewport()->rect().contains(shown)) << "the buttons end the list";
}

TEST(Gallery, CodexCardFormEveryControl)
{
    Sample sample;
    // Each property asks for a different kind of input: free text, yes or no, a plain choice, a
    // choice with titles, several choices from a list, and a number with a lower bound.
    sample.make(QStringLiteral("mcpServer/elicitation/request"),
                R"({"serverName":"Issue tracker","mode":"form","message":"Fill in the new issue.","requestedSchema":{"type":"object","required":["title"],"properties":{
                    "title":{"type":"string","title":"Title","description":"One line"},
                    "urgent":{"type":"boolean","title":"Urgent"},
                    "kind":{"type":"string","enum":["bug","feature"]},
                    "owner":{"type":"string","oneOf":[{"const":"ada","title":"Ada"},{"const":"alan","title":"Alan"}]},
                    "labels":{"type":"array","items":{"enum":["ui","core"]}},
                    "estimate":{"type":"number","minimum":0}}}})");
    // The click comes while the required title is still empty, so the card has to show its warning
    // line.
    QTest::mouseClick(sample.card->findChildren<QPushButton*>().front(), Qt::LeftButton);
    const QImage image = sample.render("codex-card-form");
    EXPECT_TRUE(drawnIn(image, *sample.card, sample.card->errorLine(), Theme::codexCard.warning.color()));
}

TEST(Gallery, CodexCardSecureStep)
{
    Sample sample;
    sample.make(QStringLiteral("mcpServer/elicitation/request"),
                R"({"serverName":"Payments","mode":"url","message":"Confirm the payment method.","url":"https://pay.example.com/verify?session=42"})");
    // The check of the fill inside `render` is the only one in this case.
    sample.render("codex-card-secure-step");
}

TEST(Gallery, CodexCardUnsupported)
{
    Sample sample;
    CodexRequestCard& card = sample.make(QStringLiteral("item/unknown/request"), R"({"message":"Something new"})");
    sample.render("codex-card-unsupported");
    // For a method the card does not know, there must be no decision to click.
    EXPECT_TRUE(card.decisionButtons().isEmpty());
}

TEST(Gallery, CodexControlsStatusLines)
{
    SpyController controller;
    CodexControlsStatus status(controller, QStringLiteral("t1"));
    status.resize(420, status.sizeHint().height());
    Gallery::renderBoth(status, QStringLiteral("codex-status-connecting"));
    controller.failure = QStringLiteral("Codex controls reconnecting: The local Codex server is unavailable.");
    controller.publish();
    // The error text may need another height than the first one, so the size hint is read again
    // after the change.
    status.resize(420, status.sizeHint().height());
    const QImage error = Gallery::renderBoth(status, QStringLiteral("codex-status-error"));
    // The status line is passed both as the card and as the label, so the search covers the whole
    // image of it from (0, 0).
    EXPECT_TRUE(drawnIn(error, status, status, Theme::codexCard.warning.color()));
}

// A form's fields and pickers and a question's answers in the kit's dark field and picker, ready and then
// faded once the card is answered.
TEST(Gallery, CodexCardFormAndQuestionFields)
{
    Sample form;
    CodexRequestCard& card = form.make(
        QStringLiteral("mcpServer/elicitation/request"),
        R"({"serverName":"Tracker","mode":"form","message":"File the bug","requestedSchema":{"type":"object","required":["title"],"properties":{"title":{"type":"string","title":"Title"},"severity":{"type":"string","title":"Severity","enum":["low","high"]},"notify":{"type":"boolean","title":"Notify the team"}}}})");
    ASSERT_EQ(card.findChildren<LineField*>().size(), 1);
    // The title is the one text field; the severity, with its fixed values, and the yes-or-no
    // "notify" both become pickers.
    ASSERT_EQ(card.findChildren<DarkPicker*>().size(), 2);
    form.render("codex-card-form-fields");
    for (QPushButton* button : card.findChildren<QPushButton*>()) {
        // Cancel is found by its text. It answers the form although the required title is empty,
        // and the field must be disabled afterwards.
        if (button->text() == "Cancel") {
            QTest::mouseClick(button, Qt::LeftButton);
        }
    }
    form.controller.publish();
    EXPECT_FALSE(card.findChildren<LineField*>().first()->isEnabled());
    form.render("codex-card-form-fields-answered");

    Sample questions;
    CodexRequestCard& asked = questions.make(
        QStringLiteral("item/tool/requestUserInput"),
        R"({"itemId":"q","questions":[{"id":"q1","header":"Token","question":"Paste the deploy token","isSecret":true},{"id":"q2","header":"Why","question":"What should the release note say?"}]})");
    // Only the secret question gets a `LineField`; the other one, which has no options either,
    // gets the growing field checked below.
    ASSERT_EQ(asked.findChildren<LineField*>().size(), 1);
    QTest::keyClicks(&asked.findChildren<LineField*>().first()->edit(), QStringLiteral("s3cret"));
    questions.render("codex-card-question-fields");
    // The free answer stands as tall as the secret field above it, its one line centred there.
    const QList<GrowingTextField*> free = asked.findChildren<GrowingTextField*>();
    ASSERT_EQ(free.size(), 1);
    EXPECT_EQ(free.first()->height(), asked.findChildren<LineField*>().first()->height());
    const QRect line = free.first()->cursorRect();
    // `cursorRect` is relative to the viewport, so the viewport's own offset is added to get field
    // coordinates: a line at 4 in a viewport placed at 6 stands at 10.
    const QRect inField(line.topLeft() + free.first()->viewport()->pos(), line.size());
    // Two pixels either way are allowed: in a field 34 high the middle is 17, so a line centred
    // anywhere from 15 to 19 passes.
    EXPECT_LE(std::abs(inField.center().y() - free.first()->height() / 2), 2);
}
