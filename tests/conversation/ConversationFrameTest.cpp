#include "ColumnBlank.h"
#include "EventTurn.h"
#include "bridges/ClaudePermissionServer.h"
#include "ui/CapsuleButton.h"
#include "cards/PermissionCard.h"
#include "cards/QuestionCard.h"
#include "cards/CodexRequestCard.h"
#include "cards/CodexRequestList.h"
#include "conversation/AttachmentChips.h"
#include "conversation/AttentionBanner.h"
#include "conversation/ConversationComposer.h"
#include "conversation/ConversationArea.h"
#include "conversation/ConversationFooter.h"
#include "conversation/ConversationHeader.h"
#include "conversation/ComposerField.h"
#include "conversation/ConversationPanel.h"
#include "conversation/ConversationTheme.h"
#include "conversation/HerdrOutputView.h"
#include "conversation/OutsideTerminalNote.h"
#include "conversation/PasteMonitor.h"
#include "conversation/PendingRequestCard.h"
#include "conversation/TerminalControlsPad.h"
#include "hub/HerdrClient.h"
#include "local_agents/AgentSends.h"
#include "platform/OutsideText.h"
#include "support/AgentRows.h"
#include "support/BridgeStubs.h"
#include "support/CodexCards.h"
#include "support/FakeConversationReader.h"
#include "support/Gallery.h"
#include "support/HerdrTestKit.h"
#include "support/HubSources.h"
#include "support/InjectedFileFaults.h"
#include "support/ManualClock.h"
#include "support/PermissionHookRun.h"
#include "support/TestEnvironment.h"
#include "ui/OverlayStyle.h"
#include "ui/PanelTextButton.h"
#include "ui/SheetLayer.h"
#include "ui/PanelTheme.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

constexpr int bound = 60'000;  // against a hung test, never a timing assertion
// This id is part of the conversation file's name and is also the session of the requests the
// tests list. It is what ties a pending request to the agent on show, so the two must stay equal.
const QString session = QStringLiteral("6f9619ff-8b86-4011-b42d-00c04fc964ff");
const QString conversationFile = QStringLiteral("/home/me/.claude/projects/p/") + session + QStringLiteral(".jsonl");

// Pending Claude Code requests a test lists itself.

struct Frame {
    // The services are handed over when the hub is constructed, so they are put together inside
    // the member initializer. The address of the spy is kept before its unique_ptr moves into the
    // services; from then on the hub side owns it, and `codex` may be used as long as the hub
    // lives.
    explicit Frame(std::unique_ptr<ClaudePermissionServerInterface> permissions = {})
        : hub([&] {
              HerdrClient::Services services;
              auto spy = std::make_unique<SpyController>();
              codex = spy.get();
              services.codexRequests = std::move(spy);
              services.claudePermissions = std::move(permissions);
              return services;
          }())
    {
        // The actions read the frame's fields when they are called, so a test can set hookScreen
        // or codexTerminal after construction. They hold `this`, which is why a Frame has to stay
        // at the address where it was built.
        ConversationHubActions actions;
        actions.isHookManager = [this](const QString&) { return hookScreen; };
        actions.codexTerminal = [this](const HerdrClient&, const HerdrAgent&) { return codexTerminal; };
        actions.sendPrompt = [](HerdrClient&) {};
        view = std::make_unique<HerdrOutputView>(hub, [this] { ++closes; }, [this](bool compact) { resizes << compact; },
                                                 actions);
        // The callbacks above count closes and note the resizes asked for, and do nothing else.
        // The view therefore keeps this size until a test resizes it, as several do after
        // setCompact.
        view->resize(view->sizeHint());
    }

    ConversationPanel& panel() const { return view->panel(); }
    QWidget* named(const QString& name) const { return view->findChild<QWidget*>(name); }
    // isVisibleTo answers whether the widget would be visible if the view were, so sections can be
    // checked without showing a window. A null widget counts as not shown.
    bool shown(const QWidget* widget) const { return widget && widget->isVisibleTo(view.get()); }
    template <typename Section> bool shown() const { return shown(view->findChild<Section*>()); }

    // Declared before `hub` on purpose: members are initialized in the order of declaration, and
    // the hub's initializer writes this pointer. Declared after the hub, the nullptr here would be
    // applied later and wipe it out.
    SpyController* codex = nullptr;
    bool hookScreen = false;
    std::optional<HerdrAgent> codexTerminal;
    HerdrClient hub;
    int closes = 0;
    QList<bool> resizes;
    // Declared last, so it is destroyed first, while the hub and the fields its callbacks use
    // still exist.
    std::unique_ptr<HerdrOutputView> view;
};

HerdrAgent herdrAgent(const QString& state = "idle")
{
    // The id does not depend on the state: a test can choose the blocked agent and still name its
    // drafts and files by herdrAgent().id(), built with the idle default.
    HerdrAgent agent = AgentRows::pane("main", "1", "claude", conversationFile, QStringLiteral("t1"));
    agent.title = "Fix the parser";
    agent.state = state;
    agent.context = "/home/me/projects/skelbrune";
    return agent;
}

enum class Kind { none, unmatched, herdr, remote, live, outside, outsideOwned };
enum class Condition { idle, blocked, hookReview, codexRequest };

// Lists the agent of `kind` in the hub and selects it (nothing for `none`).
void choose(Frame& f, Kind kind, Condition condition)
{
    // Of the four conditions, `blocked` is the one that changes the agent. A hook review and a
    // Codex request come from elsewhere, Frame::hookScreen and the spy's requests, and the test
    // sets those itself before it calls this.
    const QString state = condition == Condition::blocked ? "blocked" : "idle";
    HerdrAgent agent;
    switch (kind) {
    case Kind::none:
        return;
    // This agent is selected without being listed anywhere, so the hub holds a selection that
    // matches no row. It returns early, since the check at the end is for listed agents.
    case Kind::unmatched:
        f.hub.select(AgentRows::pane("gone", "9"), false);
        return;
    case Kind::herdr:
        agent = herdrAgent(state);
        HubSources::setAgents(f.hub, {agent});
        break;
    case Kind::remote:
        agent = AgentRows::remote("m1", "7", "claude");
        agent.state = state;
        HubSources::setConnectedMachines(f.hub, {"m1"});
        HubSources::setRemoteAgents(f.hub, {agent});
        break;
    case Kind::live:
        agent = AgentRows::live("t1");
        // A live conversation that is not blocked works rather than rests, so Condition::idle
        // stands for "working" here.
        agent.state = condition == Condition::blocked ? "blocked" : "working";
        HubSources::setCodexAgents(f.hub, {agent});
        break;
    case Kind::outside:
    case Kind::outsideOwned:
        agent = AgentRows::outside(12, "claude", conversationFile, kind == Kind::outsideOwned);
        agent.state = state;
        HubSources::setExternalAgents(f.hub, {agent});
        break;
    }
    f.hub.select(agent, false);
    // Confirms that the panel shows the agent before the caller looks at sections. An ASSERT
    // returns from its function and therefore needs one that returns void.
    ASSERT_EQ(f.panel().agent()->id(), agent.id());
}

// One line of text as wide as the status line's width allows, `lines` times.
QString lines(int count)
{
    QStringList text;
    for (int line = 0; line < count; ++line) {
        text << QStringLiteral("Line %1 of the status").arg(line + 1);
    }
    return text.join(QLatin1Char('\n'));
}

} // namespace

TEST(ConversationFrame, SectionsFollowTheAgentCompactRawAndState)
{
    // A row lists the names of the sections that show, in the order of the `sections` array below.
    // Read together, the rows say: compact, the pad and the Codex requests give way to "expand";
    // raw text brings the pad for a Herdr pane but not for a live or an outside agent; and an
    // outside agent in a Herdr pane has no reply group.
    const struct {
        Kind kind;
        bool compact;
        bool raw;
        Condition condition;
        QStringList shown;
    } cases[] = {
        {Kind::none, false, false, Condition::idle, {}},
        {Kind::none, false, false, Condition::hookReview, {}},
        {Kind::none, true, false, Condition::hookReview, {"expand"}},
        {Kind::none, true, true, Condition::idle, {"expand"}},
        {Kind::none, true, false, Condition::idle, {}},
        {Kind::unmatched, false, false, Condition::idle, {"reply"}},
        {Kind::herdr, false, false, Condition::idle, {"reply"}},
        {Kind::herdr, true, false, Condition::idle, {"reply"}},
        {Kind::herdr, false, false, Condition::blocked, {"banner", "pad", "reply"}},
        {Kind::herdr, true, false, Condition::blocked, {"banner", "expand", "reply"}},
        {Kind::herdr, false, true, Condition::idle, {"pad", "reply"}},
        {Kind::herdr, true, true, Condition::idle, {"expand", "reply"}},
        {Kind::herdr, false, false, Condition::hookReview, {"banner", "pad", "reply"}},
        {Kind::herdr, true, false, Condition::hookReview, {"banner", "expand", "reply"}},
        {Kind::remote, false, false, Condition::blocked, {"banner", "pad", "reply"}},
        {Kind::remote, true, true, Condition::idle, {"expand", "reply"}},
        {Kind::live, false, false, Condition::idle, {"codex", "reply"}},
        {Kind::live, false, true, Condition::idle, {"codex", "reply"}},
        {Kind::live, false, false, Condition::codexRequest, {"codex", "codexRequests", "reply"}},
        {Kind::live, true, false, Condition::codexRequest, {"codex", "expand", "reply"}},
        {Kind::live, true, false, Condition::blocked, {"codex", "expand", "reply"}},
        {Kind::live, true, false, Condition::idle, {"codex", "reply"}},
        {Kind::outside, false, false, Condition::blocked, {"outside", "reply"}},
        {Kind::outside, true, false, Condition::blocked, {"outside", "expand", "reply"}},
        {Kind::outside, false, true, Condition::idle, {"outside", "reply"}},
        {Kind::outsideOwned, false, false, Condition::idle, {"outside"}},
        {Kind::outsideOwned, true, true, Condition::blocked, {"outside", "expand"}},
    };
    int row = 0;
    for (const auto& c : cases) {
        // A new frame for each row, so that no selection, raw switch or resize carries over from
        // the row before.
        Frame f;
        f.hookScreen = c.condition == Condition::hookReview;
        if (c.condition == Condition::codexRequest) {
            f.codex->add("item/commandExecution/requestApproval", R"({"command":"ls"})");
        }
        choose(f, c.kind, c.condition);
        // Set after choose(), because a change of agent turns raw off again and a value set
        // earlier would be lost.
        f.panel().update([&](auto& state) {
            state.compact = c.compact;
            state.raw = c.raw;
        });
        QStringList shown;
        const std::pair<const char*, QWidget*> sections[] = {
            {"codex", f.named("codexSection")},
            {"codexRequests", f.named("codexRequests")},
            {"banner", f.view->findChild<AttentionBanner*>()},
            {"outside", f.view->findChild<OutsideTerminalNote*>()},
            {"expand", f.named("expandToRespond")},
            {"pad", f.view->findChild<TerminalControlsPad*>()},
            {"reply", f.named("replyGroup")},
        };
        for (const auto& [name, widget] : sections) {
            // A section that does not show must still exist: sections are hidden, not taken out.
            // Without this check a misspelt name would pass as a hidden section wherever none is
            // expected.
            ASSERT_TRUE(widget) << name;
            if (f.shown(widget)) {
                shown << name;
            }
        }
        EXPECT_EQ(shown, c.shown) << "case " << row;
        EXPECT_TRUE(f.shown<ConversationHeader>() && f.shown<ConversationFooter>()) << "case " << row;
        // The conversation shows, unless it has given way: to the terminal controls, or in the compact window.
        EXPECT_TRUE(f.shown(&f.view->scrollArea()) || shown.contains("pad") || c.compact) << "case " << row;
        // The reply group and the composer inside it are compared apart, so a group that shows
        // without its composer fails too.
        EXPECT_EQ(f.shown<ConversationComposer>(), c.shown.contains("reply")) << "case " << row;
        ++row;
    }
}

// The pane's own screen, read from Herdr, asks for attention: the banner and the pad, or, compact, the
// banner and "Expand to respond".
TEST(ConversationFrame, AScreenThatNeedsAttentionShowsTheBannerAndThePad)
{
    using namespace HerdrTestKit;
    const struct {
        const char* screen;
        const char* status;
    } screens[] = {
        {"Claude Code\nBackground server has incompatible feature settings\n", "Setup needs attention"},
        {"Settings\nHooks need review\n", "Hook review required"},
    };
    for (const auto& c : screens) {
        HerdrOnPath herdr;
        // The fake answers by command line: the schema, the sessions, the integration status, the
        // agents of the default session, and the screen of pane p1. The hub asks the first ones
        // while it connects and reads the screen once the agent is selected.
        herdr.fake.setScenario({
            {"api schema --json", schema(3)},
            {listSessions.join(' '), reply(sessionList({{"default", ""}}))},
            {"integration status", QJsonObject{{"stdout", "claude: current (1)\n"}}},
            {"--session default agent list", reply(agentList({"p1"}))},
            {paneRead("default", "p1").join(' '), QJsonObject{{"stdout", c.screen}}},
        });
        Frame f;
        f.hub.connect();
        // The connection and the list of agents arrive in later turns of the event loop. Both are
        // waited for, since first() below needs a list that is not empty.
        ASSERT_TRUE(waitUntil([&] { return f.hub.connected() && !f.hub.agents().isEmpty(); })) << c.status;
        f.hub.select(f.hub.agents().first(), false);
        ASSERT_TRUE(waitUntil([&] { return f.hub.visibleOutput() == c.screen; })) << c.status;
        endTurn();
        // The view's text carries its status after the first line break: section('\n', 1) drops
        // the first line and returns the rest.
        EXPECT_EQ(f.view->text().section('\n', 1), c.status);
        EXPECT_TRUE(f.shown<AttentionBanner>() && f.shown<TerminalControlsPad>()) << c.status;
        EXPECT_FALSE(f.shown(f.named("expandToRespond")));
        f.panel().setCompact(true);
        EXPECT_TRUE(f.shown<AttentionBanner>() && f.shown(f.named("expandToRespond"))) << c.status;
        EXPECT_FALSE(f.shown<TerminalControlsPad>());
        // Disconnects and settles inside the loop, so that whatever is still under way ends while
        // this case's fake Herdr and frame exist.
        f.hub.disconnect(HerdrClient::Reconnect::keep);
        settle();
    }
}

TEST(ConversationFrame, ExpandToRespondShowsTheCodexRequestsAndAsksForTheFullHeightOnce)
{
    Frame f;
    f.codex->add("item/commandExecution/requestApproval", R"({"command":"ls"})");
    choose(f, Kind::live, Condition::idle);
    // The full hint is taken before the window goes compact. At the end the hint must equal it
    // again, which shows that the round trip leaves nothing of the compact height behind.
    const QSize full = f.view->sizeHint();
    f.panel().setCompact(true);
    ASSERT_EQ(f.resizes, QList<bool>{true});
    EXPECT_EQ(f.view->sizeHint().width(), full.width());
    EXPECT_LT(f.view->sizeHint().height(), full.height());
    EXPECT_FALSE(f.shown(f.named("codexRequests")));
    auto* expand = qobject_cast<PanelTextButton*>(f.named("expandToRespond"));
    ASSERT_TRUE(expand && f.shown(expand));
    expand->click();
    // The list holds what was asked for since the frame was built. Comparing it whole proves that
    // the click asked for the full height once: a second request would make it {true, false,
    // false}.
    EXPECT_EQ(f.resizes, (QList<bool>{true, false}));
    EXPECT_FALSE(f.panel().state().compact);
    EXPECT_TRUE(f.shown(f.named("codexRequests")));
    EXPECT_FALSE(f.shown(expand));
    EXPECT_EQ(f.view->sizeHint(), full);
}

TEST(ConversationFrame, BoxMarginsAndSpacing)
{
    Frame f;
    choose(f, Kind::herdr, Condition::blocked);
    // Attachments are stored under the key of the agent's draft, not under the agent's id, so the
    // draft store is asked for that key.
    const QString files = f.hub.draftStore()->keyOf(herdrAgent().id());
    f.panel().update([&](auto& state) { state.attachments[files] = {QUrl::fromLocalFile("/tmp/a.txt")}; });
    f.view->show();
    auto* header = f.view->findChild<ConversationHeader*>();
    QWidget* box = header->parentWidget();
    // The shown sections top to bottom, and the gaps between them.
    const auto gaps = [&] {
        QList<int> result;
        // -1 means that no shown section has been met yet, so nothing is recorded above the first
        // one. QRect::bottom() is the last row inside, hence the + 1 below: a section at 10 that
        // is 20 high has bottom() 29 and ends at 30, and with the next one at 38 the gap is 8.
        // Spacer items have no widget and are skipped.
        int bottom = -1;
        for (int index = 0; index < box->layout()->count(); ++index) {
            QWidget* section = box->layout()->itemAt(index)->widget();
            if (section && section->isVisible()) {
                if (bottom >= 0) {
                    result << section->geometry().top() - bottom;
                }
                bottom = section->geometry().bottom() + 1;
            }
        }
        return result;
    };
    // Settled: the box fills the view but for an even inset, and every gap between sections is the same: a
    // conversation given way to nothing takes no space between them.
    const auto settled = [&] {
        // Polled, because the view may need several passes until its sections have found their
        // places. Gaps of 8, 8 and 16 have the minimum 8 and one wider gap, so they do not count
        // as settled. With an inset of 20 a view 600 high needs a box of 560. No gaps at all
        // counts as unsettled too, and the empty list is kept away from min_element.
        return QTest::qWaitFor([&] {
            const QList<int> between = gaps();
            const QPoint inset = box->mapTo(f.view.get(), QPoint(0, 0));
            const int gap = between.isEmpty() ? 0 : *std::min_element(between.begin(), between.end());
            const auto wider = std::count_if(between.begin(), between.end(), [&](int each) { return each != gap; });
            return box->height() == f.view->height() - 2 * inset.y() && !between.isEmpty() && wider == 0;
        }, bound);
    };
    ASSERT_TRUE(settled()) << gaps().size();
    const QPoint inset = box->mapTo(f.view.get(), QPoint(0, 0));
    EXPECT_EQ(inset.x(), inset.y());
    EXPECT_GT(inset.x(), 0) << "room for the shadow";
    EXPECT_EQ(f.view->width() - box->width(), 2 * inset.x());
    // The sections keep one margin from the box's sides, and the same below the footer as above the header
    // but for what a conversation given way to nothing leaves: less than it would have shown in.
    const QRect top = header->geometry();
    // right() is the last column inside, so box width less right() + 1 is the margin on the right,
    // which has to equal the one on the left.
    EXPECT_EQ(top.left(), box->width() - (top.right() + 1));
    auto* footer = f.view->findChild<ConversationFooter*>();
    EXPECT_EQ(footer->geometry().left(), top.left());
    // The room below the footer depends on whether the conversation shows. When it does, it takes
    // up the spare height and the lower margin equals the upper one. When it has given way, the
    // spare height is left below the footer.
    const auto expectBelow = [&] {
        const int below = box->height() - (footer->geometry().bottom() + 1);
        const QScrollArea& conversation = f.view->scrollArea();
        if (f.shown(&conversation)) {
            EXPECT_EQ(below, top.top());
        } else {
            const int gap = box->layout()->spacing();
            EXPECT_GE(below, top.top());
            // More spare height than this would have been enough to show the conversation again.
            // With a strip of 24 and a gap of 8 the rest must stay below 24 + 16 + 1 = 41.
            EXPECT_LT(below - top.top(),
                      static_cast<const ConversationArea*>(conversation.widget())->stripHeight() + 2 * gap + 1);
        }
    };
    expectBelow();
    // Header, divider, banner, pad, reply group, footer (the conversation and its divider have given way to
    // the pad); the error line when set.
    EXPECT_GE(gaps().size(), 5);
    const int gap = gaps().first();
    EXPECT_GT(gap, 0);
    auto* reply = f.named("replyGroup");
    const QList<QWidget*> parts = {f.named("sendStatus"), f.view->findChild<AttachmentChips*>(),
                                   f.view->findChild<ConversationComposer*>()};
    // The chips and the composer keep the same gap inside the reply group as the sections of the
    // box do, so the group does not stand out as a block with spacing of its own.
    EXPECT_EQ(parts[2]->geometry().top() - (parts[1]->geometry().bottom() + 1), gap);
    // The group ends right where its composer ends. A margin here would add to the gap above the
    // footer and break the even spacing.
    EXPECT_EQ(reply->geometry().height(), parts[2]->geometry().bottom() + 1);

    // Compact, the window is shorter and keeps its insets and spacing.
    const QSize full = f.view->size();
    f.panel().setCompact(true);
    // setCompact changes what the view asks for, not its size. The resize plays the part of the
    // surrounding window, and settled() then waits for the layout to follow.
    f.view->resize(f.view->sizeHint());
    EXPECT_EQ(f.view->width(), full.width());
    EXPECT_LT(f.view->height(), full.height());
    ASSERT_TRUE(settled());
    expectBelow();
    EXPECT_EQ(gaps().first(), gap);
}

namespace {

// The hub's failure as the conversation window words it.
QString inThisWindow(const QString& failure)
{
    // Other failures come back unchanged, so a test can compare the label with whichever failure
    // the hub reports, whether it was this one or not.
    return failure.endsWith("choose its executable below.")
        ? QStringLiteral("Herdr was not found. Install it or choose its executable in Connections.")
        : failure;
}

} // namespace

TEST(ConversationFrame, ErrorLineAndSendStatus)
{
    Frame f;
    // The nullopt leaves the pane without a conversation file. Its conversation then ends in a
    // notice and its screen in an error, two separate outcomes that the wait below needs together.
    const HerdrAgent pane = AgentRows::pane("main", "3", "claude", std::nullopt, QStringLiteral("t3"));
    HubSources::setAgents(f.hub, {pane});
    f.hub.select(pane, false);
    auto* error = qobject_cast<QLabel*>(f.named("errorLine"));
    auto* status = qobject_cast<QLabel*>(f.named("sendStatus"));
    ASSERT_TRUE(error && status);
    // The terminal text could not be read, and the pane has no conversation: the terminal text is shown,
    // with its failure, while the connection has none.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.hub.outputError() && f.hub.transcriptNotice(); }, bound));
    endTurn();
    ASSERT_FALSE(f.hub.error());
    ASSERT_TRUE(f.panel().showTerminal());
    EXPECT_TRUE(f.shown(error));
    EXPECT_EQ(error->text(), OutsideText::block(inThisWindow(*f.hub.outputError())));
    // Taking the notice away makes the panel leave the terminal text, although the output error is
    // still set. The line is thus hidden because of the view, and raw text brings the same error
    // back.
    f.hub.setTranscriptNotice(std::nullopt);
    endTurn();
    ASSERT_FALSE(f.panel().showTerminal());
    EXPECT_FALSE(f.shown(error)) << "the terminal text is not shown";
    f.panel().update([](auto& state) { state.raw = true; });
    EXPECT_TRUE(f.shown(error));
    // With a line spacing of 15 the label may grow to 45 at most. A long failure is cut there
    // instead of pushing the conversation out of the window.
    EXPECT_LE(error->maximumHeight(), 3 * QFontMetrics(OverlayStyle::metadata()).lineSpacing())
        << "a sentence without line breaks still wraps; the line is clamped as the send status is";

    EXPECT_FALSE(f.shown(status));
    // Five lines, two more than the label may show, the first with markup in it. The status may
    // quote text from outside, so the label is checked to be plain text, in which the tags stay as
    // typed.
    f.hub.sends().setStatus(pane.id(), "<b>Five</b>\n" + lines(4));
    endTurn();
    EXPECT_TRUE(f.shown(status));
    EXPECT_EQ(status->textFormat(), Qt::PlainText);
    EXPECT_EQ(status->palette().color(QPalette::WindowText), Theme::palette.secondary.color());
    EXPECT_LE(status->maximumHeight(), 3 * QFontMetrics(OverlayStyle::metadata()).lineSpacing());
    // An empty status hides the label rather than leaving a blank row with its spacing.
    f.hub.sends().setStatus(pane.id(), "");
    endTurn();
    EXPECT_FALSE(f.shown(status));

    // A failed connection's sentence. Where it points below, to the setup page's fields, this window
    // says where they are.
    f.hub.setExecutablePath(TestEnvironment::path("no-such-herdr"));
    // Connecting with an executable that does not exist fails within the call, so the error is
    // asserted without a wait. The label follows after endTurn().
    f.hub.connect();
    ASSERT_TRUE(f.hub.error());
    // The whole sentence is pinned here because the window recognises it in order to reword it. A
    // change of its wording in the hub shows up at this line first.
    ASSERT_EQ(*f.hub.error(), "Herdr was not found. Install it or choose its executable below.");
    endTurn();
    EXPECT_TRUE(f.shown(error));
    EXPECT_EQ(error->text(), OutsideText::block(
                                 "Herdr was not found. Install it or choose its executable in Connections."));
    EXPECT_EQ(error->font(), OverlayStyle::metadata());
    EXPECT_EQ(error->palette().color(QPalette::WindowText), Theme::palette.systemOrange.color());
    EXPECT_EQ(error->textFormat(), Qt::PlainText);
}

namespace {

// Where `widget` is cut: the first ancestor up to `box` that does not hold it whole, or none.
QWidget* cutBy(QWidget* widget, QWidget* box)
{
    // `widget` must lie inside `box`, since the walk climbs from parent to parent and stops at the
    // box. The box's own place in its parent is not looked at. In a parent 100 high a child at 90
    // that is 20 high reaches row 109, past the last row 99, so that parent is returned.
    for (QWidget* child = widget; child != box; child = child->parentWidget()) {
        if (!child->parentWidget()->rect().contains(child->geometry())) {
            return child->parentWidget();
        }
    }
    return nullptr;
}

} // namespace

// The compact window holds the header, the rows above the conversation and the whole reply group: the
// conversation gives way first, then the draft's extra lines.
TEST(ConversationFrame, TheCompactWindowKeepsTheReplyGroupWhole)
{
    const QUrl file = QUrl::fromLocalFile(TestEnvironment::writeFile(TestEnvironment::path("notes.txt"), "n"));
    const struct {
        const char* name;
        Kind kind;
        bool error;
        QString status;
        QString draft;
    } cases[] = {
        {"note and files", Kind::outside, false, {}, "Please look"},
        {"error and files", Kind::herdr, true, {}, "Please look"},
        {"note, error, status, files and five lines", Kind::outside, true, "Sent to its Ghostty tab.",
         "one\ntwo\nthree\nfour\nfive"},
        {"error, status, files and three lines", Kind::herdr, true, "Input sent.", "one\ntwo\nthree"},
    };
    for (const auto& c : cases) {
        Frame f;
        if (c.error) {
            f.hub.setExecutablePath(TestEnvironment::path("no-such-herdr"));
            f.hub.connect();
            ASSERT_TRUE(f.hub.error()) << c.name;
        }
        choose(f, c.kind, Condition::idle);
        const QString id = *f.hub.selectedID();
        // Status, draft and files belong to one agent, so they follow the selection that gives the
        // id. The draft is set in each case, also because the store keeps drafts on disk beyond a
        // frame.
        f.hub.sends().setStatus(id, c.status);
        f.hub.draftStore()->setDraft(id, c.draft);
        f.panel().attach({file});
        f.panel().setCompact(true);
        f.view->resize(f.view->sizeHint());
        f.view->show();
        HerdrTestKit::settle();
        QWidget* box = f.view->findChild<ConversationHeader*>()->parentWidget();
        auto* composer = f.view->findChild<ConversationComposer*>();
        QList<QWidget*> parts = {f.view->findChild<ConversationHeader*>(), f.view->findChild<AttachmentChips*>(),
                                 composer, composer->field(), f.view->findChild<ConversationFooter*>()};
        ASSERT_TRUE(f.shown(f.named("replyGroup"))) << c.name;
        for (const char* line : {"errorLine", "sendStatus"}) {
            parts << f.named(line);
        }
        parts << f.view->findChild<OutsideTerminalNote*>();
        for (QWidget* part : parts) {
            // Layouts do not place hidden widgets, so their geometry says nothing and they are
            // passed over. Whether the error line and the status show when they should is checked
            // after the loop.
            if (!f.shown(part)) {
                continue;
            }
            EXPECT_EQ(cutBy(part, box), nullptr) << c.name << ": " << part->metaObject()->className() << " "
                                                 << part->objectName().toStdString();
            // Lying inside the parent is not enough for wrapped text: a label squeezed to one line
            // fits its parent and still loses words. It must have the height its own width calls
            // for.
            if (part->hasHeightForWidth()) {
                EXPECT_GE(part->height(), part->heightForWidth(part->width())) << c.name << ": " << part->objectName().toStdString();
            }
        }
        EXPECT_EQ(f.shown(f.named("errorLine")), c.error) << c.name;
        EXPECT_EQ(f.shown(f.named("sendStatus")), !c.status.isEmpty()) << c.name;
        const QWidget* footer = f.view->findChild<ConversationFooter*>();
        // The footer must leave the frame's lower margin free. Together with the next check this
        // also rules out a footer pushed up over the reply group.
        EXPECT_LE(footer->geometry().bottom() + 1, box->height() - ConversationTheme::frame.marginV) << c.name;
        EXPECT_GE(footer->geometry().top(), f.named("replyGroup")->geometry().bottom()) << c.name;
        // A conversation given way to less than the indicator's shortest thumb shows no sliver of one.
        // The draft shows whole lines, however few.
        ComposerField* field = composer->field();
        // With a line spacing of 17 a viewport of 51 holds three whole lines and passes. One of 60
        // leaves 9 over, which would show the top of a cut line.
        EXPECT_EQ(field->viewport()->height() % field->fontMetrics().lineSpacing(), 0)
            << c.name << ": " << field->viewport()->height();
        const QScrollArea& scroll = f.view->scrollArea();
        if (scroll.height() < Theme::scrollIndicator.minimumThumb) {
            EXPECT_FALSE(scroll.verticalScrollBar()->isVisible()) << c.name;
        }
    }
}

TEST(ConversationFrame, SelectionChangeResetsTheTerminalViewAndClearingItNeverCloses)
{
    Frame f;
    const HerdrAgent a = herdrAgent();
    HerdrAgent b = AgentRows::pane("main", "2", "claude", std::nullopt, QStringLiteral("t2"));
    HubSources::setAgents(f.hub, {a, b});
    // Puts the panel in a state that a change of agent has to undo: raw text on, and a command
    // typed but not sent.
    const auto setRaw = [&] {
        f.panel().update([](auto& state) {
            state.raw = true;
            state.terminalText = "ls -la";
        });
    };
    setRaw();
    f.hub.select(a, false);
    EXPECT_FALSE(f.panel().state().raw);
    EXPECT_EQ(f.panel().state().terminalText, "");

    // A fresh scroll view for each agent, at its bottom.
    QScrollArea* first = &f.view->scrollArea();
    setRaw();
    f.hub.select(a, false);  // the same id: no change
    EXPECT_TRUE(f.panel().state().raw);
    f.hub.select(b, false);
    // A new agent gets a new scroll area, so no scroll position carries over. `first` serves for
    // its address alone and is not followed after the change.
    EXPECT_NE(&f.view->scrollArea(), first);
    EXPECT_FALSE(f.panel().state().raw);
    EXPECT_EQ(f.closes, 0);

    // Cleared while the migration sheet is up: stays open.
    f.panel().update([&](auto& state) { state.migration = a; });
    HubSources::setAgents(f.hub, {a});
    // The list no longer holds b, the selected agent, and reconcileSelection() drops a selection
    // that has no row.
    f.hub.reconcileSelection();
    ASSERT_FALSE(f.hub.selectedID());
    EXPECT_EQ(f.closes, 0);
    f.panel().update([](auto& state) { state.migration.reset(); });

    // The agents vanish while Herdr is away: the open window stays, showing no agent, and shows the same
    // agent again once it is listed again; a closed window follows nothing.
    f.hub.select(b, false);
    // Being shown matters here: the shown view remembers its agent and selects it again when it is
    // listed. The last part of the test runs the same steps with the view hidden, and the
    // selection stays empty.
    f.view->show();
    HubSources::setAgents(f.hub, {});
    f.hub.reconcileSelection();
    ASSERT_FALSE(f.hub.selectedID());
    EXPECT_EQ(f.closes, 0);
    EXPECT_EQ(f.view->agent(), std::nullopt);
    HubSources::setAgents(f.hub, {a, b});
    endTurn();
    EXPECT_EQ(f.hub.selectedID(), b.id());
    ASSERT_TRUE(f.view->agent());
    EXPECT_EQ(f.view->agent()->id(), b.id());

    HubSources::setAgents(f.hub, {});
    f.hub.reconcileSelection();
    // Hidden after the selection was lost and before the agents return, so the listing that
    // brought b back above now changes nothing.
    f.view->hide();
    HubSources::setAgents(f.hub, {a, b});
    endTurn();
    EXPECT_EQ(f.hub.selectedID(), std::nullopt);
    EXPECT_EQ(f.closes, 0);
}

TEST(ConversationFrame, ConversationOpensAtTheBottomAndStaysThere)
{
    Frame f;
    HerdrAgent live = AgentRows::live("t1");
    HubSources::setCodexAgents(f.hub, {live});
    f.hub.select(live, false);
    f.view->show();
    QApplication::processEvents();
    // Content that grows past the view: the view follows the bottom.
    QScrollArea& area = f.view->scrollArea();
    // The scroll area owns the widget it is given and deletes the one it held. The test's plain
    // widget thus replaces the conversation, and its height can be set at will without a delete.
    auto* content = new QWidget;
    content->setMinimumHeight(100);
    area.setWidget(content);
    QScrollBar* bar = area.verticalScrollBar();
    // Returns once the scroll range has caught up with the new height, since the layout follows
    // later than setMinimumHeight. Content of 2000 in a viewport of 400 needs a maximum of at
    // least 1600. Checking the position earlier would compare it with the old range.
    const auto grow = [&](int height) {
        content->setMinimumHeight(height);
        return QTest::qWaitFor([&] { return bar->maximum() >= height - area.viewport()->height(); }, bound);
    };
    ASSERT_TRUE(grow(2000));
    EXPECT_EQ(bar->value(), bar->maximum());
    // The slim indicator of the overlays, not the platform's bar with its arrows and track.
    EXPECT_EQ(bar->sizeHint().width(), Theme::scrollIndicator.width + Theme::scrollIndicator.gap);
    EXPECT_EQ(bar->width(), Theme::scrollIndicator.width + Theme::scrollIndicator.gap);
    ASSERT_TRUE(grow(3000));
    EXPECT_EQ(bar->value(), bar->maximum());
    // Scrolled up by the user, it stays put as content grows.
    bar->setValue(0);
    ASSERT_TRUE(grow(4000));
    EXPECT_EQ(bar->value(), 0);

    // Another agent: a fresh view that opens at the bottom again.
    const HerdrAgent other = AgentRows::live("t2");
    HubSources::setCodexAgents(f.hub, {live, other});
    f.hub.select(other, false);
    QScrollArea& fresh = f.view->scrollArea();
    ASSERT_NE(&fresh, &area);
    auto* tall = new QWidget;
    tall->setMinimumHeight(2000);
    fresh.setWidget(tall);
    QScrollBar* freshBar = fresh.verticalScrollBar();
    // The maximum must be above 0 as well: before the layout has run, value and maximum are both
    // 0, and the view would pass as being at its bottom with nothing to scroll.
    ASSERT_TRUE(QTest::qWaitFor([&] { return freshBar->maximum() > 0 && freshBar->value() == freshBar->maximum(); }, bound));
}

TEST(ConversationFrame, ChipsRemoveEveryCopyAndLeaveWithTheLastFile)
{
    Frame f;
    choose(f, Kind::herdr, Condition::idle);
    const QUrl a = QUrl::fromLocalFile(TestEnvironment::writeFile(TestEnvironment::path("a.txt"), "a"));
    const QUrl b = QUrl::fromLocalFile(TestEnvironment::writeFile(TestEnvironment::path("b.txt"), "b"));
    // The state may hold the same file twice, and three chips show for two files. Closing the
    // first chip takes out both copies of a, so {a, b, a} becomes {b}, and the next click empties
    // the row.
    f.panel().update([&](auto& state) { state.attachments[f.hub.draftStore()->keyOf(herdrAgent().id())] = {a, b, a}; });
    auto* chips = f.view->findChild<AttachmentChips*>();
    ASSERT_TRUE(f.shown(chips));
    ASSERT_EQ(chips->chips().size(), 3);
    // The chips are asked for again at each click, because removing a file changes the row and a
    // chip kept from before may be gone.
    chips->chips().first()->findChild<QAbstractButton*>()->click();
    EXPECT_EQ(f.panel().attachments(), QList<QUrl>{b});
    chips->chips().first()->findChild<QAbstractButton*>()->click();
    EXPECT_TRUE(f.panel().attachments().isEmpty());
    EXPECT_FALSE(f.shown(chips));
}

TEST(ConversationFrame, EscapeClosesUnlessTakenAndThePasteMonitorLivesWhileShown)
{
    Frame f;
    choose(f, Kind::herdr, Condition::idle);
    EXPECT_EQ(f.panel().findChildren<PasteMonitor*>().size(), 0);
    f.view->show();
    // The second show() is deliberate: a window already on show must not get a second monitor, or
    // a paste would be handled twice.
    f.view->show();
    EXPECT_EQ(f.panel().findChildren<PasteMonitor*>().size(), 1);
    auto* field = f.view->findChild<ConversationComposer*>()->findChild<QPlainTextEdit*>();
    ASSERT_TRUE(field);

    // A key monitor that takes Escape: the window stays open.
    struct Taker final : QObject {
        // Returning true from an event filter ends the delivery of the event, so the field and the
        // window do not get to see the Escape.
        bool eventFilter(QObject*, QEvent* event) override
        {
            return event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
        }
    } taker;
    // Qt asks the filter installed last first. Installed after the view was shown, this one sees
    // the key ahead of the filters already on the application.
    qApp->installEventFilter(&taker);
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(f.closes, 0);
    qApp->removeEventFilter(&taker);
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(f.closes, 1);
    // Sent to the view instead of the field: Escape closes without the composer's help, and the
    // count goes up by one for each key.
    QTest::keyClick(f.view.get(), Qt::Key_Escape);
    EXPECT_EQ(f.closes, 2);

    f.view->hide();
    EXPECT_EQ(f.panel().findChildren<PasteMonitor*>().size(), 0);

    // In the shell's window, with nothing focused, Escape reaches the window itself.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(f.view.get());
    f.view->show();
    window.show();
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_EQ(f.closes, 3);
    // The layout made the view a child of the local window, which would delete it on leaving the
    // scope while the frame's unique_ptr owns it as well. Taking the parent away leaves one owner.
    f.view->setParent(nullptr);
}

TEST(ConversationFrame, SheetLayerHoldsOneSheetOverTheContent)
{
    Frame f;
    choose(f, Kind::remote, Condition::idle);
    SheetLayer& layer = f.view->sheetLayer();
    EXPECT_TRUE(layer.property("conversationSheet").toBool());
    EXPECT_FALSE(f.shown(&layer));
    f.panel().update([](auto& state) { state.remoteFiles = true; });
    ASSERT_TRUE(layer.current());
    EXPECT_TRUE(f.shown(&layer));
    EXPECT_EQ(layer.geometry(), layer.parentWidget()->rect());
    // Escape inside the modal sheet leaves the window open.
    QTest::keyClick(layer.current(), Qt::Key_Escape);
    EXPECT_EQ(f.closes, 0);
    // A QPointer turns null when its widget is deleted, which makes the end of the replaced sheet
    // visible without touching freed memory.
    QPointer<QWidget> first = layer.current();
    auto* sheet = new QWidget;
    layer.present(sheet);
    EXPECT_EQ(layer.current(), sheet);
    // The replaced sheet goes by a deferred delete, which takes effect when its event is
    // delivered. No event loop runs here, so the event is sent by hand before the pointer is
    // checked.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    layer.dismiss();
    EXPECT_EQ(layer.current(), nullptr);
    EXPECT_FALSE(f.shown(&layer));
}

TEST(ConversationFrame, NoticeShowsForItsAgentOrTheTerminalOfTheSameCodexConversation)
{
    Frame f;
    const HerdrAgent outside = AgentRows::outside(12, "claude");
    const HerdrAgent live = AgentRows::live("t1");
    const HerdrAgent other = herdrAgent();
    HubSources::setExternalAgents(f.hub, {outside});
    HubSources::setCodexAgents(f.hub, {live});
    HubSources::setAgents(f.hub, {other});
    f.hub.select(outside, false);
    // A notice is a pair of its kind and the agent it belongs to. It stays in the state when
    // another agent is selected; the view decides from the second half whether to show it.
    f.panel().update([&](auto& state) { state.screenNotice = std::pair(QStringLiteral("status"), outside); });
    QWidget* notice = f.named("screenNotice");
    EXPECT_TRUE(f.shown(notice));
    f.hub.select(other, false);
    EXPECT_FALSE(f.shown(notice));
    f.hub.select(live, false);
    EXPECT_FALSE(f.shown(notice));
    // From here the terminal of the live conversation is the outside agent the notice names, so
    // the notice belongs to the selected agent after all.
    f.codexTerminal = outside;
    // Changing the frame's field announces nothing to the view. An update that alters no state
    // makes the panel run through its sections again and ask for the terminal anew.
    f.panel().update([](auto&) {});
    EXPECT_TRUE(f.shown(notice));
    for (auto* button : notice->findChildren<QAbstractButton*>()) {
        if (button->accessibleName() == QLatin1String("Dismiss")) {
            button->click();
        }
    }
    EXPECT_FALSE(f.panel().state().screenNotice);
    EXPECT_FALSE(f.shown(notice));
}

// ---- The pending Claude Code request, from the real hook client ----

namespace {

using Hook = PermissionHookRun;

QByteArray hookInput(const QString& tool, const QByteArray& input)
{
    // `input` goes in as it stands and must already be JSON. With the tool Bash and {"command":
    // "ls"} the text ends in "tool_input": {"command": "ls"}} and a line break.
    return R"({"session_id": ")" + session.toUtf8() + R"(", "hook_event_name": "PermissionRequest", "tool_name": ")"
         + tool.toUtf8() + R"(", "tool_input": )" + input + "}\n";
}

} // namespace

TEST(ConversationFrame, RequestCardsOfTheRealHookComeOneAtATime)
{
    auto server = std::make_unique<ClaudePermissionServer>();
    // The reference is taken before the pointer moves into the frame, whose hub side owns the
    // server from then on. It is valid as long as `f` is.
    ClaudePermissionServer& permissions = *server;
    Frame f(std::move(server));
    permissions.start();
    ASSERT_TRUE(permissions.isListening());
    choose(f, Kind::outside, Condition::blocked);
    auto* slot = f.view->findChild<PendingRequestCard*>();
    EXPECT_FALSE(f.shown(slot));

    Hook bash(hookInput("Bash", R"({"command": "rm -rf build"})"));
    // The second hook starts once the first request is listed. Started together they could arrive
    // in either order, and the checks below need the Bash request first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return permissions.requests().size() == 1; }, bound));
    Hook question(hookInput("AskUserQuestion",
                            R"({"questions": [{"question": "Which database?", "options": [{"label": "Postgres"}, {"label": "Redis"}]}]})"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return permissions.requests().size() == 2; }, bound));

    // One card, for the first request.
    ASSERT_TRUE(f.shown(slot));
    EXPECT_EQ(slot->findChildren<PermissionCard*>().size() + slot->findChildren<QuestionCard*>().size(), 1);
    auto* card = qobject_cast<PermissionCard*>(slot->card());
    ASSERT_TRUE(card);
    EXPECT_EQ(slot->requestID(), permissions.requests().first().id);
    // The click answers the first hook and also moves the slot on: the next card is looked up
    // right after it, without a wait. `card` is not used again, since its request is done.
    card->buttons().first()->click();  // "Yes"
    EXPECT_TRUE(bash.output().contains("allow"));

    // The second request's card takes its place.
    auto* next = qobject_cast<QuestionCard*>(slot->card());
    ASSERT_TRUE(next);
    EXPECT_FALSE(next->complete()) << "a fresh card";
    EXPECT_EQ(slot->requestID(), permissions.requests().first().id);
    next->terminalButton().click();
    EXPECT_EQ(question.output(), "") << "no decision: Claude Code asks in its terminal";
    EXPECT_FALSE(f.shown(slot));
    ASSERT_TRUE(f.panel().state().screenNotice);
    EXPECT_EQ(f.panel().state().screenNotice->first, "question");
    EXPECT_TRUE(f.shown(f.named("screenNotice")));
    // Stops the server by name while the frame and both hook runs still exist.
    permissions.stop();
}

// A pending request's card does not fit the compact window beside the composer: like the Codex requests,
// it waits for "Expand to respond", and the compact window stays whole.
TEST(ConversationFrame, TheCompactWindowOffersExpandForAPendingRequestInsteadOfItsCard)
{
    auto permissions = std::make_unique<StubPermissions>();
    ClaudePermissionRequest request;
    request.id = "r1";
    request.sessionID = session;
    request.tool = "Bash";
    request.title = "Run rm -rf build";
    request.detail = "rm -rf build";
    // Listed before the stub moves into the frame, so the request is already there when the agent
    // with the same session is selected.
    permissions->listed = {request};
    Frame f(std::move(permissions));
    choose(f, Kind::outside, Condition::idle);
    auto* card = f.view->findChild<PendingRequestCard*>();
    auto* expand = qobject_cast<PanelTextButton*>(f.named("expandToRespond"));
    ASSERT_TRUE(card && expand);
    EXPECT_TRUE(f.shown(card));
    EXPECT_FALSE(f.shown(expand));

    f.panel().setCompact(true);
    f.view->resize(f.view->sizeHint());
    f.view->show();
    HerdrTestKit::settle();
    EXPECT_FALSE(f.shown(card));
    ASSERT_TRUE(f.shown(expand));
    QWidget* box = f.view->findChild<ConversationHeader*>()->parentWidget();
    auto* composer = f.view->findChild<ConversationComposer*>();
    // The field is checked against the box rather than the composer's own group, so a cut by any
    // widget between them is found.
    EXPECT_EQ(cutBy(composer->field(), box), nullptr);
    EXPECT_EQ(cutBy(f.view->findChild<ConversationFooter*>(), box), nullptr);

    // The click asks the window for its full height and leaves the compact state, and it is the
    // state that brings the card back. The view itself still has the compact size here.
    expand->click();
    EXPECT_EQ(f.resizes.last(), false);
    EXPECT_TRUE(f.shown(card));
}

// An outside agent whose process runs in a Herdr pane takes no replies from the window, but the card of a
// request it waits on answers there: its status says it needs an answer here, so the card shows, without
// the composer, and "Answer in terminal" leaves the notice that points to its terminal.
TEST(ConversationFrame, AnOutsideAgentInAHerdrPaneShowsItsPendingCard)
{
    ClaudePermissionRequest bash;
    bash.id = "r1";
    bash.sessionID = session;
    bash.tool = "Bash";
    bash.title = "Run rm -rf build";
    bash.detail = "rm -rf build";
    ClaudePermissionRequest question;
    question.id = "q1";
    question.sessionID = session;
    question.title = "Answer a question";
    question.questions = {{"Which database?", "", {{"Postgres", ""}}, false}};
    // Two kinds of agent times two requests make four runs. The request without questions gets a
    // permission card, the one with questions a question card.
    for (const Kind kind : {Kind::outside, Kind::outsideOwned}) {
        for (const ClaudePermissionRequest& request : {bash, question}) {
            SCOPED_TRACE(testing::Message() << (kind == Kind::outside ? "outside " : "in a Herdr pane ")
                                            << request.id.toStdString());
            auto permissions = std::make_unique<StubPermissions>();
            // The stub belongs to the frame after the move. The reference lets the test see
            // further down that the click took the request off the list.
            StubPermissions& listed = *permissions;
            listed.listed = {request};
            Frame f(std::move(permissions));
            choose(f, kind, Condition::blocked);
            EXPECT_EQ(f.view->text().section('\n', 1), "Needs your answer");
            auto* slot = f.view->findChild<PendingRequestCard*>();
            ASSERT_TRUE(slot && slot->card());
            EXPECT_TRUE(f.shown(slot));
            EXPECT_EQ(f.shown<ConversationComposer>(), kind == Kind::outside);
            // The picture and the two checks for cuts are made in one of the four runs, the
            // permission card of an agent in a Herdr pane. The card is the one place to answer
            // there, so it must be whole.
            if (kind == Kind::outsideOwned && request.questions.isEmpty()) {
                f.view->resize(f.view->sizeHint());
                f.view->show();
                HerdrTestKit::settle();
                (void)Gallery::renderBoth(*f.view, QStringLiteral("conversation-herdr-owned-permission-card"));
                EXPECT_EQ(cutBy(slot, f.view.get()), nullptr);
                EXPECT_EQ(cutBy(f.view->findChild<ConversationFooter*>(), f.view.get()), nullptr);
            }
            // Compact, the card waits for "Expand to respond" as any agent's does.
            f.panel().setCompact(true);
            EXPECT_FALSE(f.shown(slot));
            EXPECT_TRUE(f.shown(f.named("expandToRespond")));
            EXPECT_EQ(f.shown(f.named("replyGroup")), kind == Kind::outside);
            f.panel().setCompact(false);
            ASSERT_TRUE(f.shown(slot));
            // For the permission card the cast gives null and the run ends here; handing back to
            // the terminal is tried with the question card.
            if (auto* card = qobject_cast<QuestionCard*>(slot->card())) {
                card->terminalButton().click();
                EXPECT_TRUE(listed.listed.isEmpty());
                EXPECT_FALSE(f.shown(slot));
                EXPECT_TRUE(f.shown(f.named("screenNotice")));
            }
        }
    }
}

// A question handed back to an outside agent's terminal is answered there: the notice that points to the
// terminal goes once the agent, seen asking, asks no more, also while the window shows another agent. Until
// the agent is seen asking, a listing that says it works or rests ends nothing.
TEST(ConversationFrame, TheQuestionNoticeGoesOnceItsAgentAnsweredInTheTerminal)
{
    ClaudePermissionRequest question;
    question.id = "q1";
    question.sessionID = session;
    question.title = "Answer a question";
    question.questions = {{"Which database?", "", {{"Postgres", ""}, {"Redis", ""}}, false}};
    // In the first case the agent is blocked when the card hands over, is listed blocked once
    // more, and the notice goes with "working". In the last case it was idle before and no listing
    // says "blocked", so neither "working" nor "idle" counts as an answer and the notice stays.
    const struct {
        const char* name;
        Condition before;      // the agent's state while the card asks
        QStringList then;      // what the listings say after "Answer in terminal"
        bool elsewhere;        // another agent is shown meanwhile
        bool stays;
    } cases[] = {
        {"answered in its terminal", Condition::blocked, {"blocked", "working", "idle"}, false, false},
        {"answered while another agent is shown", Condition::blocked, {"idle"}, true, false},
        {"still asking", Condition::blocked, {"blocked"}, false, true},
        {"never seen asking", Condition::idle, {"working", "idle"}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto permissions = std::make_unique<StubPermissions>();
        permissions->listed = {question};
        Frame f(std::move(permissions));
        choose(f, Kind::outside, c.before);
        // A copy of the listed agent, which the loop below lists again under the same id with
        // another state.
        HerdrAgent agent = *f.panel().agent();
        auto* card = qobject_cast<QuestionCard*>(f.view->findChild<PendingRequestCard*>()->card());
        ASSERT_TRUE(card);
        // Handing the question back is what raises the notice. It must be up before the listings
        // start, or a case that expects it to be gone would pass for nothing.
        card->terminalButton().click();
        endTurn();
        ASSERT_TRUE(f.shown(f.named("screenNotice")));
        if (c.elsewhere) {
            // With another agent on show the notice is hidden anyway, so the listings that follow
            // test the state behind it and not the picture.
            const HerdrAgent other = AgentRows::pane("main", "2");
            HubSources::setAgents(f.hub, {other});
            f.hub.select(other, false);
        }
        for (const QString& state : c.then) {
            agent.state = state;
            HubSources::setExternalAgents(f.hub, {agent});
            endTurn();
        }
        // Selects the agent again before the check. The notice shows for its own agent, so in the
        // case with another agent on show it would look gone even if it were still in the state.
        f.hub.select(agent, false);
        endTurn();
        EXPECT_EQ(f.panel().state().screenNotice.has_value(), c.stays);
        EXPECT_EQ(f.shown(f.named("screenNotice")), c.stays);
    }
}

// A Codex approval gets its room before the conversation: its card whole, down to its last answer, at the
// window's full height and at a short screen's.
TEST(ConversationFrame, ACodexApprovalGetsItsRoomBeforeTheConversation)
{
    for (const int height : {596, 420}) {
        SCOPED_TRACE(height);
        Frame f;
        f.codex->add("item/commandExecution/requestApproval",
                     R"({"reason":"The tests write to the build folder.","command":"cmake --build build && ctest --test-dir build",)"
                     R"("cwd":"/home/me/projects/skelbrune"})");
        choose(f, Kind::live, Condition::idle);
        f.view->resize(526, height);
        f.view->show();
        HerdrTestKit::settle();
        auto* list = f.view->findChild<CodexRequestList*>();
        ASSERT_TRUE(list && f.shown(list)) << height;
        ASSERT_EQ(list->cards().size(), 1);
        const QList<QPushButton*> answers = list->cards().first()->findChildren<QPushButton*>();
        // Asserted before the positions are checked, because a card with an answer missing would
        // pass the loop below just as well.
        ASSERT_EQ(answers.size(), 4) << height;
        // In the short window the card is taller than the room left: it scrolls, whole inside the window.
        const QWidget& viewport = *list->scrollArea().viewport();
        EXPECT_EQ(cutBy(&list->scrollArea(), f.view.get()), nullptr);
        // The buttons sit deep inside the card, so their corners are mapped to the viewport first.
        // At the full height they must lie whole inside it without scrolling; at 420 this check is
        // left out and the scroll range is looked at instead.
        for (const QPushButton* answer : answers) {
            if (height == 596) {
                EXPECT_TRUE(viewport.rect().contains(QRect(answer->mapTo(&viewport, QPoint()), answer->size())))
                    << answer->text().toStdString();
            }
        }
        // A maximum above 0 means that the card is higher than its viewport, so its last answer is
        // reached by scrolling and is not squeezed or cut off.
        if (height != 596) {
            EXPECT_GT(list->scrollArea().verticalScrollBar()->maximum(), 0);
        }
        const QWidget* footer = f.view->findChild<ConversationFooter*>();
        EXPECT_EQ(cutBy(const_cast<QWidget*>(footer), f.view.get()), nullptr) << height;
    }
}

TEST(ConversationFrame, AQuestionOfAHerdrAgentAnsweredInTheTerminalLeavesNoNotice)
{
    auto permissions = std::make_unique<StubPermissions>();
    StubPermissions& listed = *permissions;
    Frame f(std::move(permissions));
    ClaudePermissionRequest request;
    request.id = "q1";
    request.sessionID = session;
    request.title = "Answer a question";
    request.questions = {{"Which database?", "", {{"Postgres", ""}}, false}};
    // Listed through the reference after the frame was built, and before choose(), whose selection
    // makes the window look for a request of this session.
    listed.listed = {request};
    choose(f, Kind::herdr, Condition::blocked);
    auto* card = qobject_cast<QuestionCard*>(f.view->findChild<PendingRequestCard*>()->card());
    ASSERT_TRUE(card);
    card->terminalButton().click();
    // The request goes from the list as it does for an outside agent. The difference is the
    // notice, which is left out for an agent whose terminal is a Herdr pane.
    EXPECT_TRUE(listed.listed.isEmpty());
    EXPECT_FALSE(f.panel().state().screenNotice);
}

// ---- Gallery ----

TEST(Gallery, FrameCases)
{
    const QString png = TestEnvironment::path("Screen shot.png");
    {
        QImage image(60, 40, QImage::Format_ARGB32);
        image.fill(QColor(80, 140, 220));
        ASSERT_TRUE(image.save(png));
    }
    ClaudePermissionRequest bash;
    bash.id = "r1";
    bash.sessionID = session;
    bash.tool = "Bash";
    bash.title = "Run rm -rf build";
    bash.detail = "rm -rf build";
    // The status line goes with the files; `details` gives the pane a conversation on a long branch.
    enum Extra { card = 1, files = 2, error = 4, draft = 8, details = 16, renaming = 32, inputSent = 64, refusedJoin = 128 };
    // `extras` holds flags joined with |. files | error | draft is 2 + 4 + 8 = 14, and 14 & draft
    // gives 8, so the draft is set, while 14 & card gives 0. The names become the names of the
    // pictures and should differ from one another.
    const struct {
        const char* name;
        Kind kind;
        Condition condition;
        bool compact;
        int extras;
    } cases[] = {
        {"frame-no-agent", Kind::none, Condition::idle, false, 0},
        {"frame-idle-herdr", Kind::herdr, Condition::idle, false, 0},
        {"frame-blocked-herdr", Kind::herdr, Condition::blocked, false, 0},
        {"frame-blocked-herdr-compact", Kind::herdr, Condition::blocked, true, 0},
        {"frame-live-codex-request", Kind::live, Condition::codexRequest, false, 0},
        {"frame-live-codex-compact-request", Kind::live, Condition::codexRequest, true, 0},
        {"frame-live-codex-refused-join", Kind::live, Condition::idle, false, refusedJoin},
        {"frame-outside-in-herdr-pane", Kind::outsideOwned, Condition::idle, false, 0},
        {"frame-request-card-status-chips", Kind::outside, Condition::blocked, false, card | files},
        {"frame-compact-note-chips", Kind::outside, Condition::idle, true, files},
        {"frame-compact-error-chips", Kind::herdr, Condition::idle, true, files},
        {"frame-compact-note-error-status-chips-draft", Kind::outside, Condition::idle, true, files | error | draft},
        {"frame-footer-branch-model", Kind::herdr, Condition::idle, false, details},
        {"frame-footer-branch-model-compact", Kind::herdr, Condition::idle, true, details},
        {"frame-rename-dialog", Kind::herdr, Condition::idle, false, details | renaming},
        {"frame-rename-dialog-compact", Kind::herdr, Condition::idle, true, details | renaming},
        {"frame-pad-input-sent", Kind::herdr, Condition::blocked, false, inputSent},
        {"frame-pad-input-sent-compact", Kind::herdr, Condition::blocked, true, inputSent},
        {"frame-request-card-compact", Kind::outside, Condition::blocked, true, card | files},
    };
    for (const auto& c : cases) {
        // The reader is not passed to the frame: it takes effect by existing. It is therefore made
        // before the frame, and being declared first it also outlives it. Cases without one leave
        // the pane's reads to fail.
        std::optional<FakeConversationReader> reader;
        if (c.kind == Kind::live) {
            reader.emplace();
            reader->answerAtOnce(AgentTranscriptSnapshot{
                {{"1", "user", "List the project's files before you change anything.", {}}},
                AgentSessionDetails{std::nullopt, QString("gpt-5-codex"), std::nullopt}});
        } else if (c.extras & details) {
            reader.emplace();
            reader->answerAtOnce(AgentTranscriptSnapshot{
                {{"1", "user", "Why does the parser drop the last line?", {}},
                 {"2", "assistant", "It stops at the end of its input before the final record.", {}}},
                AgentSessionDetails{QString("feature/conversation-window-footer"), QString("claude-opus-4-1-20250805"),
                                    QString("high")}});
        }
        auto permissions = std::make_unique<StubPermissions>();
        if (c.extras & card) {
            permissions->listed = {bash};
        }
        Frame f(std::move(permissions));
        if (c.condition == Condition::codexRequest) {
            f.codex->add("item/commandExecution/requestApproval", R"({"command":"ls"})");
        }
        if (c.extras & refusedJoin) {
            // Entered under "t1", the id that choose() gives its live agent, and before that agent
            // is selected, so that joining it meets the refusal.
            f.codex->refusedJoins.insert("t1", "no rollout found for thread id 019a0000-0000-7000-8000-000000000003");
        }
        if (c.extras & error) {
            f.hub.setExecutablePath(TestEnvironment::path("no-such-herdr"));
            f.hub.connect();
        }
        choose(f, c.kind, c.condition);
        if (c.extras & files) {
            // Files bring a status line for an outside agent alone. The Herdr case with files
            // shows its failure in the error line and has no status.
            if (c.kind == Kind::outside) {
                f.hub.sends().setStatus(f.hub.selectedID().value(), "Couldn't type into Ghostty: the tab closed.");
            }
            f.panel().attach({QUrl::fromLocalFile(png)});
        }
        if (f.hub.selectedID()) {  // drafts are kept on disk: an earlier case's must not show here
            f.hub.draftStore()->setDraft(*f.hub.selectedID(),
                                         (c.extras & draft) ? "Look at the failing test\nin the parser\nfirst" : "");
        }
        if (c.extras & inputSent) {
            f.hub.sends().setStatus(f.hub.selectedID().value(), "Input sent.");
        }
        f.panel().setCompact(c.compact);
        f.view->resize(f.view->sizeHint());
        // The wait depends on what the case can expect: messages where a reader answers, two
        // failures for a Herdr pane without one, nothing for the rest. Shot earlier, the picture
        // would catch the window halfway through its reads.
        if ((c.extras & details) || c.kind == Kind::live) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !f.hub.transcript().isEmpty(); }, bound)) << c.name;
        } else if (c.kind == Kind::herdr) {
            // The pane's reads fail without Herdr: its terminal text and its conversation.
            ASSERT_TRUE(QTest::qWaitFor([&] { return f.hub.outputError() && f.hub.transcriptNotice(); }, bound));
        }
        // The name to edit and the switch that opens the dialog are set in one update, so the
        // dialog opens with its text in place.
        if (c.extras & renaming) {
            f.panel().update([](auto& state) {
                state.name = "Fix the parser";
                state.renaming = true;
            });
        }
        f.view->show();
        HerdrTestKit::settle();  // the layout has followed
        const QImage image = Gallery::renderBoth(*f.view, QLatin1String(c.name));
        // Measured on the drawn window: a blank stretch higher than windowLine() means that the
        // window asked for more height than its sections use.
        EXPECT_LE(tallestBlankInColumn(*f.view), windowLine()) << c.name << ": room left blank";
        EXPECT_EQ(boxesCutByTheStrip(f.view->scrollArea()), QStringList()) << c.name;
        // The whole window is drawn at the size it asks for, and something is drawn in it.
        EXPECT_EQ(image.size(), f.view->sizeHint()) << c.name;
        EXPECT_GT(Gallery::brightPixels(image, image.rect()), 0) << c.name;
    }
}

// A project whose folder name is longer than the footer: the folder gives way first, down to a third of the
// line, and the branch and the model still show, shortened in the middle around their ends.
TEST(Gallery, TheFooterOfAProjectWithALongFolder)
{
    // Declared before the frame, so that it answers when the agent is selected and is still there
    // when the hub goes.
    FakeConversationReader reader;
    reader.answerAtOnce(AgentTranscriptSnapshot{
        {{"1", "user", "Why does the invoice total round twice?", {}}},
        AgentSessionDetails{QString("fix/invoice-rounding-for-multi-currency-totals"), QString("claude-opus-4-1-20250805"),
                            QString("high")}});
    Frame f;
    HerdrAgent agent = herdrAgent();
    agent.context = "/home/me/projects/a-very-long-project-name-for-the-billing-and-invoicing-service-monorepo-0";
    HubSources::setAgents(f.hub, {agent});
    f.hub.select(agent, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.hub.transcript().isEmpty(); }, bound));
    f.view->show();
    HerdrTestKit::settle();
    (void)Gallery::renderBoth(*f.view, QStringLiteral("frame-footer-long-folder"));
    const auto* footer = f.view->findChild<ConversationFooter*>();
    ASSERT_TRUE(footer);
    EXPECT_GE(footer->project()->width(), footer->width() / 3);
    for (const FooterLabel* fact : {footer->branch(), footer->model()}) {
        // The labels may wrap their text in invisible direction marks, U+2066 to U+2069. They are
        // taken out of both texts, since they would shift the positions counted below.
        const QString drawn = fact->shownText().remove(QRegularExpression(QStringLiteral("[\u2066-\u2069]")));
        const QString text = fact->text().remove(QRegularExpression(QStringLiteral("[\u2066-\u2069]")));
        // The ellipsis marks the cut. indexOf gives -1 for a text without one, so the demand for
        // at least 6 also insists that the label was shortened. "fix/invoice…cy-totals" has its
        // cut at 11: the 11 letters before it must begin the full text.
        const qsizetype cut = drawn.indexOf(QChar(0x2026));
        ASSERT_GE(cut, 6) << drawn.toStdString();
        EXPECT_EQ(drawn.left(cut), text.left(cut));
        // What follows the ellipsis is the size less the cut and the ellipsis itself: 21 - 11 - 1
        // = 9 letters for "cy-totals", which must end the full text.
        EXPECT_GE(drawn.size() - cut - 1, 6) << drawn.toStdString();
        EXPECT_TRUE(text.endsWith(drawn.mid(cut + 1))) << drawn.toStdString();
    }
}

// While the drafts cannot be saved (here a full disk), the agent's status line says so before anything
// else it says; the first save that succeeds takes it away.
TEST(ConversationFrame, DraftsThatCannotBeSavedShowOnTheStatusLine)
{
    // Drafts are saved a moment after they change, by this clock. The test moves it on by hand,
    // 500 ms at a time, instead of waiting; it exists before the frame so that the store uses it
    // from the start.
    ManualClock clock;
    Frame f;
    const HerdrAgent pane = AgentRows::pane("main", "3", "claude", std::nullopt, QStringLiteral("t3"));
    HubSources::setAgents(f.hub, {pane});
    f.hub.select(pane, false);
    auto* status = qobject_cast<QLabel*>(f.named("sendStatus"));
    ASSERT_TRUE(status);
    const QString unsaved = "Drafts can't be saved: no space left on device.";
    {
        // Writes fail with ENOSPC while this object lives, and 0 lets other calls through. The
        // closing brace ends the fault, so the save after it can succeed.
        const InjectedFileFaults full([](InjectedFileFaults::Call call, const QByteArray&) {
            return call == InjectedFileFaults::Call::write ? ENOSPC : 0;
        });
        f.hub.draftStore()->setDraft(pane.id(), "a reply");
        clock.advance(std::chrono::milliseconds(500));
        endTurn();
        EXPECT_TRUE(f.shown(status));
        EXPECT_EQ(status->text(), OutsideText::block(unsaved));
        // A second message does not replace the one about the drafts: it follows it after a space,
        // on the same line.
        f.hub.sends().setStatus(pane.id(), "Couldn't type into Ghostty: the tab closed.");
        endTurn();
        EXPECT_EQ(status->text(), OutsideText::block(unsaved + " Couldn't type into Ghostty: the tab closed."));
    }
    // The other message is cleared first, so that the failed save alone could keep the line up.
    // The draft then gets a new text, which gives the store something to save, and the successful
    // save takes the line away.
    f.hub.sends().setStatus(pane.id(), "");
    f.hub.draftStore()->setDraft(pane.id(), "a reply, saved");
    clock.advance(std::chrono::milliseconds(500));
    endTurn();
    EXPECT_FALSE(f.shown(status));
}
