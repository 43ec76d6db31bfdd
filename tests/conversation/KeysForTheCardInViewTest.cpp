#include "BusyWindow.h"
#include "cards/QuestionCard.h"
#include "commands/ClaudeModelPicker.h"
#include "conversation/ComposerField.h"
#include "conversation/PendingRequestCard.h"
#include "conversation/TerminalControlsPad.h"
#include "ui/DisclosureHeader.h"
#include "support/AgentRows.h"
#include "support/Gallery.h"
#include "support/HubSources.h"
#include "support/ManualEventClock.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

ClaudePermissionRequest deleteQuestion()
{
    ClaudePermissionRequest request;
    request.id = "q1";
    request.sessionID = BusyWindowKit::busySession;
    request.tool = "AskUserQuestion";
    request.title = "Answer questions";
    request.questions = {{"Delete the old branch?", {}, {{"Yes, delete it", {}}, {"No, keep it", {}}}, false}};
    return request;
}

} // namespace

// With "/model" open, a question that arrives for the agent would lie under the card: the card gives way
// to it, and no key answers it until it has been in view for half a second, by the keys' own stamps, so a
// Return meant for the open card answers nothing even when handled late. Answered, the card comes back.
TEST(KeysForTheCardInView, AQuestionArrivingUnderAnOpenCardTakesNoKeyUntilItHasBeenInViewAwhile)
{
    ManualEventClock server(200000);
    BusyWindow w;
    w.view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.view.get()));
    w.composer().field()->setFocus();
    w.view->panel().openNative(NativeCommand::model);
    w.settleLayout();
    const QPointer<QWidget> picker = w.composer().nativeCard();
    ASSERT_TRUE(qobject_cast<ClaudeModelPicker*>(picker));
    ASSERT_TRUE(picker->isVisible());

    int answered = 0;
    w.permissions->onFinish = [&](const ClaudePermissionRequest&, const std::optional<QJsonObject>&) { ++answered; };
    const quint32 arrived = 200500;
    server.set(arrived);
    w.permissions->listed = {deleteQuestion()};
    emit w.permissions->requestsChanged();
    w.settleLayout();
    auto* card = qobject_cast<QuestionCard*>(w.view->findChild<PendingRequestCard*>()->card());
    ASSERT_TRUE(card);
    EXPECT_FALSE(picker->isVisible()) << "the open card gives way";
    EXPECT_TRUE(KeyDownMonitor::inView(*card));
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->keys().drawnInView(); }));

    // Handled late: the server's clock is well past the wait when each key arrives.
    server.set(arrived + 5000);
    QWidget& field = *w.composer().field();
    ManualEventClock::press(field, Qt::Key_Return, arrived - 200);
    ManualEventClock::press(field, Qt::Key_Return, arrived + 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(answered, 0);
    EXPECT_FALSE(picker.isNull());
    EXPECT_TRUE(w.composer().nativeCard() == picker);

    ManualEventClock::press(field, Qt::Key_Down, arrived + 5000);
    ManualEventClock::press(field, Qt::Key_Return, arrived + 5001);
    w.settleLayout();
    EXPECT_EQ(answered, 1);
    ASSERT_FALSE(picker.isNull());
    EXPECT_TRUE(picker->isVisible()) << "the card comes back as it was";
}

namespace {

using QuestionList = QList<ClaudePermissionRequest::Question>;

ClaudePermissionRequest::Question databaseQuestion()
{
    return {"Which database should the records move to before the import job is rewritten?", "Database",
            {{"PostgreSQL", "A server database; the tests start one in a container."},
             {"SQLite", "One file beside the app, one writer at a time."},
             {"MySQL", "A server database, as the old deployment used."},
             {"None", "Keep the JSON files until the schema settles."}},
            false};
}

ClaudePermissionRequest asking(const QString& id, const QuestionList& questions)
{
    ClaudePermissionRequest request;
    request.id = id;
    request.sessionID = BusyWindowKit::busySession;
    request.tool = "AskUserQuestion";
    request.title = "Answer questions";
    request.questions = questions;
    return request;
}

// What the pane of a waiting Claude Code shows.
const QString waitingScreen = QStringLiteral("╭────────────────────────────────╮\n"
                                             "│ Which database should the      │\n"
                                             "│ records move to?               │\n"
                                             "│ ❯ 1. PostgreSQL                │\n"
                                             "│   2. SQLite                    │\n"
                                             "╰────────────────────────────────╯");

enum class Kind { herdr, outside, machine };

// The window of a blocked Claude Code agent of `kind`, `height` points high, whose pending requests the
// test lists, with the keyboard in its message field.
struct AskingWindow {
    AskingWindow(Kind kind, int height)
    {
        HerdrAgent agent = w.agent;
        if (kind == Kind::outside) {
            agent = AgentRows::outside(4242, "claude", w.agent.transcriptReference);
            agent.state = "blocked";  // the scan reads it asking from its conversation
            HubSources::setAgents(w.hub, {});
            HubSources::setExternalAgents(w.hub, {agent});
        } else if (kind == Kind::machine) {
            agent = AgentRows::remote("m1", "7", "claude", w.agent.transcriptReference);
            agent.terminalID = "t7";
            HubSources::setAgents(w.hub, {});
            HubSources::setConnectedMachines(w.hub, {"m1"});
            HubSources::setRemoteAgents(w.hub, {agent});
        }
        agent.state = "blocked";
        agent.title = "Fix the parser";
        if (kind == Kind::herdr) {
            HubSources::setAgents(w.hub, {agent});
        }
        w.hub.select(agent, false);
        HubSources::showScreen(w.hub, waitingScreen);
        w.view->resize(526, height);
        w.view->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w.view.get()));
        w.settleLayout();
        field().setFocus();
    }

    [[nodiscard]] QWidget& field() const { return *w.composer().field(); }

    // Lists `request` and waits until its card has been drawn in view, at `drawn` on the server's clock.
    QuestionCard* ask(const ClaudePermissionRequest& request, quint32 drawn)
    {
        server.set(drawn);
        w.permissions->listed = {request};
        emit w.permissions->requestsChanged();
        w.settleLayout();
        auto* card = qobject_cast<QuestionCard*>(w.view->findChild<PendingRequestCard*>()->card());
        EXPECT_TRUE(card);
        if (card) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return card->keys().drawnInView(); }));
        }
        return card;
    }

    // Opens or folds the terminal controls, where the window has them.
    void setPadOpen(bool open)
    {
        auto* pad = w.view->findChild<TerminalControlsPad*>();
        if (pad && pad->isVisibleTo(w.view.get()) && pad->isFolded() == open) {
            QTest::mouseClick(&pad->disclosure(), Qt::LeftButton);
            w.settleLayout();
        }
    }

    ManualEventClock server{1000000};
    BusyWindow w{QStringLiteral("blocked")};
};

} // namespace

// A question card takes Down and Return once it has been in view half a second, whatever the window around
// it: a draft of three lines in the message field, a body that scrolls, the terminal controls open, a short
// window, an agent in a Herdr pane, in a terminal of its own or on a saved machine. The card's foot may be
// cut by the column it stands in; its header and highlighted row are what the keys act on. Down onto an
// option behind the list's scroll brings it into view, and Return picks it.
TEST(KeysForTheCardInView, DownAndReturnPickTheOptionInEveryWindowTheCardIsMetIn)
{
    const QString draft = QStringLiteral("Check the importer first.\nThen the tests.\nThen the docs.");
    const QuestionList one{databaseQuestion()};
    const QuestionList two{databaseQuestion(),
                           {"Which test runner should the new suite use?", "Tests",
                            {{"ctest", "As the rest of the project."}, {"pytest", "The scripts are Python."}},
                            false}};
    int asked = 0;
    for (const Kind kind : {Kind::herdr, Kind::outside, Kind::machine}) {
        for (const int height : {596, 496, 420}) {
            AskingWindow window(kind, height);
            BusyWindow& w = window.w;
            for (const bool twoQuestions : {false, true}) {
                for (const bool padOpen : {false, true}) {
                    if (padOpen && kind == Kind::outside) {
                        continue;  // its window has no terminal controls
                    }
                    for (const bool typed : {false, true}) {
                        for (const int downs : {1, 3}) {
                            SCOPED_TRACE(QStringLiteral("agent %1, %2 pt, %3, pad %4, %5, Down ×%6")
                                             .arg(int(kind))
                                             .arg(height)
                                             .arg(twoQuestions ? "two questions" : "one question")
                                             .arg(padOpen ? "open" : "folded")
                                             .arg(typed ? "a draft of three lines" : "no draft")
                                             .arg(downs)
                                             .toStdString());
                            w.view->panel().setDraft(typed ? draft : QString());
                            const quint32 drawn = 1000000 + 10000 * quint32(++asked);
                            QuestionCard* card = window.ask(asking(QString::number(asked), twoQuestions ? two : one), drawn);
                            ASSERT_TRUE(card);
                            window.setPadOpen(padOpen);
                            window.field().setFocus();
                            const int answers = int(w.permissions->answers.size());
                            const int sent = w.sent;
                            for (int i = 0; i < downs; ++i) {
                                ManualEventClock::press(window.field(), Qt::Key_Down, drawn + 600 + i);
                                w.settleLayout();
                            }
                            ManualEventClock::press(window.field(), Qt::Key_Return, drawn + 700);
                            w.settleLayout();
                            const QString chosen = databaseQuestion().options[downs].label;
                            if (twoQuestions) {
                                ASSERT_FALSE(w.permissions->listed.isEmpty());
                                EXPECT_EQ(card->picks(0), QStringList{chosen});
                                EXPECT_EQ(card->focusedQuestion(), 1);
                                w.permissions->finish(w.permissions->listed.first(), std::nullopt);
                            } else {
                                ASSERT_EQ(w.permissions->answers.size(), answers + 1);
                                EXPECT_EQ(w.permissions->answers.last().answers.value(databaseQuestion().question),
                                          QStringList{chosen});
                            }
                            w.settleLayout();
                            EXPECT_EQ(w.view->panel().draft(), typed ? draft : QString()) << "the draft stays";
                            EXPECT_EQ(w.sent, sent) << "nothing is sent";
                        }
                    }
                }
            }
        }
    }
}

// A card that appears under a keyboard in use takes no key pressed in its first half second in view, by the
// keys' own stamps however late they are handled: neither Down nor Return, nor a Return that follows such a
// Down. Those keys go on to the message field, as they were meant for something else; but where the card
// stepped "/model"'s card aside, they were meant for that card: they answer nothing, apply no model and
// send no draft.
TEST(KeysForTheCardInView, KeysInTheCardsFirstHalfSecondAnswerNothing)
{
    const QString draft = QStringLiteral("Check the importer first.");
    const struct {
        const char* name;
        bool modelOpen;
        QString typed;
        std::optional<int> down;  // milliseconds after the card was first drawn in view
        int enter;
        std::optional<QString> answered;
        int sent;
    } cases[] = {
        {"Down and Return at once", false, {}, 100, 150, std::nullopt, 0},
        {"Down in the wait and Return after it", false, {}, 300, 600, std::nullopt, 0},
        {"Down and Return after the wait", false, {}, 600, 650, "No, keep it", 0},
        {"Return at once sends what was typed", false, draft, std::nullopt, 150, std::nullopt, 1},
        {"Down and Return at once, over /model", true, draft, 100, 150, std::nullopt, 0},
        {"Down in the wait and Return after it, over /model", true, draft, 300, 600, std::nullopt, 0},
        {"Down and Return after the wait, over /model", true, draft, 600, 650, "No, keep it", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // On a saved machine the agent takes a message while it waits, so a Return that reaches the field
        // sends what was typed.
        AskingWindow window(Kind::machine, 596);
        BusyWindow& w = window.w;
        QWidget& field = window.field();
        w.view->panel().setDraft(c.typed);
        QPointer<ClaudeModelPicker> picker;
        std::optional<QString> model;
        if (c.modelOpen) {
            w.view->panel().openNative(NativeCommand::model);
            w.settleLayout();
            picker = qobject_cast<ClaudeModelPicker*>(w.composer().nativeCard());
            ASSERT_TRUE(picker && picker->isVisible());
            model = picker->highlightedModel();
        }
        const quint32 drawn = 1001000;
        const QPointer<QuestionCard> card = window.ask(deleteQuestion(), drawn);
        ASSERT_TRUE(card);
        if (c.modelOpen) {
            ASSERT_FALSE(picker->isVisible()) << "the open card steps aside";
        }
        window.server.set(drawn + 5000);  // every key is handled late
        if (c.down) {
            ManualEventClock::press(field, Qt::Key_Down, drawn + *c.down);
        }
        ManualEventClock::press(field, Qt::Key_Return, drawn + c.enter);
        w.settleLayout();
        if (c.answered) {
            ASSERT_EQ(w.permissions->answers.size(), 1);
            EXPECT_EQ(w.permissions->answers[0].answers.value("Delete the old branch?"), QStringList{*c.answered});
        } else {
            EXPECT_TRUE(w.permissions->answers.isEmpty());
            EXPECT_TRUE(card && card->highlighted() == 0) << "the card stays, its highlight too";
        }
        EXPECT_EQ(w.sent, c.sent);
        if (c.modelOpen) {
            ASSERT_FALSE(picker.isNull()) << "the model card is not closed";
            EXPECT_EQ(picker->highlightedModel(), model) << "nor moved";
            EXPECT_EQ(w.view->panel().draft(), c.typed);
        }
    }
}

// With text in the message field the card takes Return only for an option the user's own Up or Down (or a
// click) moved its highlight to since the card appeared: a number typed there and Return pick nothing the
// card highlighted by itself, send nothing, and a line says to choose on the card. The line goes once the
// user moves the highlight. Without a draft Return picks the highlighted option, as always.
TEST(KeysForTheCardInView, ReturnWithADraftAnswersOnlyAnOptionTheUserMovedTo)
{
    struct Press {
        Qt::Key key;
        int at;  // milliseconds after the card was first drawn in view; before it when negative
        bool held = false;  // a held key's next press, as X reports it
    };
    const Qt::Key up = Qt::Key_Up, down = Qt::Key_Down, enter = Qt::Key_Return;
    const struct {
        const char* name;
        QString typed;
        QList<Press> presses;
        std::optional<QString> answered;
        bool line;
    } cases[] = {
        {"Return", {}, {{enter, 600}}, "PostgreSQL", false},
        {"Return with a draft", "Check the importer first.", {{enter, 600}}, std::nullopt, true},
        {"2 and Return", "2", {{enter, 600}}, std::nullopt, true},
        {"Down and Return with a draft", "2", {{down, 600}, {enter, 700}}, "SQLite", false},
        {"Up, Down and Return with a draft", "2", {{up, 600}, {down, 650}, {enter, 700}}, "SQLite", false},
        {"Up on the first option and Return with a draft", "2", {{up, 600}, {enter, 700}}, std::nullopt, true},
        {"Down before the card came, then Return with a draft", "2", {{down, -300}, {enter, 600}}, std::nullopt, true},
        {"Down before the card came, then Return", {}, {{down, -300}, {enter, 600}}, "PostgreSQL", false},
        {"Return held with a draft", "2", {{enter, 600}, {enter, 640, true}, {enter, 680, true}}, std::nullopt, true},
        {"Return, then Down and Return with a draft", "2", {{enter, 600}, {down, 700}, {enter, 800}}, "SQLite", false},
        {"Down and Up back to the first option, then Return with a draft", "2", {{down, 600}, {up, 650}, {enter, 700}},
         "PostgreSQL", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // On a saved machine the agent takes a message while it waits: a Return that reached the field would
        // send what was typed.
        AskingWindow window(Kind::machine, 596);
        BusyWindow& w = window.w;
        QWidget& field = window.field();
        const quint32 drawn = 1002000;
        window.server.set(drawn - 1000);
        w.view->panel().setDraft(QString());  // what an earlier case left in the drafts' file
        for (const Press& press : c.presses) {
            if (press.at < 0) {
                ManualEventClock::press(field, press.key, drawn + press.at);
            }
        }
        QTest::keyClicks(&field, c.typed);
        ASSERT_EQ(w.view->panel().draft(), c.typed);
        const QPointer<QuestionCard> card = window.ask(asking("q", {databaseQuestion()}), drawn);
        ASSERT_TRUE(card);
        window.server.set(drawn + 5000);
        for (const Press& press : c.presses) {
            if (press.at < 0) {
                continue;
            }
            if (press.held) {
                ManualEventClock::release(field, press.key, drawn + press.at);
            }
            ManualEventClock::press(field, press.key, drawn + press.at);
            w.settleLayout();
        }
        if (c.answered) {
            ASSERT_EQ(w.permissions->answers.size(), 1);
            EXPECT_EQ(w.permissions->answers[0].answers.value(databaseQuestion().question), QStringList{*c.answered});
        } else {
            EXPECT_TRUE(w.permissions->answers.isEmpty());
            ASSERT_TRUE(card);
            EXPECT_EQ(card->chooseLine().isVisibleTo(card), c.line);
            EXPECT_EQ(card->chooseLine().text(), QuestionCard::chooseSentence());
        }
        EXPECT_EQ(w.sent, 0) << "nothing is sent";
        EXPECT_EQ(w.view->panel().draft(), c.typed) << "the draft stays";
    }
}

// A card of two questions moves its highlight on to the second by itself once the first is answered: with a
// draft, Return answers that one only after the user moved there too.
TEST(KeysForTheCardInView, ACardThatMovedOnByItselfWaitsForTheUsersOwnMove)
{
    const ClaudePermissionRequest::Question runner{
        "Which test runner should the new suite use?", "Tests",
        {{"ctest", "As the rest of the project."}, {"pytest", "The scripts are Python."}}, false};
    AskingWindow window(Kind::machine, 596);
    BusyWindow& w = window.w;
    QWidget& field = window.field();
    w.view->panel().setDraft(QString());
    QTest::keyClicks(&field, "2");
    const quint32 drawn = 1003000;
    const QPointer<QuestionCard> card = window.ask(asking("q2", {databaseQuestion(), runner}), drawn);
    ASSERT_TRUE(card);
    window.server.set(drawn + 5000);
    const std::pair<Qt::Key, int> presses[] = {{Qt::Key_Down, 600}, {Qt::Key_Return, 650}, {Qt::Key_Return, 700}};
    for (const auto& [key, at] : presses) {
        ManualEventClock::press(field, key, drawn + at);
        w.settleLayout();
    }
    ASSERT_TRUE(card);
    EXPECT_EQ(card->picks(0), QStringList{"SQLite"});
    EXPECT_EQ(card->focusedQuestion(), 1);
    EXPECT_TRUE(card->picks(1).isEmpty());
    EXPECT_TRUE(card->chooseLine().isVisibleTo(card));
    ManualEventClock::press(field, Qt::Key_Down, drawn + 750);
    ManualEventClock::press(field, Qt::Key_Return, drawn + 800);
    w.settleLayout();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->picks(1), QStringList{"pytest"});
    EXPECT_FALSE(card->chooseLine().isVisibleTo(card));
    EXPECT_EQ(w.sent, 0);
}

// "2" typed in the message field and Return while the card asks: nothing is answered or sent, and the line
// under the card's options says how to choose.
TEST(Gallery, QuestionCardSaysToChooseOnItAfterAReturnFromADraft)
{
    AskingWindow window(Kind::outside, 596);
    window.w.view->panel().setDraft(QString());
    QTest::keyClicks(&window.field(), "2");
    const quint32 drawn = 1004000;
    const QPointer<QuestionCard> card = window.ask(asking("q", {databaseQuestion()}), drawn);
    ASSERT_TRUE(card);
    window.server.set(drawn + 5000);
    ManualEventClock::press(window.field(), Qt::Key_Return, drawn + 600);
    window.w.settleLayout();
    ASSERT_TRUE(card) << "the card still asks";
    ASSERT_TRUE(card->chooseLine().isVisibleTo(card));
    (void)Gallery::renderBoth(*window.w.view, QStringLiteral("conversation-question-choose-on-the-card"));
    EXPECT_TRUE(window.w.permissions->answers.isEmpty());
}
