#include "CardLayout.h"
#include "bridges/CodexRequestController.h"
#include "cards/CardTheme.h"
#include "cards/CodexControlsStatus.h"
#include "cards/CodexRequestCard.h"
#include "cards/CodexFieldEntry.h"
#include "cards/CodexRequestList.h"
#include "cards/GrowingTextField.h"
#include "cards/QuestionOption.h"
#include "support/CodexCards.h"
#include "support/Gallery.h"
#include "ui/DarkPicker.h"
#include "ui/GlassSurface.h"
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
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

// The Codex request cards in sample states, rendered to build/gallery. Each case checks what it drew.

namespace {

const QString kCommandApproval = QStringLiteral("item/commandExecution/requestApproval");

// The conversation window's pane, opaque, that a card stands on.
QColor pane() { return GlassSurface::material(GlassSurface::Over::content); }

struct Sample {
    SpyController controller;
    // The card stands on the window's pane, as in the conversation window: what it draws against what lies
    // behind it (a field's caret inverts it) is drawn as on screen, not against a transparent picture.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    CodexRequestCard* card = nullptr;

    CodexRequestCard& make(const QString& method, const QByteArray& params)
    {
        window->setAutoFillBackground(true);
        QPalette ground = window->palette();
        ground.setColor(QPalette::Window, pane());
        window->setPalette(ground);
        card = new CodexRequestCard(controller, controller.add(method, params), [](const QUrl&) { return true; });
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(card);
        CardLayout::layOut(*window);
        return *card;
    }
    QImage render(const char* name)
    {
        CardLayout::layOut(*window);
        const QImage image = Gallery::renderBoth(*window, QString::fromLatin1(name));
        // The card's own fill: orange at 8 % over the pane.
        const QColor fill = Gallery::at(image, QPointF(card->width() - 4, card->height() / 2.0));
        const QColor orange = Theme::codexCard.card.fill.color();
        const auto over = [&](int top, int under) { return top * orange.alphaF() + under * (1 - orange.alphaF()); };
        EXPECT_NEAR(fill.red(), over(orange.red(), pane().red()), 2) << name << fill.name().toStdString();
        EXPECT_NEAR(fill.green(), over(orange.green(), pane().green()), 2) << name << fill.name().toStdString();
        EXPECT_NEAR(fill.blue(), over(orange.blue(), pane().blue()), 2) << name << fill.name().toStdString();
        return image;
    }
};

// Some pixels of `label` are drawn in `color`: over what lies behind the label (its corner's pixel) where
// the picture is opaque.
bool drawnIn(const QImage& image, const QWidget& card, const QLabel& label, const QColor& given)
{
    const QRect box(label.mapTo(&card, QPoint(0, 0)), label.size());
    QColor color = given;
    if (const QColor behind = image.pixelColor(box.topLeft()); behind.alpha() == 255) {
        const auto over = [&](int top, int under) { return qRound(top * given.alphaF() + under * (1 - given.alphaF())); };
        color = QColor(over(given.red(), behind.red()), over(given.green(), behind.green()), over(given.blue(), behind.blue()));
    }
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor seen = image.pixelColor(x, y);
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
    EXPECT_EQ(card.decisionButtons()[0]->y(), card.decisionButtons()[2]->y());
}

TEST(Gallery, CodexCardChoicesInColumn)
{
    Sample sample;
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
    const QPushButton* always = card.decisionButtons()[1];
    EXPECT_LE(always->mapTo(&card, QPoint(always->width(), 0)).x(), card.width());
    EXPECT_GE(always->height(), always->heightForWidth(always->width()));
    EXPECT_GT(always->heightForWidth(always->width()), card.decisionButtons()[0]->height()) << "wrapped, not cut";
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
    EXPECT_EQ(lines.join(QLatin1Char(' ')), always->accessibleName()) << "broken inside an argument";
}

TEST(Gallery, CodexCardSentAndFailed)
{
    Sample sample;
    CodexRequestCard& card = sample.make(QStringLiteral("item/fileChange/requestApproval"),
                                         R"({"reason":"Apply the refactor","fileChanges":{"src/a.ts":{"type":"update"}}})");
    QTest::mouseClick(card.decisionButtons()[0], Qt::LeftButton);
    const QImage sent = sample.render("codex-card-sent");
    EXPECT_TRUE(drawnIn(sent, card, card.sentLine(), Theme::codexCard.secondary.color()));
    EXPECT_TRUE(card.errorLine().isHidden());
    sample.controller.refusals.insert(card.request().id(), QStringLiteral("This request has changed or was already answered. Nothing was sent."));
    sample.controller.publish();
    const QImage failed = sample.render("codex-card-sent-error");
    EXPECT_TRUE(drawnIn(failed, card, card.errorLine(), Theme::codexCard.warning.color()));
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
    toggle->click();
    sample.render("codex-card-file-changes-open");
    EXPECT_TRUE(toggle->isChecked());
}

TEST(Gallery, CodexCardQuestionsWithSecret)
{
    Sample sample;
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
        asked.append(QJsonObject{{"id", QStringLiteral("q%1").arg(i)}, {"question", QStringLiteral("Question %1 of 50: which one?").arg(i + 1)},
                                 {"options", options}, {"isOther", i == 49}});
    }
    SpyController controller;
    controller.connected.insert(QStringLiteral("t1"));
    controller.add(QStringLiteral("item/tool/requestUserInput"), QJsonDocument(QJsonObject{{"questions", asked}}).toJson(QJsonDocument::Compact));
    CodexRequestList list(controller, QStringLiteral("t1"));
    list.scrollArea().setCeiling(560);
    list.resize(CardLayout::windowWidth, 560);
    const auto built = [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return list.findChildren<QuestionOption*>().size();
    };
    Gallery::renderBoth(list, QStringLiteral("codex-card-many-questions"));
    EXPECT_GT(built(), 0);
    EXPECT_LT(built(), 5 * 32);
    // The first question's line over its options, none cut at the list's foot.
    EXPECT_EQ(Gallery::cutAtTheEdge(list.scrollArea()).join(", ").toStdString(), "");
    // Scrolled by hand to the middle: whole rows, and over them the line of the question whose options
    // stand at the top.
    QScrollBar& bar = *list.scrollArea().verticalScrollBar();
    bar.setValue(bar.maximum() / 2);
    QApplication::processEvents();
    EXPECT_EQ(Gallery::cutAtTheEdge(list.scrollArea()).join(", ").toStdString(), "");
    EXPECT_EQ(Gallery::blanksWhereMasked(list.scrollArea()).join(", ").toStdString(), "");
    const QWidget* pinned = list.scrollArea().pinnedSection();
    ASSERT_NE(pinned, nullptr);
    const QWidget& view = *list.scrollArea().viewport();
    const QuestionOption* first = nullptr;
    for (const QuestionOption* option : list.findChildren<QuestionOption*>()) {
        const int top = option->mapTo(&view, QPoint()).y();
        if (option->isVisible() && top >= 0 && (!first || top < first->mapTo(&view, QPoint()).y())) {
            first = option;
        }
    }
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->parentWidget(), pinned) << "the options at the top stand under their own question";
    // At the end, as tall as the last question's line (laid over the list's top, as it has scrolled out
    // above its options), its last eight options and its buttons, so no row is cut.
    for (int settled = 0; settled < 2; ++settled) {  // the heights met on the way change the end
        bar.setValue(bar.maximum());
        QApplication::processEvents();
    }
    const auto* field = list.findChild<GrowingTextField*>();
    ASSERT_NE(field, nullptr) << "the last question is built";
    const QList<QuestionOption*> lastRows = field->parentWidget()->findChildren<QuestionOption*>();
    ASSERT_EQ(lastRows.size(), 32);
    const QWidget* content = list.scrollArea().widget();
    const int fromRow = lastRows.at(24)->mapTo(content, QPoint()).y();
    const int line = static_cast<const CodexFieldEntry::Box*>(field->parentWidget())->heading->height();
    const int endHeight = content->height() - fromRow + line;
    list.scrollArea().setCeiling(endHeight);
    list.resize(CardLayout::windowWidth, endHeight);
    bar.setValue(bar.maximum());
    Gallery::renderBoth(list, QStringLiteral("codex-card-many-questions-end"));
    ASSERT_TRUE(list.scrollArea().pinnedHeading().isVisible());
    EXPECT_EQ(list.scrollArea().pinnedSection(), field->parentWidget());
    EXPECT_EQ(lastRows.at(24)->mapTo(list.scrollArea().viewport(), QPoint()).y(), line);
    EXPECT_EQ(Gallery::cutAtTheEdge(list.scrollArea()).join(", ").toStdString(), "");
    // No more blank than the card's padding below its buttons.
    EXPECT_LE(Gallery::tallestBlankIn(list.scrollArea()), int(Theme::codexCard.card.padding) + 1);
    EXPECT_LT(built(), 5 * 32);
    QPushButton* submit = nullptr;
    for (QPushButton* button : list.findChildren<QPushButton*>()) {
        submit = button->text() == "Submit answers" ? button : submit;
    }
    ASSERT_NE(submit, nullptr);
    const QRect shown(submit->mapTo(list.scrollArea().viewport(), QPoint()), submit->size());
    EXPECT_TRUE(list.scrollArea().viewport()->rect().contains(shown)) << "the buttons end the list";
}

TEST(Gallery, CodexCardFormEveryControl)
{
    Sample sample;
    sample.make(QStringLiteral("mcpServer/elicitation/request"),
                R"({"serverName":"Issue tracker","mode":"form","message":"Fill in the new issue.","requestedSchema":{"type":"object","required":["title"],"properties":{
                    "title":{"type":"string","title":"Title","description":"One line"},
                    "urgent":{"type":"boolean","title":"Urgent"},
                    "kind":{"type":"string","enum":["bug","feature"]},
                    "owner":{"type":"string","oneOf":[{"const":"ada","title":"Ada"},{"const":"alan","title":"Alan"}]},
                    "labels":{"type":"array","items":{"enum":["ui","core"]}},
                    "estimate":{"type":"number","minimum":0}}}})");
    QTest::mouseClick(sample.card->findChildren<QPushButton*>().front(), Qt::LeftButton);
    const QImage image = sample.render("codex-card-form");
    EXPECT_TRUE(drawnIn(image, *sample.card, sample.card->errorLine(), Theme::codexCard.warning.color()));
}

TEST(Gallery, CodexCardSecureStep)
{
    Sample sample;
    sample.make(QStringLiteral("mcpServer/elicitation/request"),
                R"({"serverName":"Payments","mode":"url","message":"Confirm the payment method.","url":"https://pay.example.com/verify?session=42"})");
    sample.render("codex-card-secure-step");
}

TEST(Gallery, CodexCardUnsupported)
{
    Sample sample;
    CodexRequestCard& card = sample.make(QStringLiteral("item/unknown/request"), R"({"message":"Something new"})");
    sample.render("codex-card-unsupported");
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
    status.resize(420, status.sizeHint().height());
    const QImage error = Gallery::renderBoth(status, QStringLiteral("codex-status-error"));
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
    ASSERT_EQ(card.findChildren<DarkPicker*>().size(), 2);
    form.render("codex-card-form-fields");
    for (QPushButton* button : card.findChildren<QPushButton*>()) {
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
    ASSERT_EQ(asked.findChildren<LineField*>().size(), 1);
    QTest::keyClicks(&asked.findChildren<LineField*>().first()->edit(), QStringLiteral("s3cret"));
    const QImage typed = questions.render("codex-card-question-fields");
    // The caret after the dots inverts the field it stands in, light on its dark fill: no yellow drawn
    // against a picture with nothing behind the card.
    const LineField& secret = *asked.findChildren<LineField*>().first();
    const QRect box(secret.mapTo(&asked, QPoint()), secret.size());
    int yellow = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor seen = typed.pixelColor(x, y);
            yellow += seen.red() > 150 && seen.green() > 150 && seen.blue() < seen.red() / 2 ? 1 : 0;
        }
    }
    EXPECT_EQ(yellow, 0);
    // The free answer stands as tall as the secret field above it, its one line centred there.
    const QList<GrowingTextField*> free = asked.findChildren<GrowingTextField*>();
    ASSERT_EQ(free.size(), 1);
    EXPECT_EQ(free.first()->height(), asked.findChildren<LineField*>().first()->height());
    const QRect line = free.first()->cursorRect();
    const QRect inField(line.topLeft() + free.first()->viewport()->pos(), line.size());
    EXPECT_LE(std::abs(inField.center().y() - free.first()->height() / 2), 2);
}