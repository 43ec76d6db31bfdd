/*
 * Renders the widgets of the conversation window offscreen into named gallery pictures and checks
 * a few facts about them: a pixel's colour, which content is up, that two pictures differ. A test
 * builds a world with its panel, puts the widgets on that panel and then opens agents with
 * messages. The widgets follow the panel, so one widget can be shot again after the next change of
 * state. The last test goes another way: it writes a conversation file to disk, selects its agent
 * in a plain hub and waits until the messages have been read.
 */
#include "ContentKit.h"

#include "conversation/ActivityEntry.h"
#include "conversation/AttentionBanner.h"
#include "conversation/CodexControlsRow.h"
#include "conversation/ConversationArea.h"
#include "conversation/ConversationFooter.h"
#include "conversation/OutsideTerminalNote.h"
#include "conversation/TranscriptMessageRow.h"
#include "platform/OutsideText.h"
#include "support/FakeWindowSystem.h"
#include "support/Gallery.h"
#include "support/HubSources.h"
#include "support/WidgetText.h"
#include "ui/FrameTicker.h"
#include "ui/Theme.h"

#include <QCoreApplication>
#include <QLabel>

#include <gtest/gtest.h>

using namespace ContentKit;
using namespace HerdrTestKit;

namespace {

// The conversation window's content width: 510 less 14 on each side.
constexpr int contentWidth = 482;

// Lays `widget` out at the content width and its own height for it, shown offscreen.
void fit(QWidget& widget)
{
    // The height of 100 is provisional. The widget is shown and its events run at the final width
    // first, so the height asked for next comes from a layout that already wraps at 482.
    widget.resize(contentWidth, 100);
    widget.show();
    QCoreApplication::processEvents();
    // Wrapped text reports its height through heightForWidth, while sizeHint would answer for a
    // width of its own. An empty widget may answer 0 or -1, hence the floor of 1 below: a picture
    // needs at least one row.
    const int height = widget.hasHeightForWidth() ? widget.heightForWidth(contentWidth) : widget.sizeHint().height();
    widget.resize(contentWidth, std::max(height, 1));
    QCoreApplication::processEvents();
}

// Fits before it renders, so a second shot of the same widget measures it anew after its state has
// changed.
QImage shoot(QWidget& widget, const QString& name)
{
    fit(widget);
    return Gallery::renderBoth(widget, name);
}

// Seven messages, two of them activities: message 5 has its summary in the middle of the text,
// message 6 at the start. The gallery test counts on those two and opens the second.
QList<AgentTranscriptMessage> everyRole()
{
    return {
        message("1", "user", "Can you find why the **parser** drops the last line? See [the issue](https://example.com/issues/12).",
                "2026-12-14T09:02:00Z"),
        message("2", "assistant",
                "Found it: `readLine` stops at *end of input* before the final record.\n# kept as typed\n- also kept\n"
                "Links read like [the docs](https://example.com/docs); ~~old idea~~ dropped.",
                "2026-12-14T09:03:10.512Z"),
        message("3", "tool", "Ran cargo test --workspace · 41 passed · 2.3 s\nsecond line\nthird line"),
        message("4", "tool-running", "Running npm run build"),
        message("5", "activity", "Background task\n<summary>Indexed 1,204 files\nin the workspace</summary>\nfull log here"),
        message("6", "activity", "<summary>Checked for updates</summary>\nNo updates were found.\nChecked 3 sources."),
        message("7", "review-note", "A message of another role reads like a reply."),
    };
}

} // namespace

TEST(Gallery, ConversationMessagesOfEveryRole)
{
    FakeWindowSystem windows;
    windows.setReduceMotion(true);  // the dots stand still for the picture
    // The ticker is shared and gets the address of a local object here, so the test sets it back
    // to null at its end, before that object goes.
    FrameTicker::shared().setWindowSystem(&windows);
    World w;
    ConversationArea area(w.panel);
    w.open(herdrPane("working"), everyRole());
    shoot(area, "conversation-messages");

    w.panel.update([](auto& state) { state.showActivity = true; });
    QList<ActivityEntry*> activity;
    // Entries of other kinds fail the cast and are passed over, which makes activity[1] below the
    // second activity, message 6.
    for (QWidget* entry : area.entries()) {
        if (auto* found = qobject_cast<ActivityEntry*>(entry)) {
            activity << found;
        }
    }
    ASSERT_EQ(activity.size(), 2);
    activity[1]->setExpanded(true);
    const QImage image = shoot(area, "conversation-messages-activity");
    EXPECT_EQ(image.width(), contentWidth);
    // The user's bubble is the accent fill and reaches the trailing edge.
    const auto* user = static_cast<TranscriptMessageRow*>(area.entries()[0]);
    // The probe lies at x = 482 - 3 = 479. For a row at y = 0 that is 60 high it reads y = 30 - 10
    // = 20. rgb() leaves out the alpha, so the colours alone are compared.
    const QColor bubble = Gallery::at(image, QPointF(contentWidth - 3, user->y() + user->height() / 2.0 - 10));
    EXPECT_EQ(bubble.rgb(), Theme::palette.accentFill.color().rgb());
    FrameTicker::shared().setWindowSystem(nullptr);
}

TEST(Gallery, ConversationTerminalTextAndReadingView)
{
    World w;
    HerdrOnPath herdr;
    const QString screen = "Background server has incompatible feature settings\n\n"
                           "How do you want to continue this session?\n\n"
                           "    1. Continue without the background server\n    2. Quit\n\n"
                           "The server can be restarted later from the settings.";
    herdr.fake.setScenario({{paneRead("s", "1").join(' '), QJsonObject{{"stdout", screen}}}});
    ConversationArea area(w.panel);
    HerdrAgent pane = herdrPane();
    // Without a transcript reference and without messages there is no conversation to draw, so the
    // area turns to the pane's screen.
    pane.transcriptReference.reset();
    w.open(pane, {});
    ASSERT_TRUE(waitUntil([&] { return !w.hub.output().isEmpty(); }));
    endTurn();
    ASSERT_EQ(area.content(), ConversationArea::Content::readingView);
    shoot(area, "conversation-reading-view-setup");
    w.panel.update([](auto& state) { state.raw = true; });
    shoot(area, "conversation-raw-text");
    settle();
}

TEST(Gallery, ConversationPlaceholderAndCodexChooser)
{
    World w;
    ConversationArea area(w.panel);
    // The reader answers at once that there is nothing to read, which leaves the selected pane
    // with the placeholder.
    w.reader.answerAtOnce(std::nullopt);
    w.list(herdrPane());
    w.hub.select(herdrPane(), false);
    shoot(area, "conversation-placeholder");

    HerdrAgent first = AgentRows::live("019a0000-0000-7000-8000-00000000000a");
    first.title = "Refactor the settings store";
    HerdrAgent second = AgentRows::live("019a0000-0000-7000-8000-00000000000b");
    second.title = "Write the release notes";
    second.state = "idle";
    // Another folder's conversation that asks is listed first.
    HerdrAgent third = AgentRows::live("019a0000-0000-7000-8000-00000000000c");
    third.title = "Answer the migration question";
    third.state = "blocked";
    third.context = "/work/docs";
    HubSources::setCodexAgents(w.hub, {first, second, third});
    w.open(AgentRows::outside(90, "codex"), {});
    ASSERT_EQ(area.content(), ConversationArea::Content::codexChooser);
    shoot(area, "conversation-codex-chooser");
}

TEST(Gallery, ConversationBannerCodexRowNotesAndFooter)
{
    World w;
    // Four widgets follow one panel. A widget is shot right after the agent meant for it is
    // opened, so moving an open would picture it in another agent's state.
    AttentionBanner banner(w.panel);
    CodexControlsRow codex(w.panel);
    OutsideTerminalNote note(w.panel);
    ConversationFooter footer(w.panel);
    const auto drawn = [](const QImage& image) { return Gallery::brightPixels(image, image.rect()); };

    w.open(herdrPane("blocked"), {});
    EXPECT_GT(drawn(shoot(banner, "conversation-attention-banner")), 0);

    const HerdrAgent live = AgentRows::live("019a0000-0000-7000-8000-00000000000c");
    w.open(live, {});
    // The agent's connection is entered by hand, and a plain insert tells nobody: publish()
    // announces it before the row is shot.
    w.controller->connected.insert(live.paneID);
    w.controller->publish();
    EXPECT_GT(drawn(shoot(codex, "conversation-codex-row")), 0);

    const QList<HerdrAgent> lives{live, AgentRows::live("019a0000-0000-7000-8000-00000000000d")};
    HubSources::setCodexAgents(w.hub, lives);
    w.open(AgentRows::outside(91, "codex"), {});
    const QImage choose = shoot(note, "conversation-note-choose");
    HubSources::setCodexAgents(w.hub, {});
    w.open(AgentRows::outside(92, "claude"), {});
    const QImage replies = shoot(note, "conversation-note-replies");
    EXPECT_GT(drawn(choose), 0);
    EXPECT_GT(drawn(replies), 0);
    EXPECT_NE(choose, replies) << "the note says something else for each agent";

    HerdrAgent pane = AgentRows::pane("s", "5", "claude", QStringLiteral("/c/f.jsonl"), QStringLiteral("t5"));
    pane.context = "/home/me/projects/skelbrune";
    w.open(pane, {message("1", "user", "hi"), message("2", "activity", "a"), message("3", "activity", "b")},
           AgentSessionDetails{QString("feature/conversation-window-content"), QString("claude-opus-4-1"), QString("high")});
    const QImage bottom = shoot(footer, "conversation-footer");
    // A transparent image of the same size and format: differing from it means that the footer
    // drew something.
    QImage blank(bottom.size(), bottom.format());
    blank.fill(Qt::transparent);
    EXPECT_NE(bottom, blank);
    // The words of labels and of buttons are searched together, so the check does not depend on
    // which kind of widget shows the branch.
    const QString words = (WidgetText::shown(footer) + WidgetText::buttons(footer)).join(' ');
    EXPECT_TRUE(words.contains("feature/conversation-window-content")) << words.toStdString();
}

// The real conversation reader in the test's own CLAUDE_CONFIG_DIR feeds the area and the footer.
TEST(ConversationArea, ShowsAConversationFileAsTheReaderReadsIt)
{
    ManualClock clock;
    const QString id = "0e5b7c1a-2f4d-4c7e-9a51-3b2f6d8e9c10";
    // The id stands in the file's name and as sessionId in both records, and has to change in the
    // three places together. The file holds one JSON record to a line, a user's and an
    // assistant's, hence the wait for two messages below.
    const QString path = TestEnvironment::writeFile(
        qEnvironmentVariable("CLAUDE_CONFIG_DIR") + "/projects/-work-p/" + id + ".jsonl",
        R"({"type":"user","gitBranch":"main","sessionId":"0e5b7c1a-2f4d-4c7e-9a51-3b2f6d8e9c10","message":{"role":"user","content":"Fix *the* tests"},"uuid":"u1","timestamp":"2026-12-14T09:00:00.000Z"}
{"type":"assistant","sessionId":"0e5b7c1a-2f4d-4c7e-9a51-3b2f6d8e9c10","message":{"model":"claude-opus-4","role":"assistant","content":[{"type":"text","text":"Done: see `main.cpp`."}]},"uuid":"a1","timestamp":"2026-12-14T09:00:05Z"}
)");
    HerdrClient hub;
    ConversationPanel panel(hub, [](bool) {});
    ConversationArea area(panel);
    ConversationFooter footer(panel);
    const HerdrAgent outside = AgentRows::outside(93, "claude", path);
    HubSources::setExternalAgents(hub, {outside});
    hub.select(outside, false);
    ASSERT_TRUE(waitUntil([&] { return hub.transcript().size() == 2; }));
    endTurn();
    ASSERT_EQ(area.content(), ConversationArea::Content::messages);
    ASSERT_GE(area.entries().size(), 2);  // and the typing bubble while the file counts as just written
    const auto* user = static_cast<TranscriptMessageRow*>(area.entries()[0]);
    EXPECT_TRUE(user->isUser());
    EXPECT_TRUE(user->timeLabel()->isVisibleTo(user));
    // The labels hold their text as OutsideText::line returns it, so the expected words go through
    // the same function. The branch comes from the first record, the model from the second.
    EXPECT_EQ(footer.branch()->text(), OutsideText::line("main"));
    EXPECT_EQ(footer.model()->text(), OutsideText::line("claude-opus-4"));
}
