/*
 * Drives the notice against a scripted terminal that records keys and focus calls and answers from
 * a queue of outcomes. Two gates can hold the host lookup or a key press half-way, so a test can
 * look at the notice before an answer arrives, or delete it first. A gate must be closed before
 * the call it should hold; releasing it runs the held coroutine on within that same call. The
 * tests cover the headline, the key pad, error reporting and removal during a press or a click.
 */
#include "commands/TerminalScreenNotice.h"

#include "platform/OutsideText.h"
#include "support/CommandTestKit.h"

#include <QAbstractButton>
#include <QPointer>
#include <QTest>

#include <coroutine>

#include <gtest/gtest.h>

namespace {

using Host = TerminalScreenNotice::Host;

// Holds a coroutine until the test opens it.
struct Gate {
    // Room for one coroutine: a second one suspending here before the release would replace the
    // first, which would then never resume.
    std::coroutine_handle<> waiting;
    bool open = false;

    void release()
    {
        // Set before the resume, so a coroutine that comes back to this gate passes straight
        // through. The handle is emptied first too, so a second release resumes nothing.
        open = true;
        if (auto handle = std::exchange(waiting, {})) {
            handle.resume();
        }
    }
};

// Suspends only while the gate is closed. It refers to the gate, which must therefore outlive the
// wait.
struct GateAwaiter {
    Gate& gate;
    [[nodiscard]] bool await_ready() const noexcept { return gate.open; }
    void await_suspend(std::coroutine_handle<> handle) const { gate.waiting = handle; }
    void await_resume() const noexcept {}
};

// The agent's terminal: a host found (or not), keys and actions recorded, and each outcome a success
// or the sentence queued for it. The lookup and presses may wait at gates.
class FakeTerminal final : public OutsideTerminal {
public:
    std::optional<Host> found;
    // Both gates start open, so calls run through without suspending unless a test closes one.
    Gate lookup{{}, true};
    Gate pressing{{}, true};
    QStringList pressed;
    int focused = 0;
    QList<std::optional<QString>> outcomes;  // taken in order; none left is a success

    QCoro::Task<std::optional<Host>> host(ExternalProcess) override
    {
        co_await GateAwaiter{lookup};
        co_return found;
    }
    QCoro::Task<Status> focus(HerdrAgent, platform::CancelToken) override
    {
        ++focused;
        const auto failure = next();
        co_return failure ? Status(Failure{{}, 0, *failure}) : Status(Done{});
    }
    QCoro::Task<Status> press(QString key, HerdrAgent, platform::CancelToken) override
    {
        // Recorded before the gate, so a held press already counts as sent; its outcome is taken
        // only after the release and may be queued in between.
        pressed << key;
        co_await GateAwaiter{pressing};
        const auto failure = next();
        co_return failure ? Status(Failure{{}, 0, *failure}) : Status(Done{});
    }

private:
    std::optional<QString> next() { return outcomes.isEmpty() ? std::nullopt : outcomes.takeFirst(); }
};

HerdrAgent outsideAgent()
{
    HerdrAgent agent;
    agent.title = QStringLiteral("review bot");
    agent.provider = QStringLiteral("claude");
    agent.externalProcess = ExternalProcess{4242, 4000, {}, QStringLiteral("claude"), QStringLiteral("pts/3"), {}, {}};
    return agent;
}

bool padShown(const TerminalScreenNotice& notice)
{
    // isVisibleTo tells whether a key would show if the notice did, so it also works on a notice
    // that is never shown. An empty list would pass as shown, which is why the number of keys is
    // checked separately.
    const auto keys = notice.keyButtons();
    return std::all_of(keys.begin(), keys.end(), [&](QAbstractButton* key) { return key->isVisibleTo(&notice); });
}

QString headline(const char* place) { return "/" + OutsideText::line("review") + " opened in its " + place; }

} // namespace

TEST(TerminalScreenNotice, NamesWhereTheScreenOpenedAndOffersKeysWhereTheyCanBeSent)
{
    const struct {
        std::optional<Host> host;
        const char* place;
        bool pad;
    } cases[] = {
        {Host::ghostty, "Ghostty tab", true},
        {Host::terminal, "Terminal tab", false},
        {Host::tmux, "tmux pane", true},
        {std::nullopt, "terminal tab", false},
    };
    for (const auto& sample : cases) {
        FakeTerminal terminal;
        terminal.found = sample.host;
        // Closed before the notice is built, so the lookup can't end ahead of the first checks.
        terminal.lookup.open = false;
        TerminalScreenNotice notice(QStringLiteral("review"), outsideAgent(), [] {}, nullptr, terminal);
        // Before the lookup ends: the lower-case word and no keys.
        EXPECT_EQ(notice.headline(), headline("terminal tab"));
        EXPECT_FALSE(padShown(notice));
        terminal.lookup.release();
        EXPECT_EQ(notice.headline(), headline(sample.place)) << sample.place;
        EXPECT_EQ(padShown(notice), sample.pad) << sample.place;
        EXPECT_EQ(notice.keyButtons().size(), 8);
    }
    // An agent without a process is never looked up.
    FakeTerminal terminal;
    // A host is there to be found, so a lookup made by mistake would change the headline to
    // "Ghostty tab".
    terminal.found = Host::ghostty;
    HerdrAgent inPane = outsideAgent();
    inPane.externalProcess.reset();
    TerminalScreenNotice notice(QStringLiteral("review"), inPane, [] {}, nullptr, terminal);
    EXPECT_EQ(notice.headline(), headline("terminal tab"));
}

TEST(TerminalScreenNotice, KeysAndShowTabReportTheirFailureUntilTheNextSuccess)
{
    FakeTerminal terminal;
    terminal.found = Host::ghostty;
    TerminalScreenNotice notice(QStringLiteral("review"), outsideAgent(), [] {}, nullptr, terminal);
    QStringList names;
    for (QAbstractButton* key : notice.keyButtons()) {
        names << key->accessibleName();
    }
    // This order is what the indexes in these tests rely on: 0 is up, 1 is down and 6 is enter.
    EXPECT_EQ(names, (QStringList{"up", "down", "left", "right", "space", "tab", "enter", "escape"}));
    EXPECT_EQ(notice.keyButtons()[6]->toolTip(), "Enter");

    const QString refusal = QStringLiteral("Couldn't find this agent's Ghostty tab, so nothing was sent.");
    // One refusal is queued: the first click takes it and fails, the next finds the queue empty,
    // succeeds and clears the error.
    terminal.outcomes = {refusal};
    notice.keyButtons()[6]->click();
    EXPECT_EQ(terminal.pressed, QStringList{"enter"});
    EXPECT_EQ(notice.error(), refusal);
    notice.keyButtons()[0]->click();
    EXPECT_EQ(notice.error(), std::nullopt);

    terminal.outcomes = {refusal};
    notice.showTabButton()->click();
    EXPECT_EQ(terminal.focused, 1);
    EXPECT_EQ(notice.error(), refusal);
    notice.showTabButton()->click();
    EXPECT_EQ(notice.error(), std::nullopt);
}

TEST(TerminalScreenNotice, DismissActsAtOnceAndLatePressesFindNothing)
{
    FakeTerminal terminal;
    terminal.found = Host::tmux;
    int dismissed = 0;
    auto* notice = new TerminalScreenNotice(QStringLiteral("review"), outsideAgent(), [&] { ++dismissed; }, nullptr, terminal);
    terminal.pressing.open = false;
    notice->keyButtons()[1]->click();
    notice->dismissButton()->click();
    EXPECT_EQ(dismissed, 1);
    delete notice;  // the window removes it while the press still runs
    // A failure is queued for the held press, so the resumed coroutine comes back with an error to
    // report after its notice is gone.
    terminal.outcomes = {QStringLiteral("That key couldn't be sent.")};
    terminal.pressing.release();
    EXPECT_EQ(terminal.pressed, QStringList{"down"});
}

TEST(TerminalScreenNotice, AWindowMayRemoveTheNoticeInsideItsDismissClick)
{
    FakeTerminal terminal;
    terminal.found = Host::ghostty;
    QWidget window;
    QPointer<TerminalScreenNotice> notice;
    // The callback deletes the notice whose button is being clicked. Deleting a child also takes
    // it out of its parent, so the window won't delete it again, and the QPointer turns null.
    notice = new TerminalScreenNotice(QStringLiteral("review"), outsideAgent(), [&] { delete notice; }, &window, terminal);
    window.resize(482, 120);
    notice->resize(482, 120);
    window.show();
    QAbstractButton* dismiss = notice->dismissButton();
    QTest::mouseClick(dismiss, Qt::LeftButton, {}, dismiss->rect().center());
    EXPECT_TRUE(notice.isNull());
}
