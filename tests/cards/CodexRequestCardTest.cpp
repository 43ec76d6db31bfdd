/*
 * Checks the request cards, the list that holds them and the connection status against a spy
 * controller whose "answered" list holds the bytes a card replied with. Fixture builds a lone
 * card; tests about scrolling, Tab order or several cards use a CodexRequestList instead. The
 * tests change the spy's public state, such as listed requests, connected threads and refusals,
 * and call publish, after which the widgets have to match. The helpers texts, buttons and button
 * read a card by what it says, so most checks depend on wording more than on widget structure.
 */
#include "CardLayout.h"
#include "ClaudeCardRequests.h"
#include "cards/CappedScrollArea.h"
#include "cards/CardTheme.h"
#include "cards/CodexControlsStatus.h"
#include "cards/CodexRequestCard.h"
#include "cards/CodexRequestList.h"
#include "cards/GrowingTextField.h"
#include "cards/QuestionOption.h"
#include "support/ButtonText.h"
#include "support/CodexCards.h"
#include "support/CopiedText.h"
#include "support/SentenceCap.h"
#include "ui/OverlayStyle.h"
#include "ui/SymbolMark.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QApplication>
#include <QTextCursor>
#include <QTextDocument>
#include <QScrollBar>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using ClaudeCardRequests::unisolated;

namespace {

// The method name decides which kind of card is built, so these three stand for decisions,
// questions and forms.
const QString kCommand = QStringLiteral("item/commandExecution/requestApproval");
const QString kQuestions = QStringLiteral("item/tool/requestUserInput");
const QString kForm = QStringLiteral("mcpServer/elicitation/request");

// Lists labels first and text views after them, not in the order on screen, so callers look for
// single entries. isHidden asks about the widget's own flag: a part inside a hidden parent would
// still be listed.
QStringList texts(const QWidget& card)
{
    QStringList result;
    for (const QLabel* label : card.findChildren<QLabel*>()) {
        if (!label->isHidden()) {
            result.append(unisolated(label->text()));
        }
    }
    for (const QPlainTextEdit* view : card.findChildren<QPlainTextEdit*>()) {
        // A view that can be edited is a place for an answer, not something the card says.
        if (!view->isHidden() && view->isReadOnly()) {
            result.append(view->toPlainText());
        }
    }
    return result;
}

// Hidden buttons are listed too, so an empty result means that the card has no push button at all.
QStringList buttons(const QWidget& card)
{
    QStringList result;
    for (const QPushButton* button : card.findChildren<QPushButton*>()) {
        // A decision's whole title; its text may be cut to fit the card.
        result.append(button->accessibleName().isEmpty() ? shownOnButton(button->text()) : button->accessibleName());
    }
    return result;
}

// Compares the drawn text exactly and does not look at the accessible name. It suits short fixed
// titles; decisions, whose text may be escaped or wrapped, are reached through decisionButtons().
// The null result for an absent title is itself used as a check.
QPushButton* button(const QWidget& card, const QString& title)
{
    for (QPushButton* candidate : card.findChildren<QPushButton*>()) {
        if (candidate->text() == title) {
            return candidate;
        }
    }
    return nullptr;
}

// Members are destroyed from last to first, so the card goes before the controller and the list of
// addresses that it refers to.
struct Fixture {
    SpyController controller;
    // Addresses the card asked to open, in order. They are recorded here and no browser is
    // started.
    QList<QUrl> opened;
    std::unique_ptr<CodexRequestCard> card;

    // Registers the request with the spy and builds a card for it without a list. A second call
    // replaces the card, so a reference from the first call must not be used after it.
    CodexRequestCard& make(const QString& method, const QByteArray& params)
    {
        const CodexRequest request = controller.add(method, params);
        card = std::make_unique<CodexRequestCard>(controller, request, [this](const QUrl& url) {
            opened.append(url);
            return true;
        });
        // No layout sizes a lone card, so it gets a fixed width and the height it asks for.
        card->resize(420, card->sizeHint().height());
        card->show();
        return *card;
    }
};

} // namespace

// The state is looked up by thread id, and a general error hides it. The colour changes along with
// the text, from secondary to warning.
TEST(CodexControlsStatus, ErrorWinsElseConnectionState)
{
    SpyController controller;
    CodexControlsStatus status(controller, QStringLiteral("t1"));
    EXPECT_EQ(status.text(), QStringLiteral("Connecting conversation controls…"));
    EXPECT_EQ(status.textFormat(), Qt::PlainText);
    // The spy's state is plain data; the publish that follows is what lets the widgets read it
    // again.
    controller.connected.insert(QStringLiteral("t1"));
    controller.publish();
    EXPECT_EQ(status.text(), QStringLiteral("Connected · reply and review requests here"));
    EXPECT_EQ(status.palette().color(QPalette::WindowText), Theme::codexCard.secondary.color());
    // The same failure is set with the thread connected and then without, since the error has to
    // win in both states.
    for (bool connected : {true, false}) {
        if (!connected) {
            controller.connected.clear();
        }
        controller.failure = QStringLiteral("Codex controls reconnecting: gone.");
        controller.publish();
        EXPECT_EQ(unisolated(status.text()), QStringLiteral("Codex controls reconnecting: gone."));
        EXPECT_EQ(status.palette().color(QPalette::WindowText), Theme::codexCard.warning.color());
    }
}

TEST(CodexRequestList, NothingWithoutRequestsAndAsTallAsItsCardsWithOne)
{
    SpyController controller;
    CodexRequestList list(controller, QStringLiteral("t1"));
    EXPECT_TRUE(list.isHidden());
    // The list shows up without a publish here: adding a request already tells it.
    controller.add(kCommand, R"({"command":"ls"})");
    EXPECT_FALSE(list.isHidden());
    ASSERT_EQ(list.cards().size(), 1);
    // The card gets its room; a window short of room lowers the list, down to its first card whole.
    list.setFixedWidth(482);
    list.show();
    // Qt posts layout requests instead of carrying them out at once; without this the heights
    // below could still be the earlier ones.
    QCoreApplication::sendPostedEvents();
    // The view is as tall as its content and the list as tall as the view. With a single card, the
    // lowest height the list may shrink to is the natural one.
    EXPECT_EQ(list.scrollArea().height(), list.scrollArea().contentHeight());
    EXPECT_EQ(list.sizeHint().height(), list.scrollArea().height());
    EXPECT_EQ(list.scrollArea().floorHeight(), list.scrollArea().naturalHeight());
    // A request that stays listed keeps its card; another thread's requests are not shown.
    CodexRequestCard* first = list.cards().front();
    // Added to the spy's data without a publish, so the next add makes the list read three
    // requests at once, of which it may show the two for t1.
    CodexRequest other{QUuid(), "9", QStringLiteral("t2"), kCommand, "{}"};
    controller.listed.append(other);
    controller.add(kCommand, R"({"command":"pwd"})", 2);
    ASSERT_EQ(list.cards().size(), 2);
    EXPECT_EQ(list.cards().front(), first);
    controller.listed.clear();
    controller.publish();
    EXPECT_TRUE(list.isHidden());
    EXPECT_TRUE(list.cards().isEmpty());
}

// The request names just item i1. What it leaves out is looked up among the reported items, under
// the key made of thread id, colon and item id.
TEST(CodexRequestCard, ReportedItemFillsInCommandAndFolder)
{
    Fixture fixture;
    fixture.controller.itemDetails.insert(QStringLiteral("t1:i1"), R"({"command":"rm -rf build","cwd":"/work/app"})");
    CodexRequestCard& card = fixture.make(kCommand, R"({"itemId":"i1","reason":"Clean up"})");
    const QStringList shown = texts(card);
    EXPECT_TRUE(shown.contains(QStringLiteral("Allow this command?")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Clean up")));
    EXPECT_TRUE(shown.contains(QStringLiteral("rm -rf build")));
    EXPECT_TRUE(shown.contains(QStringLiteral("/work/app")));
    for (const QLabel* label : card.findChildren<QLabel*>()) {
        // With its default format a QLabel takes text such as <b> for markup and would show
        // something else than what was asked.
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
    // Counted and not merely found, so a command shown twice fails as well. The command is a text
    // view in the monospaced font, not a label.
    int commands = 0;
    for (const QPlainTextEdit* view : card.findChildren<QPlainTextEdit*>()) {
        if (view->toPlainText() == QLatin1String("rm -rf build")) {
            EXPECT_EQ(view->font().family(), QStringLiteral("JetBrains Mono"));
            ++commands;
        }
    }
    EXPECT_EQ(commands, 1);
    bool folder = false;
    for (const SymbolMark* mark : card.findChildren<SymbolMark*>()) {
        folder = folder || mark->name() == QLatin1String("folder");
    }
    EXPECT_TRUE(folder);
}

// A permissions request with null permissions shows no access row even if it carries
// additionalPermissions, while a command request does show one for them. File changes start out
// folded away behind a toggle.
TEST(CodexRequestCard, AccessAndFileChangeRows)
{
    Fixture hidden;
    EXPECT_FALSE(texts(hidden.make(QStringLiteral("item/permissions/requestApproval"),
                                   R"({"permissions":null,"additionalPermissions":{"network":true}})"))
                     .contains(QStringLiteral("Requested access")));
    Fixture shown;
    const QStringList rows = texts(shown.make(kCommand, R"({"additionalPermissions":{"network":true}})"));
    EXPECT_TRUE(rows.contains(QStringLiteral("Requested access")));
    EXPECT_TRUE(rows.contains(QStringLiteral("{\n    \"network\": true\n}")));

    Fixture changes;
    CodexRequestCard& card = changes.make(QStringLiteral("item/fileChange/requestApproval"), R"({"fileChanges":{"a.txt":"x"}})");
    auto* toggle = card.findChild<QAbstractButton*>(QStringLiteral("disclosure"));
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->text(), QStringLiteral("Review file changes"));
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_FALSE(texts(card).contains(QStringLiteral("{\n    \"a.txt\": \"x\"\n}")));
    // Opened, only its chevron turns: the title is not drawn as a pressed button.
    CardLayout::layOut(card);
    // Cuts off a square at the left, as wide as the toggle is high, which holds the chevron. A
    // toggle 20 high and 300 wide leaves the part from x 20 with a width of 280.
    const QRect title(toggle->height(), 0, toggle->width() - toggle->height(), toggle->height());
    const QImage closed = toggle->grab(title).toImage();
    toggle->click();
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_TRUE(texts(card).contains(QStringLiteral("{\n    \"a.txt\": \"x\"\n}")));
    // The picture from before the click has to match pixel by pixel, so a pressed or checked
    // background behind the title would be noticed.
    EXPECT_TRUE(toggle->grab(title).toImage() == closed);
}

// The card names the method and offers no button, not even one to refuse, so nothing can be sent
// from it.
TEST(CodexRequestCard, UnknownMethodIsNeverAnswered)
{
    Fixture fixture;
    CodexRequestCard& card = fixture.make(QStringLiteral("x/y"), "{}");
    const QStringList shown = texts(card);
    EXPECT_TRUE(shown.contains(QStringLiteral("Codex needs a response")));
    EXPECT_TRUE(shown.contains(QStringLiteral("This request type is not supported by the installed connector: x/y. It has not been approved.")));
    EXPECT_TRUE(buttons(card).isEmpty());
}

TEST(CodexRequestCard, DecisionButtonsRowColumnSentAndFailed)
{
    using Choice = CodexRequest::Choice;
    // One character over the limit for a row: a title of 24 still goes there and 25 does not. Four
    // choices are too many however short they are, while three with titles of up to 22 characters
    // fit.
    const QString long25(25, QLatin1Char('x'));
    EXPECT_TRUE(CodexRequestCard::choicesInRow({Choice{{}, "Allow once", {}}, Choice{{}, "Allow for this session", {}}, Choice{{}, "Deny", {}}}));
    EXPECT_FALSE(CodexRequestCard::choicesInRow({Choice{{}, "a", {}}, Choice{{}, "b", {}}, Choice{{}, "c", {}}, Choice{{}, "d", {}}}));
    EXPECT_TRUE(CodexRequestCard::choicesInRow({Choice{{}, QString(24, 'x'), {}}}));
    EXPECT_FALSE(CodexRequestCard::choicesInRow({Choice{{}, long25, {}}}));

    Fixture fixture;
    CodexRequestCard& card = fixture.make(kCommand, R"({"command":"ls","availableDecisions":["accept","acceptForSession","decline"]})");
    EXPECT_TRUE(card.decisionsInRow());
    // Titles stand for the protocol's words in the order given: "accept" becomes "Allow once" and
    // "decline" becomes "Deny".
    ASSERT_EQ(buttons(card), (QStringList{"Allow once", "Allow for this session", "Deny"}));
    EXPECT_TRUE(card.sentLine().isHidden());
    QTest::mouseClick(card.decisionButtons()[0], Qt::LeftButton);
    ASSERT_EQ(fixture.controller.answered.size(), 1);
    EXPECT_EQ(fixture.controller.answered[0], QByteArray(R"({"decision":"accept"})"));
    // All decisions go off with the first click, so a second click cannot send another answer for
    // the same request.
    for (const QPushButton* decision : card.decisionButtons()) {
        EXPECT_FALSE(decision->isEnabled());
    }
    EXPECT_FALSE(card.sentLine().isHidden());
    EXPECT_EQ(card.sentLine().text(), QStringLiteral("Answer sent · waiting for Codex to confirm"));
    // Refusals are kept by the request's id, so one card's refusal does not appear on another.
    fixture.controller.refusals.insert(card.request().id(), QStringLiteral("This request has changed or was already answered. Nothing was sent."));
    fixture.controller.publish();
    EXPECT_FALSE(card.errorLine().isHidden());
    EXPECT_EQ(unisolated(card.errorLine().text()), QStringLiteral("This request has changed or was already answered. Nothing was sent."));
    EXPECT_EQ(card.errorLine().palette().color(QPalette::WindowText), Theme::codexCard.warning.color());
    // Nothing was sent after all: the line that said so goes.
    EXPECT_TRUE(card.sentLine().isHidden());
    // A refusal does not open the request again; the buttons stay off while the card shows the
    // reason.
    for (const QPushButton* decision : card.decisionButtons()) {
        EXPECT_FALSE(decision->isEnabled());
    }

    // Without "availableDecisions" the card offers a set of its own, and that set is stacked in a
    // column.
    Fixture four;
    EXPECT_FALSE(four.make(kCommand, R"({"command":"ls"})").decisionsInRow());

    // Losing the connection turns the decisions off too, although this card has not been answered
    // yet.
    Fixture disconnected;
    CodexRequestCard& waiting = disconnected.make(kCommand, R"({"command":"ls"})");
    disconnected.controller.connected.clear();
    disconnected.controller.publish();
    EXPECT_FALSE(waiting.decisionButtons()[0]->isEnabled());
}

// A decision given with Tab and Space disables the card's buttons and, once Codex confirms, the card goes:
// the keyboard is back in the draft at once, and stays there, so typing goes on where it was.
TEST(CodexRequestList, AKeyboardDecisionGivesTheKeyboardBackToTheDraft)
{
    SpyController controller;
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* draft = new QLineEdit;
    column->addWidget(draft);
    auto* list = new CodexRequestList(controller, QStringLiteral("t1"));
    column->addWidget(list);
    // The file changes' disclosure follows the decisions in Tab order.
    controller.add(kCommand, R"({"command":"ls","fileChanges":{"a.txt":"+1"},)"
                             R"("availableDecisions":["accept","acceptForSession","decline"]})");
    window.show();
    // Keyboard focus needs an active window. Without one focusWidget() may be null, and the key
    // clicks below would have no target.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_EQ(list->cards().size(), 1);
    QPushButton* allowOnce = list->cards().front()->decisionButtons().front();
    draft->setFocus(Qt::OtherFocusReason);
    // Stops after eight steps, so a broken Tab order ends in the assertion below and not in an
    // endless loop.
    for (int step = 0; step < 8 && QApplication::focusWidget() != allowOnce; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    ASSERT_EQ(QApplication::focusWidget(), allowOnce);

    // Qt moves the focus on to the next widget when a focused one is disabled. That would be the
    // file changes' toggle, which is why this request carries file changes.
    QTest::keyClick(allowOnce, Qt::Key_Space);
    ASSERT_EQ(controller.answered.size(), 1);
    // Checked before the request leaves the list: the focus returns with the answer itself, not
    // when the card is removed.
    EXPECT_EQ(QApplication::focusWidget(), draft);
    controller.listed.clear();
    controller.publish();
    EXPECT_EQ(QApplication::focusWidget(), draft);
    // Types into whatever holds the focus, so the text arrives in the draft only if the focus is
    // really there.
    QTest::keyClicks(QApplication::focusWidget(), "next");
    EXPECT_EQ(draft->text(), "next");
}

TEST(CodexRequestCard, AnAmpersandInADecisionIsShownNotAShortcut)
{
    Fixture fixture;
    // The rule comes as a list of words, and the title joins them with spaces: "make", "&&", "rm"
    // reads as make && rm.
    CodexRequestCard& card = fixture.make(
        kCommand, R"({"command":"make && rm -rf out","availableDecisions":["accept",)"
                  R"({"acceptWithExecpolicyAmendment":{"execpolicy_amendment":["make","&&","rm","-rf","out"]}}]})");
    EXPECT_EQ(buttons(card), (QStringList{"Allow once", "Always allow: make && rm -rf out"}));
    for (const QPushButton* decision : card.decisionButtons()) {
        // In a button's text Qt takes one ampersand as the mark of a shortcut key and draws two as
        // one. Unescaped, the rule's && would be drawn as a single &, and the button would show
        // another command than the one it allows.
        EXPECT_TRUE(QKeySequence::mnemonic(decision->text()).isEmpty()) << decision->text().toStdString();
    }
}

// A command or folder copied from the card pastes as written (no invisible marks a shell would read as
// part of the command), and right-to-left text cannot turn the row's direction around.
TEST(CodexRequestCard, SelectableRowsCopyAsWrittenLeftToRight)
{
    // Begins with Hebrew letters. A paragraph that takes its direction from its first strong
    // character would run from right to left and move the shell part to the other side.
    const QString command = QStringLiteral("\u05e9\u05dc\u05d5\u05dd && printf 'ok'");
    const QString folder = QStringLiteral("/tmp/\u05e2\u05d1\u05d5\u05d3\u05d4");
    Fixture fixture;
    QJsonObject params{{"command", command}, {"cwd", folder}, {"grantRoot", folder}};
    CodexRequestCard& card = fixture.make(kCommand, QJsonDocument(params).toJson());
    QStringList copied;
    for (QWidget* row : card.findChildren<QWidget*>()) {
        auto* label = qobject_cast<QLabel*>(row);
        auto* view = qobject_cast<QPlainTextEdit*>(row);
        // Collects whatever a user can select: labels that allow it by mouse, and text views. The
        // heading is among them.
        if ((label && (label->textInteractionFlags() & Qt::TextSelectableByMouse)) || view) {
            copied.append(copiedText(*row));
            EXPECT_EQ(firstParagraphDirection(*row), Qt::LeftToRight) << copied.last().toStdString();
        }
    }
    // The order of rows is not under test. Sorted by character code, the folder's slash comes
    // first, then the two Latin texts, then the command with its Hebrew start.
    copied.sort();
    EXPECT_EQ(copied, (QStringList{folder, "Allow this command?", "Requested write access: " + folder, command}));
}

// Megabytes in any row (a command, requested access, file changes, a reason) lay out only their start.
TEST(CodexRequestCard, HugeRowsShowTheirStartOnly)
{
    // 4 * 1024 * 1024 is 4,194,304 characters, placed in four rows at once so that each way of
    // showing text has to cut it.
    const QString huge(4 * 1024 * 1024, QLatin1Char('x'));
    const QJsonObject params{{"command", huge},
                             {"reason", huge},
                             {"additionalPermissions", QJsonObject{{"network", huge}}},
                             {"fileChanges", QJsonObject{{"a.txt", huge}}}};
    Fixture fixture;
    CodexRequestCard& card = fixture.make(kCommand, QJsonDocument(params).toJson(QJsonDocument::Compact));
    int rows = 0;
    for (const QPlainTextEdit* view : card.findChildren<QPlainTextEdit*>()) {
        const QString shown = view->toPlainText();
        // Picks out the rows that hold cut text and leaves short views alone; the count at the end
        // makes sure that all four were met.
        if (shown.size() > 1000) {
            ++rows;
            // 65,536 characters of the text plus up to 32 for the closing note on how much is left
            // out, 65,568 in all.
            EXPECT_LE(shown.size(), 64 * 1024 + 32);
            EXPECT_TRUE(shown.endsWith(QStringLiteral(" MB more)"))) << shown.right(40).toStdString();
        }
    }
    EXPECT_EQ(rows, 4);
    for (const QLabel* label : card.findChildren<QLabel*>()) {
        // Labels are checked as well, so huge text cannot get around the limit by way of a label.
        EXPECT_LE(label->text().size(), 1000);
    }
}

// Long rows stay inside the card in the list, and all of each is in sight: the command wraps (inside its
// long word too) instead of scrolling sideways, and the "Always allow" button shows the whole rule it would
// add for good, wrapped, not cut in the middle. The buttons are drawn dark, as the pane around them, not as
// light desktop buttons.
TEST(CodexRequestCard, LongRowsStayInsideTheCardAndCanBeReadWhole)
{
    // Has no space to break at, so it fits only if the line is broken inside the word.
    const QString path = QStringLiteral("/very/long/path/without/any/spaces/that/runs/past/the/right/edge/of/the/card/file.txt");
    const QString folder = QStringLiteral("/home/someone/projects/a-very-long-folder-name-without-spaces-past-the-card-edge");
    const QJsonObject params{
        {"command", "ls " + path},
        {"cwd", folder},
        {"reason", "Clean the build folder before the next run because it has grown to several gigabytes"},
        {"availableDecisions",
         QJsonArray{"accept", QJsonObject{{"acceptWithExecpolicyAmendment",
                                           QJsonObject{{"execpolicy_amendment", QJsonArray{"ls", path}}}}}}}};
    SpyController controller;
    controller.connected.insert(QStringLiteral("t1"));
    controller.add(kCommand, QJsonDocument(params).toJson(QJsonDocument::Compact));
    CodexRequestList list(controller, QStringLiteral("t1"));
    list.resize(482, list.sizeHint().height());
    list.show();
    QApplication::processEvents();
    ASSERT_EQ(list.cards().size(), 1);
    CodexRequestCard& card = *list.cards().first();
    auto* scroll = list.findChild<QScrollArea*>();
    // If the content were wider than the viewport, the list would have to scroll sideways to show
    // the rest.
    EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width());
    for (const QWidget* part : card.findChildren<QWidget*>()) {
        // Skips hidden parts, whose geometry may never have been laid out, and scroll bars.
        // isVisibleTo asks about visibility within the card and does not depend on the window.
        if (part->isVisibleTo(&card) && !part->inherits("QScrollBar") && part->parentWidget()->isVisibleTo(&card)) {
            // Positions are relative to the direct parent, so nested parts are mapped to the card
            // first. right() is x + width - 1: a part filling a card 400 wide gives 399.
            const QRect box(part->mapTo(&card, QPoint()), part->size());
            EXPECT_LE(box.right(), card.width()) << part->metaObject()->className();
        }
    }
    const QString always = "Always allow: ls " + path;
    ASSERT_EQ(card.decisionButtons().size(), 2);
    QPushButton* button = card.decisionButtons()[1];
    // The accessible name holds the title unbroken, while the drawn text has line breaks in it
    // that must be undone before comparing.
    EXPECT_EQ(button->accessibleName(), always);
    EXPECT_EQ(shownOnButton(button->text()), always);
    EXPECT_LE(button->width(), card.width());
    const int oneLine = QFontMetrics(button->font()).height();
    EXPECT_GE(button->height(), button->heightForWidth(button->width())) << "tall enough for every wrapped line";
    // With practically unlimited width the title needs one line. At its real width it must be more
    // than half a line taller, which only a second line can bring about.
    EXPECT_GT(button->heightForWidth(button->width()), button->heightForWidth(QWIDGETSIZE_MAX / 2) + oneLine / 2)
        << "the title wraps onto more lines instead of being cut";
    bool commandInView = false;
    for (const QPlainTextEdit* view : card.findChildren<QPlainTextEdit*>()) {
        if (view->toPlainText().remove(QLatin1Char('\n')) == "ls " + path) {  // shown broken onto its lines
            QTextCursor end(view->document());
            end.movePosition(QTextCursor::End);
            // Three things together mean that nothing is out of sight: the position after the last
            // character lies within the width, there is nothing to scroll down to, and the view is
            // at least two lines high.
            commandInView = view->cursorRect(end).left() <= view->viewport()->width() && view->verticalScrollBar()->maximum() == 0
                && view->height() >= 2 * QFontMetrics(view->font()).lineSpacing();
        }
    }
    EXPECT_TRUE(commandInView) << "the command wraps, its end in view";
    const QImage drawn = button->grab().toImage();
    // Taken in the middle, two pixels below the top edge, so it meets the button's fill above the
    // text.
    const QRgb fill = drawn.pixel(drawn.width() / 2, 2);
    // Weighs brightness by opacity, as over black: white at alpha 40 counts as 40 and passes,
    // while an opaque grey of 240 counts as 240 and fails.
    EXPECT_LT(qGray(fill) * qAlpha(fill) / 255, 128) << "a dark pane's button, not a light default one";
}

TEST(CodexRequestCard, QuestionsSendTheAnswersAsTyped)
{
    Fixture fixture;
    CodexRequestCard& card = fixture.make(kQuestions, R"({"questions":[{"id":"q1","question":"Name?"}]})");
    // The request does not say that it is non-blocking, so skipping is not offered.
    EXPECT_EQ(button(card, QStringLiteral("Skip questions")), nullptr);
    auto* field = card.findChild<GrowingTextField*>();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Your answer"));
    // Blanks alone count as no answer, although the field is not empty.
    QTest::keyClicks(field, QStringLiteral("   "));
    QTest::mouseClick(button(card, QStringLiteral("Submit answers")), Qt::LeftButton);
    EXPECT_TRUE(fixture.controller.answered.isEmpty());
    EXPECT_EQ(card.validation(), QStringLiteral("Answer each question before submitting."));
    EXPECT_FALSE(card.errorLine().isHidden());
    field->clear();
    QTest::keyClicks(field, QStringLiteral("  two words "));
    QTest::mouseClick(button(card, QStringLiteral("Submit answers")), Qt::LeftButton);
    ASSERT_EQ(fixture.controller.answered.size(), 1);
    // Blanks decide only whether there is an answer. What is sent keeps them at both ends and is
    // not trimmed.
    EXPECT_EQ(fixture.controller.answered[0], QByteArray(R"({"answers":{"q1":{"answers":["  two words "]}}})"));
    // The complaint from the failed attempt is gone once an answer has been sent.
    EXPECT_FALSE(card.validation().has_value());
    EXPECT_FALSE(field->isEnabled());
}

// A question without an id or without a text still has to be answered, so submitting is refused.
// No list of questions, or one with an entry that is not an object, counts as no questions: then
// an empty set of answers goes out, even with a proper question beside the stray 3.
TEST(CodexRequestCard, QuestionEdgeCases)
{
    const struct {
        const char* params;
        const char* sent;  // nothing: refused with the message
    } cases[] = {
        {R"({"questions":[{"question":"No id?"}]})", nullptr},
        {R"({"questions":[{"id":"q1"}]})", nullptr},
        {R"({})", R"({"answers":{}})"},
        {R"({"questions":[{"id":"q1"},3]})", R"({"answers":{}})"},
        {R"({"questions":"nope"})", R"({"answers":{}})"},
    };
    for (const auto& sample : cases) {
        // Made anew for each sample, so "answered" starts out empty and one sample cannot hide
        // another's result.
        Fixture fixture;
        CodexRequestCard& card = fixture.make(kQuestions, sample.params);
        QTest::mouseClick(button(card, QStringLiteral("Submit answers")), Qt::LeftButton);
        if (sample.sent) {
            ASSERT_EQ(fixture.controller.answered.size(), 1) << sample.params;
            EXPECT_EQ(fixture.controller.answered[0], QByteArray(sample.sent));
        } else {
            EXPECT_TRUE(fixture.controller.answered.isEmpty()) << sample.params;
            EXPECT_EQ(card.validation(), QStringLiteral("Answer each question before submitting."));
        }
    }

    Fixture skip;
    CodexRequestCard& skippable = skip.make(kQuestions, R"({"isBlocking":false,"questions":[{"id":"q1"}]})");
    ASSERT_NE(button(skippable, QStringLiteral("Skip questions")), nullptr);
    // Skipping goes around the check: q1 has no answer and the empty set is sent all the same.
    QTest::mouseClick(button(skippable, QStringLiteral("Skip questions")), Qt::LeftButton);
    EXPECT_EQ(skip.controller.answered, QList<QByteArray>{R"({"answers":{}})"});

    Fixture options;
    // Question a has plain texts as options, which give no rows but a field. Question b has two
    // rows and, through "isOther", a field as well. Question c is secret and gets a password line,
    // hence two fields, one line edit and two rows.
    CodexRequestCard& card = options.make(
        kQuestions, R"({"questions":[{"id":"a","options":["x","y"]},{"id":"b","options":[{"label":"One"},{"label":"Two","description":"2"}],"isOther":true},{"id":"c","isSecret":true}]})");
    const QList<GrowingTextField*> fields = card.findChildren<GrowingTextField*>();
    ASSERT_EQ(fields.size(), 2);  // texts as options show the field; "isOther" adds one
    const QList<QLineEdit*> secrets = card.findChildren<QLineEdit*>();
    ASSERT_EQ(secrets.size(), 1);
    EXPECT_EQ(secrets[0]->echoMode(), QLineEdit::Password);
    const QList<QuestionOption*> rows = card.findChildren<QuestionOption*>();
    ASSERT_EQ(rows.size(), 2);
    QTest::mouseClick(rows[1], Qt::LeftButton);
    EXPECT_EQ(rows[1]->mark().name(), QStringLiteral("largecircle.fill.circle"));
    // Picking an option writes its label into the question's field, so row and field show one
    // shared answer.
    EXPECT_EQ(fields[1]->toPlainText(), QStringLiteral("Two"));
    fields[1]->clear();
    QTest::keyClicks(fields[1], QStringLiteral("One"));
    // It works the other way too: typed text that equals a label marks that row and clears the
    // other.
    EXPECT_EQ(rows[0]->mark().name(), QStringLiteral("largecircle.fill.circle"));
    EXPECT_EQ(rows[1]->mark().name(), QStringLiteral("circle"));
}

TEST(CodexRequestCard, FormAcceptsCheckedValues)
{
    Fixture fixture;
    CodexRequestCard& card = fixture.make(
        kForm, R"({"serverName":"Tracker","mode":"form","message":"Details","requestedSchema":{"type":"object","required":["name"],"properties":{"name":{"type":"string","title":"Name"},"count":{"type":"integer","minimum":0},"ok":{"type":"boolean"}}}})");
    EXPECT_TRUE(texts(card).contains(QStringLiteral("Tracker")));
    EXPECT_TRUE(texts(card).contains(QStringLiteral("Details")));
    EXPECT_EQ(buttons(card), (QStringList{"Submit form", "Decline", "Cancel"}));
    QTest::mouseClick(button(card, QStringLiteral("Submit form")), Qt::LeftButton);
    // The message uses the property's key, "name", and not its title "Name". The empty count and
    // the unset choice are no obstacle, since they are not required.
    EXPECT_EQ(card.validation(), QStringLiteral("Complete name."));
    EXPECT_TRUE(fixture.controller.answered.isEmpty());
    const QList<QLineEdit*> fields = card.findChildren<QLineEdit*>();
    ASSERT_EQ(fields.size(), 2);  // count, name: in key order
    QTest::keyClicks(fields[0], QStringLiteral("3"));
    QTest::keyClicks(fields[1], QStringLiteral("Ada"));
    auto* picker = card.findChild<QComboBox*>();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->itemText(0), QStringLiteral("Choose…"));
    picker->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, which Qt sends only when a user picks an entry, so
    // the test emits it itself.
    emit picker->activated(1);
    QTest::mouseClick(button(card, QStringLiteral("Submit form")), Qt::LeftButton);
    ASSERT_EQ(fixture.controller.answered.size(), 1);
    // The values have the types the schema asks for: the typed "3" is sent as a number and the
    // second entry of the picker as true.
    EXPECT_EQ(fixture.controller.answered[0],
              QByteArray(R"({"_meta":null,"action":"accept","content":{"count":3,"name":"Ada","ok":true}})"));
    EXPECT_FALSE(card.validation().has_value());
    EXPECT_FALSE(fields[0]->isEnabled());
}

// Any answer is a decision that ends the form's complaint: after a failed "Submit form", "Decline" is sent,
// the complaint goes and the card says the answer went.
TEST(CodexRequestCard, ADecisionAfterAFailedSubmitClearsTheFormsError)
{
    Fixture fixture;
    CodexRequestCard& card = fixture.make(
        kForm, R"({"serverName":"Tracker","mode":"form","message":"Details","requestedSchema":{"type":"object","required":["name"],"properties":{"name":{"type":"string"}}}})");
    QTest::mouseClick(button(card, QStringLiteral("Submit form")), Qt::LeftButton);
    // The complaint has to be there first, otherwise its absence further down would prove nothing.
    ASSERT_FALSE(card.errorLine().isHidden());
    QTest::mouseClick(button(card, QStringLiteral("Decline")), Qt::LeftButton);
    ASSERT_EQ(fixture.controller.answered.size(), 1);
    // Declining needs no values, so the missing name does not hold it up and the content is null.
    EXPECT_EQ(fixture.controller.answered[0], QByteArray(R"({"_meta":null,"action":"decline","content":null})"));
    EXPECT_FALSE(card.validation().has_value());
    EXPECT_TRUE(card.errorLine().isHidden());
    EXPECT_FALSE(card.sentLine().isHidden());
}

TEST(CodexRequestCard, SecureStepOnlyForAWebAddress)
{
    // In order: no mode, a schema that is not an object, a scheme other than web, no scheme, no
    // host, a space in the host, a character that reverses the reading direction, a control
    // character, and a mode in capitals. The two with doubled backslashes reach the JSON parser as
    // escapes, so the address really contains those characters.
    const char* refused[] = {
        R"({"requestedSchema":{"type":"object","properties":{}}})",
        R"({"mode":"form","requestedSchema":{"type":"array"}})",
        R"({"mode":"url","url":"ftp://example.com/x"})",
        R"({"mode":"url","url":"example.com/x"})",
        R"({"mode":"url","url":"https:///nohost"})",
        R"({"mode":"url","url":"https://exa mple.com"})",
        "{\"mode\":\"url\",\"url\":\"https://example.com/\\u202egnp.exe\"}",
        "{\"mode\":\"url\",\"url\":\"https://example.com/\\u0007\"}",
        R"({"mode":"URL","url":"https://example.com"})",
    };
    for (const char* params : refused) {
        Fixture fixture;
        CodexRequestCard& card = fixture.make(kForm, params);
        EXPECT_TRUE(texts(card).contains(QStringLiteral("This app requests a secure verification step or a form this connector "
                                                        "cannot render yet. You can decline or cancel here.")))
            << params;
        // The request can still be turned down, but nothing is offered that would open the address
        // or accept.
        EXPECT_EQ(buttons(card), (QStringList{"Decline", "Cancel"})) << params;
    }

    Fixture fixture;
    // Scheme and host do not depend on case, and QUrl puts both in lower case; path and query keep
    // theirs. The card has to show the address in that form.
    CodexRequestCard& card = fixture.make(kForm, R"({"mode":"url","url":"HTTPS://Example.com/verify?step=1"})");
    QPushButton* open = button(card, QStringLiteral("Open secure step"));
    QPushButton* done = button(card, QStringLiteral("I’ve completed this step"));
    ASSERT_NE(open, nullptr);
    ASSERT_NE(done, nullptr);
    const QString shown = QStringLiteral("https://example.com/verify?step=1");
    EXPECT_TRUE(texts(card).contains(shown));
    // Completion cannot be confirmed before the step has been opened from this card.
    EXPECT_FALSE(done->isEnabled());
    QTest::mouseClick(open, Qt::LeftButton);
    ASSERT_EQ(fixture.opened.size(), 1);
    // The address opened is the same text that the card shows, so users can judge it before they
    // click.
    EXPECT_EQ(fixture.opened[0].toString(), shown);
    EXPECT_TRUE(done->isEnabled());
    QTest::mouseClick(done, Qt::LeftButton);
    EXPECT_EQ(fixture.controller.answered, QList<QByteArray>{R"({"_meta":null,"action":"accept","content":null})"});
    // Confirming sends the answer and does not open the address a second time.
    EXPECT_EQ(fixture.opened.size(), 1);
}

// The key b is given first and comes out second. The slash stays unescaped. QJsonDocument holds an
// object or an array, so the bare text, number and null check values that it cannot write on its
// own.
TEST(CodexRequestCard, DisplayJSONIsPrettyWithSortedKeys)
{
    EXPECT_EQ(CodexRequestCard::displayJSON(QJsonObject{{"b", 1}, {"a", "x/y"}}), QStringLiteral("{\n    \"a\": \"x/y\",\n    \"b\": 1\n}"));
    EXPECT_EQ(CodexRequestCard::displayJSON(QJsonValue("text")), QStringLiteral("\"text\""));
    EXPECT_EQ(CodexRequestCard::displayJSON(QJsonValue(2.5)), QStringLiteral("2.5"));
    EXPECT_EQ(CodexRequestCard::displayJSON(QJsonValue()), QStringLiteral("null"));
}

TEST(CodexRequestCard, AnswerFieldGrowsAsItsTextWraps)
{
    Fixture fixture;
    CodexRequestCard& card = fixture.make(kQuestions, R"({"questions":[{"id":"q1","question":"Why?"}]})");
    auto* field = card.findChild<GrowingTextField*>();
    ASSERT_NE(field, nullptr);
    // Made narrow first, so the starting height belongs to the same width as the height after the
    // text is set.
    field->resize(200, field->height());
    const int oneLine = field->height();
    field->setPlainText(QStringLiteral("a long answer that cannot fit on one line of a narrow field at all"));
    EXPECT_GT(field->height(), oneLine);
    // The answer follows the field even when the text is set by code, and wrapping puts no line
    // breaks into it.
    EXPECT_EQ(card.answers().value(QStringLiteral("q1")), field->toPlainText());
}

// A refusal quoting Codex's words, however long and however many lines, shows only its start on the card;
// many lines make it no taller than a few.
TEST(CodexRequestCard, ALongRefusalShowsItsStart)
{
    // Gives the height a card needs at width 420 with this refusal on it. Each call uses its own
    // card, so no earlier refusal plays a part.
    const auto height = [](const QString& refusal) {
        Fixture fixture;
        CodexRequestCard& card = fixture.make(kCommand, R"({"command":"ls","availableDecisions":["accept","decline"]})");
        fixture.controller.refusals.insert(card.request().id(), refusal);
        fixture.controller.publish();
        EXPECT_FALSE(card.errorLine().isHidden());
        // "Nothing was sent." is short enough to stand whole; the check for a shortened start is
        // meant for the long samples.
        if (refusal.size() > 100) {
            SentenceCap::expectStartShown(card.errorLine(), refusal, "refusal");
        }
        // Asks for the needed height and does not read the present one, as no layout resizes a
        // lone card when its error line appears.
        const int height = card.heightForWidth(420);
        EXPECT_GT(height, 0);
        return height;
    };
    const int lineHeight = QFontMetrics(OverlayStyle::metadata()).lineSpacing();
    const int shortOne = height(QStringLiteral("Nothing was sent."));
    (void)height(SentenceCap::longWords());
    // The short refusal takes one line and a capped one at most sentenceLines, so they may differ
    // by one line less than the cap, with half a line to spare. A cap of 3 and lines of 16 pixels
    // would allow 2 * 16 + 8 = 40.
    EXPECT_LE(height(SentenceCap::manyLines()) - shortOne, (TextLabel::sentenceLines - 1) * lineHeight + lineHeight / 2);
}

// A question may carry any number of options: the card shows as many as a person picks from, says how many
// it leaves out, and offers the answer field so any of them can still be given.
TEST(CodexRequestCard, AQuestionOfThousandsOfOptionsShowsAFewAndTakesAnyAsTyped)
{
    QJsonArray options;
    for (int i = 0; i < 16000; ++i) {
        options.append(QJsonObject{{"label", QStringLiteral("Option %1").arg(i)}});
    }
    const QJsonObject params{{"questions", QJsonArray{QJsonObject{{"id", "q1"}, {"question", "Which?"}, {"options", options}}}}};
    Fixture fixture;
    CodexRequestCard& card = fixture.make(kQuestions, QJsonDocument(params).toJson(QJsonDocument::Compact));
    EXPECT_EQ(card.findChildren<QuestionOption*>().size(), 32);
    // 16000 options less the 32 shown leaves 15968.
    EXPECT_TRUE(texts(card).contains(QStringLiteral("and 15968 more: type your answer below")));
    auto* field = card.findChild<GrowingTextField*>();
    // The question does not set "isOther"; the field is there because options were left out.
    ASSERT_NE(field, nullptr) << "an option left out can still be answered";
    // The last option, which has no row of its own, goes out like one that was picked.
    QTest::keyClicks(field, QStringLiteral("Option 15999"));
    QTest::mouseClick(button(card, QStringLiteral("Submit answers")), Qt::LeftButton);
    ASSERT_EQ(fixture.controller.answered.size(), 1);
    EXPECT_EQ(fixture.controller.answered[0], QByteArray(R"({"answers":{"q1":{"answers":["Option 15999"]}}})"));
}

// A request may carry any number of questions (a model's tool call shapes them), and only answers to all of
// them are sent: every question stays reachable, but only those in or near the view are built, and what was
// picked or typed outlives a question's widget and reaches the answer.
TEST(CodexRequestCard, HundredsOfQuestionsBuildWhatIsInViewAndSendEveryAnswer)
{
    // 32 is as many options as a question shows, so each question is tall and few of them fit in
    // the view.
    QJsonArray options;
    for (int i = 0; i < 32; ++i) {
        options.append(QJsonObject{{"label", QStringLiteral("Option %1").arg(i)}, {"description", "What it does"}});
    }
    QJsonArray asked;
    for (int i = 0; i < 500; ++i) {
        // Numbers are padded to three digits, q000 to q499. Only the last question sets "isOther",
        // so an answer field exists only while that question is built.
        asked.append(QJsonObject{{"id", QStringLiteral("q%1").arg(i, 3, 10, QLatin1Char('0'))},
                                 {"question", QStringLiteral("Question %1?").arg(i)}, {"options", options}, {"isOther", i == 499}});
    }
    SpyController controller;
    controller.connected.insert(QStringLiteral("t1"));
    controller.add(kQuestions, QJsonDocument(QJsonObject{{"questions", asked}}).toJson(QJsonDocument::Compact));
    CodexRequestList list(controller, QStringLiteral("t1"));
    auto* scroll = list.findChild<CappedScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    // Limits the view to 500 pixels; without a ceiling the list could grow with its content and
    // there would be nothing to scroll.
    scroll->setCeiling(500);
    list.resize(482, 500);
    list.show();
    ASSERT_EQ(list.cards().size(), 1);
    CodexRequestCard& card = *list.cards().first();
    // Widgets released with deleteLater remain children until their deletion event is handled, so
    // these events are sent first to count just the rows that are still in use.
    const auto rows = [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return card.findChildren<QuestionOption*>();
    };
    // As it first shows, its scroll view not yet given its height, it builds no more than its window shows.
    EXPECT_LT(rows().size(), 5 * 32) << "every question built, even if let go again";
    QApplication::processEvents();
    // Fewer than five questions' worth, 160 rows, out of the 500 * 32 = 16,000 that building
    // everything would give.
    EXPECT_LT(rows().size(), 5 * 32) << "built only near the view";
    ASSERT_FALSE(rows().isEmpty());
    QTest::mouseClick(rows().at(2), Qt::LeftButton);
    // The answer is stored in the card by question id, apart from the row, so it can outlast the
    // row.
    EXPECT_EQ(card.answers().value("q000"), "Option 2");

    // Submit sees the questions never built: unanswered, nothing is sent.
    QTest::mouseClick(button(card, QStringLiteral("Submit answers")), Qt::LeftButton);
    EXPECT_TRUE(controller.answered.isEmpty());
    EXPECT_EQ(card.validation(), QStringLiteral("Answer each question before submitting."));

    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    QApplication::processEvents();
    EXPECT_LT(rows().size(), 5 * 32);
    // The only field there can be belongs to the last question, so finding one proves that
    // scrolling to the end had it built.
    auto* last = card.findChild<GrowingTextField*>();
    ASSERT_NE(last, nullptr) << "the last question, with its answer field, is reachable";
    QTest::keyClicks(last, QStringLiteral("my own"));
    EXPECT_EQ(card.answers().value("q499"), "my own");

    // Fills in the 498 questions between the first and the last, writing straight to the store
    // that the rows write to. With the two answered by hand that makes 500.
    for (int i = 1; i < 499; ++i) {
        card.answers().insert(QStringLiteral("q%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("Option 0"));
    }
    scroll->verticalScrollBar()->setValue(0);
    QApplication::processEvents();
    EXPECT_EQ(rows().at(2)->mark().name(), QStringLiteral("largecircle.fill.circle")) << "a question built again shows its answer";
    QTest::mouseClick(button(card, QStringLiteral("Submit answers")), Qt::LeftButton);
    ASSERT_EQ(controller.answered.size(), 1);
    const QJsonObject sent = QJsonDocument::fromJson(controller.answered[0]).object().value("answers").toObject();
    // All questions are in the reply, though most of them never had a widget.
    EXPECT_EQ(sent.size(), 500);
    EXPECT_EQ(sent.value("q000").toObject().value("answers").toArray(), QJsonArray{"Option 2"});
    EXPECT_EQ(sent.value("q499").toObject().value("answers").toArray(), QJsonArray{"my own"});
    controller.publish();
    EXPECT_FALSE(rows().first()->isEnabled()) << "once sent, what is built is disabled";
}

// Questions built as they come into view keep the keyboard's order: Tab goes from the draft through each
// answer field in turn to "Submit answers", and a field that grows as its answer wraps pushes the questions
// below it down.
TEST(CodexRequestList, TabGoesThroughTheQuestionsInOrderAndAGrowingAnswerMakesRoom)
{
    SpyController controller;
    controller.connected.insert(QStringLiteral("t1"));
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* draft = new QLineEdit;
    column->addWidget(draft);
    auto* list = new CodexRequestList(controller, QStringLiteral("t1"));
    column->addWidget(list);
    // The first two questions take free text; the third has an option and, through "isOther", a
    // field too. That makes three fields with other stops for Tab in between.
    controller.add(kQuestions, R"({"questions":[{"id":"a","question":"First?"},{"id":"b","question":"Second?"},)"
                               R"({"id":"c","question":"Third?","options":[{"label":"Yes"}],"isOther":true}]})");
    window.resize(482, 600);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_EQ(list->cards().size(), 1);
    CodexRequestCard& card = *list->cards().front();
    QList<GrowingTextField*> fields = card.findChildren<GrowingTextField*>();
    ASSERT_EQ(fields.size(), 3);
    // findChildren follows the order in the widget tree, so the fields are sorted by their height
    // on the card to get the order a reader sees.
    std::sort(fields.begin(), fields.end(), [&](QWidget* a, QWidget* b) { return a->mapTo(&card, QPoint()).y() < b->mapTo(&card, QPoint()).y(); });
    // The question lines, text that can be selected, are stops of their own between the fields.
    QWidget* submit = button(card, QStringLiteral("Submit answers"));
    QList<QWidget*> reached;
    draft->setFocus(Qt::OtherFocusReason);
    // Ends after twelve steps if "Submit answers" is never reached. Other stops on the way are
    // passed over and not recorded, so the comparison is about the order of fields and button
    // alone.
    for (int step = 0; step < 12 && !reached.contains(submit); ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (qobject_cast<GrowingTextField*>(QApplication::focusWidget()) || QApplication::focusWidget() == submit) {
            reached.append(QApplication::focusWidget());
        }
    }
    EXPECT_EQ(reached, QList<QWidget*>({fields[0], fields[1], fields[2], submit}));

    // Noted before typing, as the place from which the third field has to move down.
    const int below = fields[2]->mapTo(&card, QPoint()).y();
    fields[0]->setFocus(Qt::OtherFocusReason);
    // Forty letters and a blank, six times over: 246 characters, which need several lines in this
    // window.
    QTest::keyClicks(fields[0], QString(40, QLatin1Char('w')).append(' ').repeated(6));
    EXPECT_GT(fields[0]->height(), int(Theme::codexCard.field.height));
    const QWidget* grown = fields[0]->parentWidget();
    // The field grows at once, but the question around it gets its new height when the layout runs
    // later, so this has to be waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return grown->height() == grown->heightForWidth(grown->width()); }))
        << "the question stands as tall as it now is";
    // The third field must move by at least what the first one gained: growing from 30 to 110 has
    // to push it down by 80 or more.
    EXPECT_GE(fields[2]->mapTo(&card, QPoint()).y(), below + fields[0]->height() - int(Theme::codexCard.field.height));
    EXPECT_GE(fields[1]->parentWidget()->y(), grown->geometry().bottom()) << "no overlap";
}

// A connected app's form may have thousands of fields, and has no terminal to fall back on: every field stays
// reachable, but only those in or near the view are built, and what was typed outlives a field's widget.
TEST(CodexRequestCard, AFormOfThousandsOfFieldsBuildsWhatIsInViewAndKeepsEveryField)
{
    QJsonObject properties;
    QJsonArray required;
    for (int i = 0; i < 4000; ++i) {
        // The card goes through fields in key order, and keys are sorted as text. Without padding
        // f10 would come before f2; with four digits the order is that of the numbers and f3999 is
        // last.
        const QString key = QStringLiteral("f%1").arg(i, 4, 10, QLatin1Char('0'));
        properties.insert(key, QJsonObject{{"type", "string"}, {"title", QStringLiteral("Field %1").arg(i)}});
        required.append(key);
    }
    const QJsonObject params{{"mode", "form"}, {"message", "Details"},
                             {"requestedSchema", QJsonObject{{"type", "object"}, {"properties", properties}, {"required", required}}}};
    SpyController controller;
    controller.connected.insert(QStringLiteral("t1"));
    controller.add(kForm, QJsonDocument(params).toJson(QJsonDocument::Compact));
    CodexRequestList list(controller, QStringLiteral("t1"));
    auto* scroll = list.findChild<CappedScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    scroll->setCeiling(500);
    list.resize(482, 500);
    list.show();
    ASSERT_EQ(list.cards().size(), 1);
    CodexRequestCard& card = *list.cards().first();
    // As it first shows, its scroll view not yet given its height, it builds no more than its window shows.
    EXPECT_LT(card.findChildren<QLineEdit*>().size(), 100) << "every field built, even if let go again";
    QApplication::processEvents();
    // Sends pending deletions before counting, so fields that have been let go after scrolling are
    // not mistaken for built ones.
    const auto fields = [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return card.findChildren<QLineEdit*>();
    };
    EXPECT_LT(fields().size(), 100) << "built only near the view";

    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    QApplication::processEvents();
    QLineEdit* last = nullptr;
    // Takes the lowest field on the card by position, because the order of findChildren says when
    // a field was added and not where it stands.
    for (QLineEdit* field : fields()) {
        if (!last || field->mapTo(&card, QPoint()).y() > last->mapTo(&card, QPoint()).y()) {
            last = field;
        }
    }
    ASSERT_NE(last, nullptr);
    EXPECT_LT(fields().size(), 100);
    QTest::keyClicks(last, QStringLiteral("end"));
    // The answer stored under the last key shows that the lowest field really is the form's last
    // one.
    EXPECT_EQ(card.answers().value(QStringLiteral("f3999")), QStringLiteral("end")) << "the last field is reachable";

    // Fills in all the others, f0000 to f3998, since every field is required and one gap would
    // stop the form from being sent.
    for (int i = 0; i < 3999; ++i) {
        card.answers().insert(QStringLiteral("f%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("v"));
    }
    scroll->verticalScrollBar()->setValue(0);
    QApplication::processEvents();
    // The text was put into the store while the view was at the other end, so the field can have
    // it only by reading the store when it is built.
    EXPECT_EQ(fields().first()->text(), QStringLiteral("v")) << "a field built again shows what was answered";
    card.submitForm();
    ASSERT_EQ(controller.answered.size(), 1);
    // One entry stands for the rest: the form was accepted, so no required field was missing, and
    // the text typed into the last field is in the reply although the view has moved away from it.
    EXPECT_TRUE(controller.answered[0].contains(R"("f3999":"end")"));
}
