#include "EventTurn.h"
#include "app/EdgeGeometry.h"
#include "cards/CappedScrollArea.h"
#include "cards/QuestionCard.h"
#include "cards/QuestionOption.h"
#include "commands/CommandMenu.h"
#include "conversation/ConversationComposer.h"
#include "conversation/ConversationPanel.h"
#include "conversation/HerdrOutputView.h"
#include "conversation/PendingRequestCard.h"
#include "hub/HerdrClient.h"
#include "support/AgentRows.h"
#include "support/BridgeStubs.h"
#include "support/ConversationFiles.h"
#include "support/FakeConversationReader.h"
#include "support/Gallery.h"
#include "support/HerdrTestKit.h"
#include "support/HubSources.h"
#include "support/ManualClock.h"
#include "support/ScopedEnvironment.h"
#include "support/TestEnvironment.h"

#include "commands/ContextSummary.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

namespace {

const QString busySession = QStringLiteral("3b2f6d8e-9c10-4c7e-9a51-0e5b7c1a2f4d");

// Messages long enough that their text covers the window's conversation from edge to edge.
QList<AgentTranscriptMessage> busyTranscript()
{
    QList<AgentTranscriptMessage> messages;
    for (int i = 0; i < 16; ++i) {
        const QString text = QStringLiteral("The parser drops the last record when the input ends without a newline; ")
                                 .repeated(4);
        messages << AgentTranscriptMessage{QString::number(i), i % 2 ? QStringLiteral("assistant") : QStringLiteral("user"),
                                           text, std::nullopt};
    }
    return messages;
}

QList<AgentCommand> busyCommands()
{
    QList<AgentCommand> commands;
    for (const char* name : {"compact", "context", "cost", "model", "resume", "review", "usage"}) {
        commands << AgentCommand{QString::fromLatin1(name), QStringLiteral("Does ") + QString::fromLatin1(name),
                                 std::nullopt, AgentCommand::Kind::runs(), AgentCommand::Source::builtIn()};
    }
    return commands;
}

// The conversation window at its real size over a conversation full of text, its agent a Claude Code pane
// whose pending requests the test lists.
struct BusyWindow {
    BusyWindow()
        : hub([this] {
              HerdrClient::Services services;
              services.codexRequests = std::make_unique<StubCodexRequests>();
              auto stub = std::make_unique<StubPermissions>();
              permissions = stub.get();
              services.claudePermissions = std::move(stub);
              return services;
          }())
    {
        QDir().mkpath(TestEnvironment::path("empty"));
        path.set("PATH", TestEnvironment::path("empty"));
        ConversationHubActions actions;
        actions.sendPrompt = [](HerdrClient&) {};
        actions.listCommands = [](const QString&, const QString&) { return busyCommands(); };
        view = std::make_unique<HerdrOutputView>(hub, [] {}, [](bool) {}, actions);
        view->resize(EdgeGeometry::agentWindowSize.toSize());
        // The file the context card reads; the window's conversation comes from the fake reader.
        const QString file = ConversationFiles::write(
            ConversationFiles::projectFolder("-home-me-projects-skelbrune") + '/' + busySession + ".jsonl",
            ConversationFiles::prompt(busySession, "Fix the parser") + ConversationFiles::reply(50000, 100000, 10000),
            QDateTime::currentDateTime());
        agent = AgentRows::pane("main", "1", "claude", file, QStringLiteral("t1"));
        agent.title = "Fix the parser";
        agent.state = "idle";
        agent.context = "/home/me/projects/skelbrune";
        reader.answerAtOnce(AgentTranscriptSnapshot{busyTranscript(), {}});
        HubSources::setAgents(hub, {agent});
        hub.select(agent, false);
        endTurn();
        view->show();
        settleLayout();
    }

    // Lets queued layouts, scroll-bar changes and the window's reading of the hub run.
    void settleLayout() const
    {
        for (int pass = 0; pass < 3; ++pass) {
            endTurn();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    [[nodiscard]] ConversationComposer& composer() const { return *view->findChild<ConversationComposer*>(); }

    ManualClock clock;
    ScopedEnvironment path;
    FakeConversationReader reader;
    StubPermissions* permissions = nullptr;
    HerdrClient hub;
    HerdrAgent agent;
    std::unique_ptr<HerdrOutputView> view;
};

// Pixels inside `area` that differ between two pictures of one window.
int changedPixels(const QImage& a, const QImage& b, const QRect& area)
{
    int changed = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            changed += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
        }
    }
    return changed;
}

// The window drawn as it is, and drawn with its conversation's text taken away.
std::pair<QImage, QImage> withAndWithoutTranscript(BusyWindow& w)
{
    QWidget* transcript = w.view->scrollArea().widget();
    const QImage with = Gallery::render(*w.view);
    transcript->hide();
    const QImage without = Gallery::render(*w.view);
    transcript->show();
    return {with, without};
}

} // namespace

// What floats over the window's conversation is opaque: the text beneath never runs through its own.
TEST(OverTheTranscript, NothingBeneathShowsThroughWhatFloatsOverIt)
{
    BusyWindow w;
    ConversationPanel& panel = w.view->panel();
    const auto inWindow = [&w](const QWidget* widget, const QRect& box) {
        return QRect(widget->mapTo(w.view.get(), box.topLeft()), box.size());
    };
    const struct {
        const char* name;
        std::function<QRect()> open;  // opens the surface, and gives the part of it to look at
        std::function<void()> close;
    } surfaces[] = {
        {"command menu",
         [&] {
             panel.setDraft(QStringLiteral("/"));
             w.settleLayout();
             const CommandMenu* menu = w.composer().menu();
             return menu && menu->isVisible() ? inWindow(menu, menu->rect()) : QRect();
         },
         [&] { panel.setDraft({}); }},
        {"command card",
         [&] {
             panel.openNative(NativeCommand::context);
             w.settleLayout();
             const QWidget* card = w.composer().nativeCard();
             return card && card->isVisible() ? inWindow(card, card->rect()) : QRect();
         },
         [&] { panel.update([](auto& state) { state.nativeSheet.reset(); }); }},
        {"drop label",
         [&] {
             panel.update([](auto& state) { state.dropTargeted = true; });
             w.settleLayout();
             // The label's capsule stands at the window's centre.
             return QRect(w.view->rect().center() - QPoint(30, 4), QSize(60, 8));
         },
         [&] { panel.update([](auto& state) { state.dropTargeted = false; }); }},
    };
    for (const auto& surface : surfaces) {
        const QRect shape = surface.open();
        ASSERT_TRUE(shape.isValid()) << surface.name;
        // The corners of the pane are rounded off: the inside of its straight edges is what must cover.
        const QRect inside = shape.adjusted(18, 18, -18, -18).intersected(w.view->rect());
        ASSERT_FALSE(inside.isEmpty()) << surface.name;
        const auto [with, without] = withAndWithoutTranscript(w);
        EXPECT_EQ(changedPixels(with, without, inside), 0) << surface.name;
        surface.close();
        w.settleLayout();
        // Text lies there: without the surface, taking it away changes the picture.
        const auto [bare, empty] = withAndWithoutTranscript(w);
        EXPECT_GT(changedPixels(bare, empty, inside), 0) << surface.name;
    }
}

// No layout places a card over the transcript: it is as tall as what it shows at its width, also once what
// it shows has changed (the context card opens reading, then shows the figures and a sentence).
TEST(OverTheTranscript, AFloatingCardKeepsTheHeightOfWhatItShows)
{
    BusyWindow w;
    w.view->panel().openNative(NativeCommand::context);
    w.settleLayout();
    auto* card = qobject_cast<ContextSummary*>(w.composer().nativeCard());
    ASSERT_TRUE(card && card->isVisible());
    QSignalSpy read(card, &ContextSummary::loaded);
    ASSERT_TRUE(card->isLoaded() || read.wait());
    w.settleLayout();
    ASSERT_GT(card->shownTexts().size(), 1) << "the figures are shown";
    EXPECT_GE(card->height(), card->heightForWidth(card->width()));
    for (const QLabel* label : card->findChildren<QLabel*>()) {
        if (label->isVisibleTo(card) && label->hasHeightForWidth()) {
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
        }
    }
}

// ---- Gallery ----

TEST(Gallery, ConversationCommandMenuAndCardOverTheTranscript)
{
    BusyWindow w;
    w.view->panel().setDraft(QStringLiteral("/"));
    w.settleLayout();
    ASSERT_TRUE(w.composer().menu() && w.composer().menu()->isVisible());
    const QImage menu = Gallery::renderBoth(*w.view, QStringLiteral("conversation-command-menu-over-transcript"));
    EXPECT_EQ(menu.size(), QSize(526, 596));
    w.view->panel().setDraft({});
    w.view->panel().openNative(NativeCommand::context);
    w.settleLayout();
    ASSERT_TRUE(w.composer().nativeCard() && w.composer().nativeCard()->isVisible());
    (void)Gallery::renderBoth(*w.view, QStringLiteral("conversation-command-card-over-transcript"));
    w.view->panel().update([](auto& state) {
        state.nativeSheet.reset();
        state.dropTargeted = true;
    });
    w.settleLayout();
    (void)Gallery::renderBoth(*w.view, QStringLiteral("conversation-drop-label-over-transcript"));
}

TEST(Gallery, ConversationQuestionCardThatScrolls)
{
    BusyWindow w;
    ClaudePermissionRequest request;
    request.id = "q1";
    request.sessionID = busySession;
    request.tool = "AskUserQuestion";
    request.title = "Answer questions";
    const auto ask = [](const QString& text, const QStringList& labels, bool multi) {
        ClaudePermissionRequest::Question question{text, {}, {}, multi};
        for (const QString& label : labels) {
            question.options.append({label, QStringLiteral("About ") + label});
        }
        return question;
    };
    request.questions = {ask("Which database?", {"Postgres", "SQLite", "MySQL"}, false),
                         ask("Which test runner?", {"Vitest", "Jest"}, false), ask("Which extras?", {"Docker", "CI", "Docs"}, true)};
    w.permissions->listed = {request};
    emit w.permissions->requestsChanged();
    w.settleLayout();
    auto* card = qobject_cast<QuestionCard*>(w.view->findChild<PendingRequestCard*>()->card());
    ASSERT_TRUE(card && card->isVisible());
    const QImage image = Gallery::renderBoth(*w.view, QStringLiteral("conversation-question-card-scrolling"));
    EXPECT_EQ(image.size(), QSize(526, 596));
    ASSERT_TRUE(card->list().verticalScrollBar()->isVisible());
}
