/*
 * Renders the command cards and the terminal notice to gallery images and checks a few facts about
 * each. A case builds a card in a chosen state, shoot() sizes and renders it, and the checks then
 * look at pixels or at the card's own accessors. Cards that read files are either waited for by a
 * helper or caught mid-read, with a PoolGate holding the read back until the card is in place.
 * Stub terminals, written conversation files and a manual clock supply the states.
 */
#include "commands/ClaudeModelPicker.h"
#include "commands/CommandCardsTheme.h"
#include "commands/ContextSummary.h"
#include "commands/ResumePicker.h"
#include "commands/TerminalScreenNotice.h"
#include "commands/UsageCard.h"
#include "slash_commands/CardReading.h"

#include "support/CardHarness.h"
#include "support/ConversationFiles.h"
#include "support/Gallery.h"
#include "support/ManualClock.h"
#include "support/WidgetText.h"
#include "ui/OverlayPalette.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

// The command cards and the terminal screen notice in sample states, rendered to build/gallery at the
// width they float at above the composer. Each case checks what it drew.

namespace {

constexpr int cardWidth = 482;

// Shows `card` at the card width and as tall as its content wants there.
QImage shoot(QWidget& card, const char* name)
{
    // The start height is only a placeholder, replaced by the measured one in the first pass.
    card.resize(cardWidth, 10);
    card.show();
    // A new height can move child widgets and post further layout requests, so measuring is
    // repeated until it settles. Only LayoutRequest events are delivered here; other posted events
    // stay queued, which keeps a card that is still reading in its reading state.
    for (int pass = 0; pass < 3; ++pass) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        card.layout()->activate();
        // Cards with wrapping text have a height that depends on the width, and for those
        // sizeHint() alone could give the wrong one.
        const int height = card.hasHeightForWidth() ? card.heightForWidth(cardWidth) : card.sizeHint().height();
        card.resize(cardWidth, height);
    }
    return Gallery::renderBoth(card, QString::fromLatin1(name));
}

// A shown window to hold a card whose read is held: a window's first showing turns the event loop, which
// would let the read's answer in; a card shown in a window already shown does not.
std::unique_ptr<QWidget> shownHost()
{
    // Waiting for exposure here spends the turn of the event loop before there is any card whose
    // answer could slip in.
    auto host = std::make_unique<QWidget>();
    OverlayPalette::apply(*host);
    host->resize(cardWidth, 400);
    host->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    return host;
}

// The terminal the notice is shown for: the host is known at once, keys fail with `failure` when given.
class StillTerminal final : public OutsideTerminal {
public:
    // Left empty, this stands for a host that could not be determined.
    std::optional<TerminalScreenNotice::Host> found;
    std::optional<QString> failure;

    QCoro::Task<std::optional<TerminalScreenNotice::Host>> host(ExternalProcess) override { co_return found; }
    QCoro::Task<Status> focus(HerdrAgent, platform::CancelToken) override
    {
        // Focusing fails in each case, with an empty message when no failure is set, whereas
        // press() succeeds then.
        co_return Status(Failure{{}, 0, failure.value_or(QString())});
    }
    QCoro::Task<Status> press(QString, HerdrAgent, platform::CancelToken) override
    {
        co_return failure ? Status(Failure{{}, 0, *failure}) : Status(Done{});
    }
};

HerdrAgent outside()
{
    // StillTerminal ignores the process and agent it is given, so these values only have to make
    // an agent that has an outside process.
    HerdrAgent agent;
    agent.provider = QStringLiteral("claude");
    agent.externalProcess = ExternalProcess{4242, 1, {}, QStringLiteral("claude"), QStringLiteral("pts/1"), {}, {}};
    return agent;
}

// The brightest row of the image's left half, as the orange or accent of a drawn part.
bool hasColour(const QImage& image, const QColor& colour)
{
    // Looks through the whole image and stops at the first match. Each channel must differ by less
    // than 12, which allows for blending at edges: for a channel of 200, values from 189 to 211
    // match.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor seen = image.pixelColor(x, y);
            if (std::abs(seen.red() - colour.red()) < 12 && std::abs(seen.green() - colour.green()) < 12 &&
                std::abs(seen.blue() - colour.blue()) < 12) {
                return true;
            }
        }
    }
    return false;
}

const QColor orange = Theme::palette.systemOrange.color();

} // namespace

TEST(Gallery, CommandNoticeTerminal)
{
    // Declared before the notice, so it is destroyed after the notice that was given it.
    StillTerminal terminal;
    terminal.found = TerminalScreenNotice::Host::terminal;
    TerminalScreenNotice notice(QStringLiteral("review"), outside(), [] {}, nullptr, terminal);
    const QImage image = shoot(notice, "command-notice-terminal");
    // A plain terminal gets no key buttons, which is also why the notice stays low.
    EXPECT_FALSE(notice.keyButtons().first()->isVisible());
    EXPECT_LT(image.height(), 70);
}

TEST(Gallery, CommandNoticeGhostty)
{
    StillTerminal terminal;
    terminal.found = TerminalScreenNotice::Host::ghostty;
    TerminalScreenNotice notice(QStringLiteral("review"), outside(), [] {}, nullptr, terminal);
    shoot(notice, "command-notice-ghostty");
    ASSERT_TRUE(notice.keyButtons().first()->isVisible());
    EXPECT_EQ(notice.keyButtons().first()->size(), QSize(34, 28));
    // QRect::right() is the last pixel inside the button, hence the extra 1. With the first button
    // at x 0 and 34 wide, right() is 33, and a second one at 40 gives 40 - 33 - 1 = 6.
    EXPECT_EQ(notice.keyButtons()[1]->x() - notice.keyButtons()[0]->geometry().right() - 1, 6);
}

TEST(Gallery, CommandNoticeError)
{
    StillTerminal terminal;
    terminal.found = TerminalScreenNotice::Host::ghostty;
    terminal.failure = QStringLiteral("Couldn't find this agent's Ghostty tab, so nothing was sent.");
    TerminalScreenNotice notice(QStringLiteral("review"), outside(), [] {}, nullptr, terminal);
    // The press is made before the notice is drawn, so the one image taken has to contain the
    // failure, recognised by its orange.
    notice.keyButtons()[6]->click();
    const QImage image = shoot(notice, "command-notice-error");
    EXPECT_TRUE(hasColour(image, orange));
}

TEST(Gallery, CommandModelPickerNoCurrent)
{
    // A default-made Send is enough, as these picker cases never apply a pick.
    ClaudeModelPicker picker(std::nullopt, std::nullopt, [] { return ClaudeModelPicker::Send(); }, [] {});
    shoot(picker, "command-model-no-current");
    EXPECT_FALSE(picker.applyButton()->isEnabled());
    EXPECT_EQ(picker.applyButton()->height(), 30);
    EXPECT_EQ(picker.effortChips().first()->height(), 26);
}

TEST(Gallery, CommandModelPickerOpusOneMillionHigh)
{
    ClaudeModelPicker picker(QStringLiteral("claude-opus-4-7[1m]"), QStringLiteral("high"),
                             [] { return ClaudeModelPicker::Send(); }, [] {});
    const QImage image = shoot(picker, "command-model-opus-1m-high");
    // The High chip lies on the accent colour; its neighbours do not.
    const auto chipColour = [&](int index) {
        QAbstractButton* chip = picker.effortChips()[index];
        // Samples 4 pixels in from the chip's left edge at half its height, to read the background
        // and not the label. mapTo() turns the chip's own point into one of the rendered picker.
        return Gallery::at(image, chip->mapTo(&picker, QPoint(4, chip->height() / 2)));
    };
    // Chip 2 is "high" and chip 1 "medium". An accent background has far more blue than red, a
    // neutral one about as much of each, so comparing channels works without naming an exact
    // colour.
    EXPECT_GT(chipColour(2).blue(), chipColour(2).red() + 100);
    EXPECT_LT(chipColour(1).blue(), chipColour(1).red() + 40);
}

TEST(Gallery, CommandModelPickerChangedPick)
{
    ClaudeModelPicker picker(QStringLiteral("claude-opus-4-7[1m]"), QStringLiteral("high"),
                             [] { return ClaudeModelPicker::Send(); }, [] {});
    // Row 4 is "sonnet" and chip 3 "xhigh", both different from the reported state, so Apply
    // becomes available.
    picker.modelRows()[4]->click();
    picker.effortChips()[3]->click();
    shoot(picker, "command-model-changed");
    EXPECT_TRUE(picker.applyButton()->isEnabled());
}

namespace {

std::unique_ptr<ContextSummary> readContext(std::optional<ContextUsage::Link> link, std::optional<QString> model)
{
    auto card = std::make_unique<ContextSummary>(std::make_unique<CardReading>(), std::move(link), std::move(model), [] {}, [] {});
    QSignalSpy loaded(card.get(), &ContextSummary::loaded);
    // The read may have ended before the spy was attached, and waiting for a signal already sent
    // would time out. So isLoaded() is asked first.
    EXPECT_TRUE(card->isLoaded() || loaded.wait());
    return card;
}

ContextUsage::Link contextFile(qint64 input)
{
    // The whole count goes into the first of the three input figures; the other two are zero, so
    // the total equals `input`. The path is the same on each call.
    return ConversationFiles::linkTo(ConversationFiles::write(ConversationFiles::projectFolder("-work-context") + "/context.jsonl",
                                                              ConversationFiles::reply(input, 0, 0), QDateTime::currentDateTimeUtc()));
}

} // namespace

TEST(Gallery, CommandContextReading)
{
    // Held until the card waits for its read; the count then arrives only through the event loop.
    const auto host = shownHost();
    auto gate = std::make_unique<PoolGate>();
    ContextSummary card(std::make_unique<CardReading>(), contextFile(1), QStringLiteral("claude-sonnet-4-6"), [] {}, [] {});
    card.setParent(host.get());
    gate.reset();  // rendering uses the pool too
    shoot(card, "command-context-reading");
    // Still the reading text although the gate is open: shoot() has not let the read's answer
    // through.
    EXPECT_EQ(card.shownTexts(), QStringList{"Reading…"});
    // Lets the released read finish while the card and its host still exist.
    settleReads();
}

TEST(Gallery, CommandContextEightyPercent)
{
    const auto card = readContext(contextFile(160'000), QStringLiteral("claude-sonnet-4-6"));
    const QImage image = shoot(*card, "command-context-80");
    // 160,000 of 200,000 tokens is exactly 80%, which does not yet count as getting full, so no
    // orange is drawn.
    EXPECT_FALSE(hasColour(image, orange));
}

TEST(Gallery, CommandContextFull)
{
    // More tokens than the one million window holds: the share stops at 100% and the card takes
    // its warning colour.
    const auto card = readContext(contextFile(1'500'000), QStringLiteral("claude-opus-4-7[1m]"));
    const QImage image = shoot(*card, "command-context-100");
    EXPECT_TRUE(hasColour(image, orange));
}

TEST(Gallery, CommandContextNoFile)
{
    const auto card = readContext(std::nullopt, std::nullopt);
    const QImage image = shoot(*card, "command-context-no-file");
    const QStringList texts = WidgetText::shown(*card);
    EXPECT_FALSE(texts.isEmpty());
    EXPECT_GT(Gallery::brightPixels(image, image.rect()), 0) << texts.join(" | ").toStdString();
}

namespace {

QList<ProviderUsage> usageRows(const QDateTime& now, int claudeSession)
{
    // Times are offsets from the `now` passed in, so with a manual clock the remaining times stay
    // the same on each run. Only the Claude session figure varies: 72 leaves the card without
    // orange, 8 brings it in.
    return {{"claude", "Claude", QStringLiteral("Max 5x"),
             {{"Session", claudeSession, now.addSecs(125 * 60), 300}, {"Weekly", 64, now.addSecs(3000 * 60), 10080}},
             std::nullopt},
            {"codex", "Codex", QStringLiteral("Plus"), {{"Weekly", 88, now.addSecs(4 * 86400), 10080}}, std::nullopt},
            {"gemini", "Gemini", std::nullopt, {}, std::nullopt}};
}

} // namespace

TEST(Gallery, CommandUsageTwoProviders)
{
    ManualClock clock;
    UsageCard card(usageRows(clock.now(), 72), [] {});
    const QImage image = shoot(card, "command-usage-two-providers");
    EXPECT_FALSE(hasColour(image, orange));
    // Two windows for Claude and one for Codex make three lines; Gemini reports no windows and
    // adds none.
    EXPECT_EQ(card.lines().size(), 3);
}

TEST(Gallery, CommandUsageLowWindow)
{
    ManualClock clock;
    UsageCard card(usageRows(clock.now(), 8), [] {});
    const QImage image = shoot(card, "command-usage-low");
    EXPECT_TRUE(hasColour(image, orange));
}

TEST(Gallery, CommandUsageEmpty)
{
    UsageCard card({}, [] {});
    shoot(card, "command-usage-empty");
    EXPECT_EQ(card.emptyText(), "No usage reported yet.");
}

namespace {

void resumeFiles()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Ages in seconds, from five minutes to forty days, so that the list has to show minutes,
    // hours and days. Each is subtracted from `now` to date the file.
    const std::pair<const char*, qint64> conversations[] = {
        {"Fix login flow", 5 * 60}, {"Prefix cache for the build", 3 * 3600}, {"Write the release notes", 86400 + 60},
        {"Tidy the settings page", 9 * 86400}, {"Migrate the database", 40 * 86400}};
    int i = 0;
    for (const auto& [title, ago] : conversations) {
        const QString id = QStringLiteral("conversation-%1").arg(i++);
        ConversationFiles::write(ConversationFiles::projectFolder("-work-skelbrune") + '/' + id + ".jsonl",
                                 ConversationFiles::prompt(id, title), now.addSecs(-ago));
    }
}

std::unique_ptr<ResumePicker> loadedPicker(const QString& project)
{
    auto picker = std::make_unique<ResumePicker>(std::make_unique<CardReading>(), project, std::nullopt, [](const QString&) {}, [] {});
    QSignalSpy loaded(picker.get(), &ResumePicker::loaded);
    // conversations() is empty as an optional until the read ends. A project without conversations
    // yields a present but empty list, so it counts as loaded too.
    EXPECT_TRUE(picker->conversations() || loaded.wait());
    return picker;
}

} // namespace

TEST(Gallery, CommandResumeLoading)
{
    const auto host = shownHost();
    auto gate = std::make_unique<PoolGate>();
    ResumePicker picker(std::make_unique<CardReading>(), QStringLiteral("/work/skelbrune"), std::nullopt,
                        [](const QString&) {}, [] {});
    picker.setParent(host.get());
    gate.reset();
    shoot(picker, "command-resume-loading");
    // Not yet read, which differs from a list that was read and found empty.
    EXPECT_EQ(picker.conversations(), std::nullopt);
    settleReads();
}

TEST(Gallery, CommandResumeEmpty)
{
    const auto picker = loadedPicker(QStringLiteral("/work/empty"));
    shoot(*picker, "command-resume-empty");
    EXPECT_TRUE(picker->rows().isEmpty());
}

TEST(Gallery, CommandResumeHighlightedList)
{
    resumeFiles();
    CardHarness window;
    const auto picker = loadedPicker(QStringLiteral("/work/skelbrune"));
    window.hold(picker.get());
    window.press(Qt::Key_Down);
    shoot(*picker, "command-resume-list");
    EXPECT_EQ(picker->rows().size(), 5);
    EXPECT_EQ(picker->highlighted(), 1);
    // Takes the picker out of the window again, so that the unique_ptr is its only owner when both
    // go out of scope.
    picker->setParent(nullptr);
}

TEST(Gallery, CommandResumeFiltered)
{
    resumeFiles();
    const auto picker = loadedPicker(QStringLiteral("/work/skelbrune"));
    picker->searchField()->setText(QStringLiteral("fix"));
    shoot(*picker, "command-resume-filtered");
    // The search ignores case and matches inside words: "fix" finds "Fix login flow" and also
    // "Prefix cache for the build".
    EXPECT_EQ(picker->rows().size(), 2);
}
