/*
 * Drives a HerdrOutputView with keys, clicks, drops and rendered pictures over a hub filled with
 * test agents. OutputWindow ties the two together: it lists and selects an agent, builds the view
 * on the hub, and records sends, closes and size requests instead of carrying them out, unless a
 * test turns followsResize on. The tests change the hub, the draft store or the panel, then read
 * the result from the view's widgets and the records. Where the view answers only in a later event
 * pass, they process events or wait before they look. The Gallery tests also render named pictures
 * and check sizes and text around them.
 */
#include "ColumnBlank.h"
#include "app/EdgeGeometry.h"
#include "commands/CardHeader.h"
#include "commands/CardRow.h"
#include "commands/CommandMenu.h"
#include "conversation/AttachmentChips.h"
#include "conversation/ComposerActionButton.h"
#include "conversation/ConversationComposer.h"
#include "conversation/ConversationPanel.h"
#include "conversation/ComposerField.h"
#include "conversation/HerdrOutputView.h"
#include "hub/HerdrClient.h"
#include "support/AgentRows.h"
#include "support/Gallery.h"
#include "support/HubSources.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"
#include "support/WidgetText.h"
#include "ui/CircleIconButton.h"
#include "ui/OverlayStyle.h"
#include "ui/OverlayTextButton.h"

#include <QDropEvent>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Built afresh on each call. The tests call it again just for its id, which finds the draft of the
// agent they handed to OutputWindow.
HerdrAgent titledRemoteAgent(const QString& title = "Fix the parser")
{
    HerdrAgent agent = AgentRows::remoteClaude();
    agent.title = title;
    return agent;
}

// Matches the accessible name or the tooltip, so either one is enough. The result is null when
// neither matches, and the tests click it directly, so the label must be the button's exact text.
CircleIconButton* circleButton(const QWidget& view, const QString& label)
{
    for (auto* candidate : view.findChildren<CircleIconButton*>()) {
        if (candidate->accessibleName() == label || candidate->toolTip() == label) {
            return candidate;
        }
    }
    return nullptr;
}

// Read-only text areas are skipped because the panel shows terminal text in the same widget class;
// the one that accepts typing is the message field.
QPlainTextEdit* composer(const QWidget& view)
{
    for (auto* edit : view.findChildren<QPlainTextEdit*>()) {
        if (!edit->isReadOnly()) {
            return edit;
        }
    }
    return nullptr;
}

// The view is declared last, so it is destroyed first, while the hub and the records its callbacks
// write to still exist. Those callbacks hold this, so the struct has to stay where it was built.
struct OutputWindow {
    // The default commands both begin with "c", so typing "/c" leaves two rows to choose between.
    explicit OutputWindow(const HerdrAgent& agent,
                    QList<AgentCommand> commands = {{"compact", "Compact the conversation", std::nullopt},
                                                    {"cost", "Show cost", std::nullopt}})
    {
        HubSources::setConnectedMachines(hub, {"m1"});
        HubSources::setRemoteAgents(hub, {agent});
        hub.select(agent, false);
        ConversationHubActions actions;
        // Stands in for sending: it notes the draft and leaves it in the store, so a sent text is
        // still the draft afterwards. It reads the selected id without a check, so an agent must
        // be selected when a prompt is sent.
        actions.sendPrompt = [this](HerdrClient& client) { sent << client.draftStore()->draft(*client.selectedID()); };
        actions.listCommands = [commands](const QString&, const QString&) { return commands; };
        view = std::make_unique<HerdrOutputView>(hub, [this] { ++closes; },
                                                 [this](bool compact) {
                                                     resizes << compact;
                                                     // Off, a request is only recorded and the view keeps
                                                     // its size, so a test that needs the compact height
                                                     // sets it itself. On, the view takes the size
                                                     // EdgeGeometry gives for the requested state.
                                                     if (followsResize) {  // as the shell does
                                                         view->resize(EdgeGeometry::agentWindowResized(
                                                             QRectF(QPointF(), QSizeF(view->size())), compact).size().toSize());
                                                     }
                                                 },
                                                 actions);
        view->resize(EdgeGeometry::agentWindowSize.toSize());
    }
    HerdrClient hub;
    QStringList sent;
    int closes = 0;
    // One entry for each size the view asks for, in order: true for compact, false for full.
    QList<bool> resizes;
    bool followsResize = false;
    std::unique_ptr<HerdrOutputView> view;
};

} // namespace

// One window goes through typing, sending, the command menu, collapsing and Escape in turn. The
// steps build on each other: the "/cost" left by the menu is the text that Backspace edits later.
TEST(HerdrOutputView, HeaderComposerAndSending)
{
    OutputWindow w(titledRemoteAgent());
    EXPECT_EQ(w.view->text(), QString("Fix the parser") + "\nIdle");
    // The command menu floats over the shown window only.
    w.view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.view.get()));
    QPlainTextEdit* field = composer(*w.view);
    ASSERT_TRUE(field);
    field->setFocus();
    auto* composerRow = w.view->findChild<ConversationComposer*>();
    ASSERT_TRUE(composerRow);
    QAbstractButton* send = composerRow->actionButton();
    ASSERT_TRUE(send);
    EXPECT_FALSE(send->isEnabled());

    QTest::keyClicks(field, "Hello");
    EXPECT_EQ(w.hub.draftStore()->draft(titledRemoteAgent().id()), "Hello");
    EXPECT_TRUE(send->isEnabled());
    // Shift+Return adds a line break to the draft and a plain Return sends it, so both words
    // arrive as one message, "Hello\nthere", and not as two.
    QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(field, "there");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(w.sent, QStringList{"Hello\nthere"});

    // The slash-command menu: Return picks the highlighted row.
    w.hub.draftStore()->setDraft(titledRemoteAgent().id(), "");
    // "/c" matches compact and cost, with compact highlighted first. Down moves to cost, so Return
    // sends "/cost" and not the typed "/c".
    QTest::keyClicks(field, "/c");
    QTest::keyClick(field, Qt::Key_Down);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(w.sent.last(), "/cost");

    // The chosen command stays the draft (this window's sends keep it), and no menu stands over the window.
    EXPECT_EQ(w.hub.draftStore()->draft(titledRemoteAgent().id()), "/cost");
    // The menu may be gone or merely hidden; either passes.
    EXPECT_FALSE(composerRow->menu() && composerRow->menu()->isVisible());

    circleButton(*w.view, "Collapse conversation")->click();
    EXPECT_EQ(w.resizes, QList<bool>{true});
    EXPECT_TRUE(w.view->panel().state().compact);
    // With no menu to dismiss, Escape closes the window; an edit brings the menu back, which the next
    // Escape dismisses before the one after closes the window again.
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(w.closes, 1);
    // Backspace turns "/cost" into "/cos", which still matches a command, so the menu has a row to
    // show again.
    QTest::keyClick(field, Qt::Key_Backspace);
    ASSERT_TRUE(composerRow->menu() && composerRow->menu()->isVisible());
    QTest::keyClick(field, Qt::Key_Escape);
    // Still 1, because the menu used up this Escape and the window did not see it as a request to
    // close.
    EXPECT_EQ(w.closes, 1);
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(w.closes, 2);

    // Titles come from agents, so a label that guessed its format could read a tag in one as
    // markup. Plain text shows it as written.
    for (const QLabel* label : w.view->findChildren<QLabel*>()) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
}

namespace {

// Whether `widget` lies wholly on the window's pane, 8 inside its frame.
bool onThePane(const QWidget& widget)
{
    // The widget's corner is mapped to window coordinates before the comparison. In a 526 by 596
    // window the pane starts at (8, 8) and measures 510 by 580. A hidden widget fails whatever its
    // geometry.
    const QRect pane = widget.window()->rect().adjusted(8, 8, -8, -8);
    return widget.isVisible() && pane.contains(QRect(widget.mapTo(widget.window(), QPoint(0, 0)), widget.size()));
}

} // namespace

// Checks that a popup too tall for the collapsed window makes the window expand, while one that
// fits leaves it collapsed. followsResize is on because the heights must really change for the
// positions to mean anything.
TEST(HerdrOutputView, FloatingMenuAndCardsStayInsideTheCollapsedWindow)
{
    QList<AgentCommand> commands;
    // Of these eight names just charlie and check begin with "ch", which gives the short menu; a
    // bare "/" matches all eight and gives the tall one.
    for (const char* name : {"alpha", "apply", "bravo", "build", "charlie", "check", "delta", "deploy"}) {
        commands.append({name, QStringLiteral("does ") + name, std::nullopt});
    }
    OutputWindow w(titledRemoteAgent(), commands);
    w.followsResize = true;
    w.view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.view.get()));
    auto* composerRow = w.view->findChild<ConversationComposer*>();
    ASSERT_TRUE(composerRow);
    circleButton(*w.view, "Collapse conversation")->click();
    ASSERT_EQ(w.view->height(), 316);
    QPlainTextEdit* field = composer(*w.view);
    field->setFocus();

    // Two rows fit above the field of the collapsed window.
    QTest::keyClicks(field, "/ch");
    QCoreApplication::processEvents();
    ASSERT_TRUE(composerRow->menu());
    EXPECT_TRUE(onThePane(*composerRow->menu()));
    EXPECT_TRUE(w.view->panel().state().compact);

    // Six rows do not: the window takes its full height, with the highlighted first row on it.
    w.hub.draftStore()->setDraft(titledRemoteAgent().id(), "/");
    // The window asks for its full height in a later event pass, so the test waits for the state
    // to change instead of reading it at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.view->panel().state().compact; }));
    // The true came from the click on the collapse button, the false from the window itself when
    // the menu did not fit.
    EXPECT_EQ(w.resizes, (QList<bool>{true, false}));
    EXPECT_EQ(w.view->height(), 596);
    ASSERT_TRUE(composerRow->menu());
    EXPECT_EQ(composerRow->menu()->commands().size(), 8);
    EXPECT_TRUE(onThePane(*composerRow->menu()));
    EXPECT_TRUE(composerRow->menu()->row(0) && onThePane(*composerRow->menu()->row(0)));

    // The model picker keeps its header and close button on the window too.
    w.hub.draftStore()->setDraft(titledRemoteAgent().id(), "");
    circleButton(*w.view, "Collapse conversation")->click();
    ASSERT_EQ(w.view->height(), 316);
    w.view->panel().openNative(NativeCommand::model);
    ASSERT_TRUE(composerRow->nativeCard());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.view->panel().state().compact; }));
    QCoreApplication::processEvents();
    auto* header = composerRow->nativeCard()->findChild<CardHeader*>();
    ASSERT_TRUE(header);
    EXPECT_TRUE(onThePane(*composerRow->nativeCard()));
    EXPECT_TRUE(onThePane(*header->closeButton()));
}

// The title carries a tag, a line break, a right-to-left override and an escape sequence. The tag
// stays as text, the break becomes a space, and the override and the escape character are dropped,
// which leaves the harmless "[1m" behind: "<b>x</b> rtl[1m".
TEST(HerdrOutputView, TitlesArePlainAndTerminalTextFollowsTheRule)
{
    OutputWindow w(titledRemoteAgent(QString("<b>x</b>\n") + QChar(0x202e) + "rtl\x1b[1m"));
    EXPECT_TRUE(w.view->text().startsWith(QString("<b>x</b> rtl[1m") + "\n")) << w.view->text().toStdString();
    // Sets the state directly, which asks for no resize. The single false recorded below therefore
    // comes from showScreen, which expands a compact window to make room for the text.
    w.view->panel().update([](auto& state) { state.compact = true; });
    w.view->panel().showScreen("status", titledRemoteAgent());
    EXPECT_EQ(w.resizes, QList<bool>{false});
    const auto areas = w.view->findChildren<QPlainTextEdit*>();
    const bool monospaced = std::any_of(areas.begin(), areas.end(), [](const QPlainTextEdit* area) {
        return area->isReadOnly() && area->font() == OverlayStyle::output();
    });
    EXPECT_TRUE(monospaced);
}

// Four files are dropped but a.png is among them twice, so three attachments and three chips are
// expected.
TEST(HerdrOutputView, DroppedFilesBecomeChips)
{
    OutputWindow w(AgentRows::pane("main", "1"));
    HerdrAgent outside = AgentRows::outside(12, "claude");
    HubSources::setExternalAgents(w.hub, {outside});
    w.hub.select(outside, false);
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile("/tmp/a.png"), QUrl::fromLocalFile("/tmp/b.pdf"), QUrl::fromLocalFile("/tmp/a.png"),
                   QUrl::fromLocalFile("/tmp/c d.txt")});
    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    ASSERT_TRUE(w.view->panel().agent());
    w.view->show();
    // A drag enters before it drops, and the enter is what turns the drop highlight on; the drop
    // must turn it off again. Both events only point to the mime data, so it has to outlive them.
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w.view.get(), &enter);
    EXPECT_TRUE(w.view->panel().state().dropTargeted);
    QCoreApplication::sendEvent(w.view.get(), &drop);
    EXPECT_FALSE(w.view->panel().state().dropTargeted);
    EXPECT_TRUE(drop.isAccepted());
    QCoreApplication::processEvents();
    EXPECT_EQ(w.view->panel().attachments().size(), 3);
    auto* chips = w.view->findChild<AttachmentChips*>();
    ASSERT_TRUE(chips);
    ASSERT_EQ(chips->chips().size(), 3);
    for (QAbstractButton* remove : chips->chips().first()->findChildren<QAbstractButton*>()) {
        EXPECT_EQ(remove->accessibleName(), "Remove a.png");
        remove->click();
    }
    // Falling from 3 to 2 also proves that the loop found a remove button: with none it would have
    // passed without checking anything.
    EXPECT_EQ(w.view->panel().attachments().size(), 2);
}

// ---- Gallery ----

namespace {

// Hue runs across and brightness down, while saturation is 0.7 throughout, so any spot of a
// thumbnail made from it is clearly coloured. The return type is void because ASSERT_TRUE needs
// that; a failed save ends this helper and not its caller.
void writeImage(const QString& path)
{
    QImage image(120, 60, QImage::Format_ARGB32);
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            image.setPixelColor(x, y, QColor::fromHsvF(x / 120.0, 0.7, 0.4 + y / 120.0));
        }
    }
    ASSERT_TRUE(image.save(path));
}

} // namespace

TEST(Gallery, ConversationWindowForEachAgentKind)
{
    ManualClock clock;
    HerdrAgent herdr = AgentRows::pane("main", "1", "claude", std::nullopt, QStringLiteral("t1"));
    herdr.title = "Fix the parser";
    HerdrAgent outside = AgentRows::outside(21, "claude");
    outside.title = "Review the migration";
    outside.state = "working";
    HerdrAgent owned = AgentRows::outside(22, "claude", QStringLiteral("/home/me/.claude/projects/p/0e5b7c1a-2f4d-4c7e-9a51-3b2f6d8e9c10.jsonl"), true);
    owned.title = "Inside a Herdr pane";
    owned.state = "blocked";
    HerdrAgent live = AgentRows::live("019a0000-0000-7000-8000-0000000000e1");
    live.title = "Codex conversation";
    HerdrAgent remote = titledRemoteAgent("Deploy on the mini");
    // The status is what the window should show below its title. The entry without an agent stands
    // for one that vanished while it was on show.
    const struct {
        const char* name;
        std::optional<HerdrAgent> agent;
        QString status;
    } kinds[] = {{"herdr", herdr, "Offline"},        {"outside", outside, "Working"},
                 {"herdr-owned", owned, "Needs your answer in its terminal"},
                 {"live-codex", live, "Working"},     {"remote", remote, "Idle"},
                 {"none", std::nullopt, "Offline"}};
    const QString png = TestEnvironment::path("Screen shot.png");
    writeImage(png);
    for (const auto& kind : kinds) {
        // A new window for each kind keeps drafts, attachments and compact state from carrying
        // over. The remote agent is listed by the constructor, so its own entry can be selected
        // like the others.
        OutputWindow w(remote);
        HubSources::setAgents(w.hub, {herdr});
        // Outside agents on one terminal are one row; each kind is listed alone.
        HubSources::setExternalAgents(w.hub, {kind.agent && kind.agent->isExternal() ? *kind.agent : outside});
        HubSources::setCodexAgents(w.hub, {live});
        if (kind.agent) {
            w.hub.select(*kind.agent, false);
            w.hub.draftStore()->setDraft(kind.agent->id(), "Please look at the failing test");
            // A live Codex conversation takes files in its Codex controls, a window of their own.
            if (!kind.agent->isCodexLive()) {
                w.view->panel().attach({QUrl::fromLocalFile(png)});
            }
        } else {
            // Its agent left the lists while the window showed it: the hub drops the selection, and the
            // window says the agent is gone, with nothing to reply to.
            w.hub.select(herdr, false);
            w.view->show();
            HubSources::setAgents(w.hub, {});
            w.hub.reconcileSelection();
            EXPECT_EQ(w.hub.selectedID(), std::nullopt);
            const auto* composer = w.view->findChild<ConversationComposer*>();
            // isVisibleTo asks about the composer relative to the view, so the answer does not
            // depend on whether the window itself is on screen.
            EXPECT_FALSE(composer->isVisibleTo(w.view.get()));
        }
        // Drops the first line, the title, and keeps the rest: "Fix the parser\nOffline" gives
        // "Offline".
        EXPECT_EQ(w.view->text().section(QLatin1Char('\n'), 1), kind.status) << kind.name;
        w.view->show();  // lays the scroll view out as the window does
        const QImage full = Gallery::renderBoth(*w.view, QStringLiteral("conversation-%1").arg(kind.name));
        EXPECT_LE(tallestBlankInColumn(*w.view), windowLine()) << kind.name;
        // The picture holds the sheets the window opened, where they stand.
        EXPECT_EQ(w.view->size(), QSize(526, 596));
        EXPECT_GE(full.width(), 526);
        w.view->panel().setCompact(true);
        // followsResize is off here, so setCompact changes the state alone and the test supplies
        // the matching size.
        w.view->resize(526, 316);
        const QImage compact = Gallery::renderBoth(*w.view, QStringLiteral("conversation-%1-compact").arg(kind.name));
        EXPECT_LE(tallestBlankInColumn(*w.view), windowLine()) << kind.name << " compact";
        EXPECT_EQ(boxesCutByTheStrip(w.view->scrollArea()), QStringList()) << kind.name << " compact";
        EXPECT_EQ(w.view->size(), QSize(526, 316));
        EXPECT_GE(compact.height(), 316);
    }
}

// A live Codex conversation whose title is a long command, full and compact: the header and the field's
// hint each end in "…" on their one line.
TEST(Gallery, ConversationWindowOfALongTitle)
{
    ManualClock clock;
    HerdrAgent live = AgentRows::live("019a0000-0000-7000-8000-0000000000e2");
    live.title = "RUN: echo tui1 > /home/me/projects/skelbrune/build/tui-checks/first-run/output.txt";
    OutputWindow w(live);
    HubSources::setCodexAgents(w.hub, {live});
    w.hub.select(live, false);
    w.hub.draftStore()->setDraft(live.id(), QString());
    w.view->show();
    (void)Gallery::renderBoth(*w.view, QStringLiteral("conversation-live-codex-long-title"));
    auto* field = w.view->findChild<ComposerField*>();
    ASSERT_TRUE(field);
    EXPECT_TRUE(field->placeholderText().endsWith(QStringLiteral("…")));
    // Measured with the field's own font against its laid-out viewport, which is why the window is
    // shown first. An ellipsis alone would not prove that the hint fits on the line.
    EXPECT_LE(field->fontMetrics().horizontalAdvance(field->placeholderText()), field->viewport()->width());
    w.view->panel().setCompact(true);
    w.view->resize(526, 316);
    (void)Gallery::renderBoth(*w.view, QStringLiteral("conversation-live-codex-long-title-compact"));
}

TEST(Gallery, AttachmentChipsThumbnailIconAndLongName)
{
    const QString png = TestEnvironment::path("Screenshot 2026-03-14T09.26.53 4F2A.png");
    writeImage(png);
    const QString pdf = TestEnvironment::writeFile(TestEnvironment::path("Invoice.pdf"), "%PDF-1.4\n");
    const QString long_ = TestEnvironment::writeFile(
        TestEnvironment::path("A very long file name for the quarterly planning review, final draft two.txt"), "x");
    // Nothing is removed in this test, so the removal callback does nothing.
    AttachmentChips chips([](const QUrl&) {});
    chips.setFiles({QUrl::fromLocalFile(png), QUrl::fromLocalFile(pdf), QUrl::fromLocalFile(long_)});
    chips.resize(520, 34);
    ASSERT_EQ(chips.chips().size(), 3);
    const AttachmentChip* longChip = chips.chips()[2];
    EXPECT_TRUE(longChip->shownName().contains(QChar(0x2026))) << longChip->shownName().toStdString();
    // The shortened name is held to 140 pixels in the caption font, while the tooltip below still
    // has the words that were cut.
    EXPECT_LE(QFontMetrics(OverlayStyle::caption()).horizontalAdvance(longChip->shownName()), 140);
    EXPECT_EQ(longChip->height(), 34);
    EXPECT_TRUE(longChip->toolTip().contains("quarterly planning review"));
    const QImage image = Gallery::renderBoth(chips, "attachment-chips");
    // The thumbnail shows the picture: its centre is coloured, not the chip's faint fill.
    const QColor centre = Gallery::at(image, QPointF(chips.chips()[0]->x() + 4 + 13, 17));
    // The sampled point is 17 into the chip and 17 down, half of its 34 height. The source picture
    // has saturation 0.7, well above the 0.3 limit.
    EXPECT_GT(centre.saturationF(), 0.3) << centre.name().toStdString();
}

// A card's command a working agent can't take: the field is as it was, and the status line says why.
TEST(Gallery, ConversationCardCommandRefused)
{
    ManualClock clock;
    HerdrAgent busy = titledRemoteAgent("Refactor the parser");
    // The working state is what makes the command be refused; the same agent idle would be ready
    // for it.
    busy.state = "working";
    OutputWindow w(busy);
    w.view->show();
    w.view->panel().openNative(NativeCommand::context);
    auto* composerRow = w.view->findChild<ConversationComposer*>();
    ASSERT_TRUE(composerRow && composerRow->nativeCard());
    auto* breakdown = composerRow->nativeCard()->findChild<OverlayTextButton*>();
    ASSERT_TRUE(breakdown);
    breakdown->click();
    QCoreApplication::processEvents();  // the card's action, once its click is over
    QCoreApplication::processEvents();  // the window reads the hub's news
    EXPECT_EQ(w.view->panel().state().nativeSheet, std::nullopt);
    EXPECT_EQ(w.view->panel().draft(), "");
    // The refusal comes before the send callback is reached, so nothing is recorded.
    EXPECT_TRUE(w.sent.isEmpty());
    auto* status = w.view->findChild<QLabel*>("sendStatus");
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->isVisible());
    EXPECT_EQ(status->text(), QString("“/context” wasn’t sent because the agent wasn’t ready for it."));
    Gallery::renderBoth(*w.view, QStringLiteral("conversation-card-command-refused"));
}
