#include "BusyWindow.h"
#include "cards/CappedScrollArea.h"
#include "cards/CardTheme.h"
#include "cards/QuestionCard.h"
#include "cards/QuestionOption.h"
#include "conversation/PendingRequestCard.h"
#include "support/Gallery.h"
#include "ui/CapsuleButton.h"

#include <QScrollBar>

#include <gtest/gtest.h>

namespace {

// A request of three questions whose list scrolls in a card of its own height.
ClaudePermissionRequest threeQuestions()
{
    const auto ask = [](const QString& text, const QStringList& labels, bool multi) {
        ClaudePermissionRequest::Question question{text, {}, {}, multi};
        for (const QString& label : labels) {
            question.options.append({label, QStringLiteral("About ") + label});
        }
        return question;
    };
    ClaudePermissionRequest request;
    request.id = "q1";
    request.sessionID = BusyWindowKit::busySession;
    request.tool = "AskUserQuestion";
    request.title = "Answer questions";
    request.questions = {ask("Which database?", {"Postgres", "SQLite", "MySQL"}, false),
                         ask("Which test runner?", {"Vitest", "Jest"}, false),
                         ask("Which extras?", {"Docker", "CI", "Docs"}, true)};
    return request;
}

QuestionCard* askIn(BusyWindow& w)
{
    w.permissions->listed = {threeQuestions()};
    emit w.permissions->requestsChanged();
    w.settleLayout();
    return qobject_cast<QuestionCard*>(w.view->findChild<PendingRequestCard*>()->card());
}

QRect in(const QWidget& widget, const QWidget& ancestor) { return {widget.mapTo(&ancestor, QPoint()), widget.size()}; }

} // namespace

// A question card taller than the window leaves it: its list gives way and scrolls in what is left, so the
// card is whole inside the window, "Send" below the list, and the list's indicator beside the options and
// clear of "Send". Idle, and waiting with the terminal controls above it.
TEST(RequestCardInTheWindow, AQuestionCardTallerThanItsRoomScrollsItsListInWhatIsLeft)
{
    for (const QString state : {"idle", "blocked"}) {
        BusyWindow w(state);
        QuestionCard* card = askIn(w);
        ASSERT_TRUE(card && card->isVisible()) << state.toStdString();
        const QWidget& box = *w.view->findChild<QWidget*>(QStringLiteral("replyGroup"))->parentWidget();
        const QRect cardBox = in(*card, box);
        EXPECT_TRUE(box.rect().contains(cardBox)) << state.toStdString();
        const QRect list = in(card->list(), *card);
        const QRect send = in(*card->sendButton(), *card);
        EXPECT_TRUE(card->rect().contains(list)) << state.toStdString();
        EXPECT_LE(list.bottom(), send.top()) << state.toStdString();
        const QScrollBar& bar = *card->list().verticalScrollBar();
        ASSERT_TRUE(bar.isVisible()) << state.toStdString();
        const QRect thumbs = in(bar, *card);
        EXPECT_FALSE(thumbs.intersects(send)) << state.toStdString();
        for (int k = 0; k < 3; ++k) {
            const QuestionOption& option = card->option(k, 0);
            EXPECT_FALSE(thumbs.intersects(in(option, *card))) << state.toStdString() << " question " << k;
        }
    }
}

// ---- Gallery ----

TEST(Gallery, ConversationQuestionCardThatScrolls)
{
    for (const QString state : {"idle", "blocked"}) {
        BusyWindow w(state);
        QuestionCard* card = askIn(w);
        ASSERT_TRUE(card && card->isVisible());
        const QImage image = Gallery::renderBoth(*w.view, QStringLiteral("conversation-question-card-scrolling-") + state);
        EXPECT_EQ(image.size(), QSize(526, 596));
        // Three questions in a list that ends on whole rows: no blank beside a hidden one.
        EXPECT_LE(Gallery::tallestBlankIn(card->list()), int(Theme::questionCard.sectionSpacing)) << state.toStdString();
    }
}
