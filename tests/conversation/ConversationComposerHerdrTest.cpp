/*
 * Drives a real composer with simulated keys and clicks against a scripted Herdr program, checking
 * the button's mode, the field's text and the number of calls made, and rendering the window in
 * its main states. Each test passes its own agent status and replies to a ComposerWindow, which
 * adds the connection replies, waits for the pane to be listed, selects it and then builds the
 * widgets. Tests that look at a state in mid-request hold the reply behind a gate: they act, wait
 * until the call is held, check, release the gate and wait for the hub to finish. The colour
 * helpers measure whether the button's symbol stands out from its disc.
 */
#include "conversation/ConversationComposer.h"

#include "EventTurn.h"
#include "bridges/CodexRequestControllerInterface.h"
#include "conversation/AttachmentChips.h"
#include "conversation/ComposerActionButton.h"
#include "conversation/ComposerField.h"
#include "conversation/ConversationPanel.h"
#include "hub/DraftStore.h"
#include "hub/HerdrClient.h"
#include "support/AnsweringChooser.h"
#include "support/BridgeStubs.h"
#include "support/Gallery.h"
#include "support/HerdrTestKit.h"
#include "support/ManualClock.h"
#include "ui/Theme.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>

using namespace HerdrTestKit;

namespace {

HerdrClient::Services services()
{
    // The scan for outside agents answers with an empty list, so programs running on the test
    // machine can't join the hub's agents, and the first agent listed is the scripted pane.
    HerdrClient::Services services;
    services.scanExternal = []() -> QCoro::Task<Result<QList<HerdrAgent>>> { co_return QList<HerdrAgent>{}; };
    services.codexRequests = std::make_unique<StubCodexRequests>();
    return services;
}

// Scenario keys are the arguments joined by single spaces, so a reply is found only if its key is
// built from the same arguments in the same order.
QString line(const QStringList& arguments) { return arguments.join(' '); }

// The relative luminance of `colour` laid over a black desktop.
double luminanceOverBlack(const QColor& colour)
{
    // Over black, blending is just multiplying by alpha, done before the sRGB curve is undone.
    // White at alpha 0.5 gives c = 0.5, which becomes about 0.214 in linear light, not 0.5.
    const auto channel = [&](double value) {
        const double c = value * colour.alphaF();
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

// The WCAG contrast ratio, the same whichever colour comes first: 1 for equal colours, and 21 for
// opaque white on black, (1 + 0.05) / (0 + 0.05).
double contrast(const QColor& a, const QColor& b)
{
    const double la = luminanceOverBlack(a);
    const double lb = luminanceOverBlack(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A reply to the agent list with the single pane p1, where only the status varies; that status
// decides whether the composer starts in send or stop mode.
QJsonObject listedAs(const QString& status)
{
    return reply({{"agents", QJsonArray{QJsonObject{
                                 {"pane_id", "p1"}, {"agent", "claude"}, {"agent_status", status}, {"terminal_id", "tp1"}}}}});
}

// The composer at the foot of a plain window, over the hub connected to the fake Herdr with pane p1 of
// session "default" selected; the attachment chips sit above it as in the conversation window.
struct ComposerWindow {
    // The scenario is taken by value because the connection replies are added to it; an entry
    // under one of those keys is replaced. It must be set before the hub connects, and the agent
    // can be taken only once the list has arrived.
    explicit ComposerWindow(QJsonObject scenario)
    {
        scenario.insert("api schema --json", schema(3));
        scenario.insert(line(listSessions), reply(sessionList({{"default", ""}})));
        scenario.insert("integration status", QJsonObject{{"stdout", "claude: current (1)\n"}});
        scenario.insert(line(paneRead("default", "p1")), QJsonObject{{"stdout", "❯"}});
        herdr.fake.setScenario(scenario);
        hub.connect();
        EXPECT_TRUE(waitUntil([&] { return hub.connected() && !hub.agents().isEmpty(); }));
        agent = hub.agents().first();
        hub.select(agent, false);

        panel = std::make_unique<ConversationPanel>(hub, nullptr);
        // Keeps the window's background transparent, so that a rendered pixel's alpha tells what
        // the composer itself painted there.
        window.setAttribute(Qt::WA_TranslucentBackground);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(14, 12, 14, 12);
        column->setSpacing(10);
        column->addStretch(1);
        chips = new AttachmentChips([this](const QUrl& url) { panel->removeAttachment(url); }, &window);
        column->addWidget(chips);
        composer = new ConversationComposer(*panel, &window);
        column->addWidget(composer);
        // The chips are refreshed only when the panel's state changes, so they are hidden by hand
        // below for the time before the first change.
        QObject::connect(panel.get(), &ConversationPanel::stateChanged, chips, [this] {
            chips->setFiles(panel->attachments());
            chips->setVisible(!panel->attachments().isEmpty());
        });
        chips->hide();
        window.resize(510, 200);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        composer->field()->setFocus();
    }
    // Runs while all the members still exist, so work still pending finishes against a live hub
    // and panel.
    ~ComposerWindow() { settle(); }

    [[nodiscard]] int calls(const QStringList& rest) const
    {
        return herdr.callsOf(QStringList{"--session", "default"} + rest);
    }
    [[nodiscard]] const ComposerActionButton& button() const { return *composer->actionButton(); }
    // Renders the window once its layout has followed the field's height.
    QImage render(const QString& name)
    {
        // Handling a layout request can resize a widget and post another request for its parent,
        // so one pass may not reach the final geometry.
        for (int round = 0; round < 3; ++round) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        }
        return Gallery::renderBoth(window, name);
    }
    // The colour of the action button's circle just below its symbol.
    [[nodiscard]] QColor circle(const QImage& image) const
    {
        // The button's geometry is relative to the composer; adding the composer's position gives
        // window coordinates, which the image is sampled in.
        const QRect box = composer->actionButton()->geometry().translated(composer->pos());
        return Gallery::at(image, QPointF(box.center().x(), box.bottom() - 4));
    }

    // Members are destroyed in reverse order, and this order matters: the window goes first and
    // takes the chips and composer with it, then the panel they refer to, then the hub the panel
    // refers to.
    ManualClock clock;
    HerdrOnPath herdr;
    HerdrClient hub{services()};
    HerdrAgent agent;
    std::unique_ptr<ConversationPanel> panel;
    QWidget window;
    AttachmentChips* chips = nullptr;
    ConversationComposer* composer = nullptr;
};

} // namespace

TEST(Gallery, ComposerEmptyFiveLinesAndChips)
{
    ComposerWindow w({{"--session default agent list", listedAs("idle")}});
    const QImage empty = w.render(QStringLiteral("composer-empty"));
    // With nothing to send the disc is almost clear: alpha runs from 0 to 255.
    EXPECT_LT(w.circle(empty).alpha(), 40);
    EXPECT_EQ(w.composer->field()->placeholderText(), QString("Message p1…"));
    EXPECT_FALSE(w.button().isEnabled());

    QTest::keyClicks(w.composer->field(), "Check the failing test");
    // Shift+Return breaks the line where Return alone would send. Five rounds after the first line
    // make six lines, one more than the field shows at once.
    for (int i = 2; i <= 6; ++i) {
        QTest::keyClick(w.composer->field(), Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(w.composer->field(), QStringLiteral("and line %1").arg(i));
    }
    EXPECT_EQ(w.composer->field()->shownLines(), 5);
    w.render(QStringLiteral("composer-five-lines"));

    QTemporaryDir folder;
    QStringList files{folder.filePath("screenshot.png"), folder.filePath("build-log.txt")};
    for (const QString& file : files) {
        QFile(file).open(QIODevice::WriteOnly);
    }
    w.hub.draftStore()->setDraft(w.agent.id(), "Here are the files");
    w.composer->setChooser(std::make_shared<AnsweringChooser>(files));
    w.composer->attachButton()->click();
    EXPECT_EQ(w.chips->chips().size(), 2);
    EXPECT_TRUE(w.button().isEnabled());
    const QImage image = w.render(QStringLiteral("composer-with-chips"));
    EXPECT_EQ(w.circle(image), Theme::palette.accent.color());
}

TEST(Gallery, ComposerSendingThenSent)
{
    const QStringList prompt{"agent", "prompt", "p1", "--", "Run the tests"};
    // Holding the reply keeps the prompt in flight, so the busy button can be checked and rendered
    // without racing the answer.
    const QString gatePath = gate("prompt");
    ComposerWindow w({{"--session default agent list", listedAs("idle")},
              {line(QStringList{"--session", "default"} + prompt),
               held(reply({{"result", QJsonObject{{"type", "agent_prompted"}}}}), gatePath)}});
    QTest::keyClicks(w.composer->field(), "Run the tests");
    QTest::keyClick(w.composer->field(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return isHeld(gatePath); }));
    endTurn();
    EXPECT_TRUE(w.button().isBusy());
    EXPECT_EQ(w.button().mode(), ComposerActionButton::Mode::send);
    EXPECT_FALSE(w.button().isEnabled());
    w.render(QStringLiteral("composer-sending"));
    release(gatePath);
    ASSERT_TRUE(waitUntil([&] { return w.hub.sendingIDs().isEmpty(); }));
    endTurn();
    EXPECT_EQ(w.calls(prompt), 1);
    EXPECT_FALSE(w.button().isBusy());
    EXPECT_EQ(w.composer->field()->toPlainText(), "");
}

// A Markdown list item typed into the composer is the prompt's text, not an option of Herdr's parser
// (the fake refuses a value beginning with "-" that is not after "--").
TEST(ComposerHerdr, AReplyBeginningWithADashReachesHerdrAsThePrompt)
{
    const QStringList prompt{"agent", "prompt", "p1", "--", "- fix the tests first"};
    ComposerWindow w({{"--session default agent list", listedAs("idle")},
              {line(QStringList{"--session", "default"} + prompt), reply({{"result", QJsonObject{{"type", "agent_prompted"}}}})}});
    QTest::keyClicks(w.composer->field(), "- fix the tests first");
    QTest::keyClick(w.composer->field(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return w.calls(prompt) == 1 && w.hub.sendingIDs().isEmpty(); }));
    endTurn();
    EXPECT_EQ(w.hub.sendStatus().value(w.agent.id()), "Sent to " + w.agent.displayTitle());
    EXPECT_EQ(w.composer->field()->toPlainText(), "");
}

TEST(Gallery, ComposerStopAndStopping)
{
    const QStringList keys{"agent", "send-keys", "p1", "esc"};
    const QString gatePath = gate("stop");
    ComposerWindow w(
        {{"--session default agent list", listedAs("working")},
              {line(QStringList{"--session", "default"} + keys), held(reply({{"result", QJsonObject{}}}), gatePath)}});
    ASSERT_EQ(w.button().mode(), ComposerActionButton::Mode::stop);
    EXPECT_EQ(w.button().symbol(), "stop.fill");
    EXPECT_TRUE(w.button().isEnabled());
    const QImage stop = w.render(QStringLiteral("composer-stop"));
    // The square reads on its disc, as drawn over a dark desktop.
    const QRect box = w.composer->actionButton()->geometry().translated(w.composer->pos());
    // 3:1 is the WCAG minimum for graphical parts of a control.
    EXPECT_GE(contrast(Gallery::at(stop, box.center()), w.circle(stop)), 3.0);

    QTest::keyClick(w.composer->field(), Qt::Key_Period, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return isHeld(gatePath); }));
    EXPECT_TRUE(w.button().isBusy());
    EXPECT_FALSE(w.button().isEnabled());
    // Both ways of stopping are tried again while the first request is still held; neither may
    // send a second escape key.
    QTest::keyClick(w.composer->field(), Qt::Key_Period, Qt::ControlModifier);
    w.composer->actionButton()->click();
    w.render(QStringLiteral("composer-stopping"));
    release(gatePath);
    ASSERT_TRUE(waitUntil([&] { return w.hub.stopping().isEmpty(); }));
    // Lets any further call come through before counting, so that a repeated stop would show up as
    // 2.
    settle();
    EXPECT_EQ(w.calls(keys), 1);
    // Typing one visible character brings the send button back.
    QTest::keyClicks(w.composer->field(), "x");
    // The agent is still listed as working here, so it is the text in the field that switches the
    // mode.
    EXPECT_EQ(w.button().mode(), ComposerActionButton::Mode::send);
}
