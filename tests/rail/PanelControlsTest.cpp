/*
 * Drives panel widgets and their helpers with made-up agents, usage rows and input events, then
 * checks text, geometry, colours, accessible names and animation values. Cases that depend on time
 * create a ManualClock before the widget and advance it by hand, so fades, rolls, ages and springs
 * are read at exact moments without waiting. State usually goes in through a setter or a mouse
 * event and is read back through an accessor; where no single value tells enough, the widget is
 * drawn into an image and its pixels are compared. A few cases change state shared by the whole
 * process, and the default locale and the frame ticker's window system are put back before the
 * next case can see them.
 */
#include "hub/ProviderUsageSources.h"
#include "platform/OutsideText.h"
#include "rail/AgentRowButtonStyle.h"
#include "rail/AgentSectionHeader.h"
#include "rail/AgentSelectorPanel.h"
#include "rail/HerdrAgentRow.h"
#include "rail/UsagePage.h"
#include "rail/UsageRing.h"
#include "rail/UsageRingsSummary.h"
#include "support/AgentRows.h"
#include "support/FakeWindowSystem.h"
#include "support/HoverEvents.h"
#include "support/HubSources.h"
#include "support/ManualClock.h"
#include "support/PanelWorld.h"
#include "support/ScopedEnvironment.h"
#include "support/TestEnvironment.h"
#include "ui/AgentOverlaySurface.h"
#include "ui/AgentStatusLine.h"
#include "ui/CircleIconButton.h"
#include "ui/FrameTicker.h"
#include "ui/OverlayStyle.h"
#include "ui/PanelBloom.h"
#include "ui/PanelTextButton.h"
#include "ui/PanelTheme.h"
#include "ui/PanelTitle.h"
#include "ui/TabularDigits.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QTest>
#include <QTextDocument>

#include <QAccessible>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace HoverEvents;

namespace {

// Fills in only the parts these cases vary. The third and fifth fields stay empty, and an empty
// window list stands for a provider that reports nothing.
ProviderUsage usage(const QString& id, const QString& name, QList<UsageWindow> windows)
{
    return ProviderUsage{id, name, std::nullopt, std::move(windows), std::nullopt};
}

} // namespace

TEST(CircleIconButton, HoverBrightensTheCircleAndTheLabelNamesIt)
{
    int clicks = 0;
    CircleIconButton button(QStringLiteral("xmark"), QStringLiteral("Hide <b>agents</b>"), [&] { ++clicks; });
    EXPECT_EQ(button.size(), QSize(28, 28));
    EXPECT_EQ(button.accessibleName(), QStringLiteral("Hide <b>agents</b>"));
    // Qt tool tips render text that looks like markup, so the label has to be converted to show
    // its "<b>" literally. The accessible name above is plain text already and keeps the raw
    // label.
    EXPECT_EQ(button.toolTip(), Qt::convertFromPlainText("Hide <b>agents</b>", Qt::WhiteSpaceNoWrap));
    EXPECT_NEAR(button.fill().alphaF(), 0.08, 0.005);
    send(&button, QEvent::Enter);
    EXPECT_NEAR(button.fill().alphaF(), 0.14, 0.005);
    send(&button, QEvent::Leave);
    EXPECT_NEAR(button.fill().alphaF(), 0.08, 0.005);
    // The centre of a 28 by 28 button is (14, 14) and its circle has a radius of 14. The point (1,
    // 1) lies about 18 away from the centre, inside the widget's square but outside the circle, so
    // only the first click counts.
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(14, 14));
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(1, 1));  // outside the circle
    EXPECT_EQ(clicks, 1);
}

TEST(AgentRowButtonStyle, FillSheenAndScale)
{
    // The rows fix the precedence: selected beats pressed, and pressed beats hovered. The sheen
    // follows selected or hovered alone, so a press without hover has none while a press with
    // hover keeps 0.08.
    const struct {
        bool selected, hovered, pressed;
        Theme::Rgba fill;
        double sheen;
    } cases[] = {
        {true, false, false, Theme::rowStyle.selected, 0.08},
        {true, true, true, Theme::rowStyle.selected, 0.08},
        {false, false, true, Theme::rowStyle.pressed, 0},
        {false, true, true, Theme::rowStyle.pressed, 0.08},
        {false, true, false, Theme::rowStyle.hovered, 0.08},
        {false, false, false, Theme::palette.primary.opacity(0), 0},
    };
    for (const auto& sample : cases) {
        const AgentRowButtonStyle style{sample.selected, sample.hovered};
        // The three flags are streamed so that a failure names the row of the table it came from.
        EXPECT_EQ(style.fill(sample.pressed), sample.fill) << sample.selected << sample.hovered << sample.pressed;
        EXPECT_DOUBLE_EQ(style.highlight(), sample.sheen);
    }
    EXPECT_DOUBLE_EQ(AgentRowButtonStyle::scale(true), 0.985);
    EXPECT_DOUBLE_EQ(AgentRowButtonStyle::scale(false), 1);
}

TEST(AgentSectionHeader, AtLeastThirtyTallWithItsTextAtTheBottom)
{
    // Without a title the header still keeps its minimum height.
    AgentSectionHeader empty(QString{});
    EXPECT_GE(empty.height(), 30);
    // U+202E would reverse the direction of the text after it, and the line break would split the
    // title. Both must be dealt with before the title is drawn.
    AgentSectionHeader header(QStringLiteral("api\u202E\n"));
    header.resize(300, header.height());
    EXPECT_EQ(header.title(), OutsideText::line(QStringLiteral("api\u202E\n")));
    EXPECT_NEAR(header.textBox().bottom(), header.height() - 4, 0.01);
    EXPECT_DOUBLE_EQ(header.iconBox().left(), 10);
    // Screen readers jump between sections by their headings.
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&header);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->role(), QAccessible::Heading);
    // The override is dropped and the line break becomes a space, which is not trimmed: "api",
    // U+202E, newline reads as "api ".
    EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("api "));
}

// Assistive tools read (and may copy) the words of outside text: its control characters are gone, and so
// are the isolates that hold the drawn text's direction.
TEST(AccessibleNames, CarryOutsideTextAsPlainWords)
{
    ManualClock clock;
    HerdrAgent agent = AgentRows::remote("m1", "1", "claude");
    // Each kind of control character has its own result: the line break turns into a space, while
    // the direction override and the escape character vanish, which leaves "Fix the parser".
    agent.title = QStringLiteral("Fix\nthe \u202Eparser\x1b");
    // The tab becomes a space and the trailing isolate U+2066 is dropped, giving "Evil Box".
    agent.machine->label = QStringLiteral("Evil\tBox\u2066");
    HerdrAgentRow row(agent, AgentLight::done, false, {});
    AgentStatusLine status;
    status.set(agent, AgentLight::needsYou, QDateTime::currentDateTimeUtc());
    // A hex escape takes in every hex digit that follows it, so the character after \x1b must not
    // be one. Here the slash ends it.
    AgentSectionHeader header(QStringLiteral("work\x1b/\u202Eapi"));
    PanelWorld world(PanelWorld::Options{QStringLiteral("The process\x1b table\ncould not be \u2069read."), std::nullopt});
    AgentSelectorPanel panel(*world.model, [] {}, 400);
    // The panel already exists when discovery starts, so the error has to reach a live panel
    // instead of being read while it is built.
    world.startDiscovery();
    QWidget* discoveryError = nullptr;
    for (QWidget* child : panel.findChildren<QWidget*>()) {
        // Matching only the fixed opening words finds the widget even if the outside text after
        // them is cleaned wrongly. Such a mistake then shows up in the table below as a difference
        // in text. If several widgets matched, the last one would be used.
        if (child->accessibleName().contains(QStringLiteral("Local discovery unavailable"))) {
            discoveryError = child;
        }
    }
    ASSERT_NE(discoveryError, nullptr);

    // Every widget goes through the same exact comparison, so a stray invisible character fails
    // the case even though the two strings would look alike when printed.
    const struct {
        const char* name;
        const QWidget* widget;
        QString expected;
    } cases[] = {
        {"agent row", &row, QStringLiteral("Fix the parser, Done, open conversation")},
        {"status line", &status, QStringLiteral("Needs you · Herdr · Evil Box")},
        {"section header", &header, QStringLiteral("work/api")},
        {"discovery error", discoveryError, QStringLiteral("Local discovery unavailable: The process table could not be read.")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.widget->accessibleName(), c.expected) << c.name;
    }
}

TEST(HerdrAgentRow, ToolTipAccessibilityAndTrailingMark)
{
    ManualClock clock;
    HerdrAgent agent = AgentRows::remote("m1", "1", "claude");
    agent.context = QStringLiteral("/work/api");
    agent.title = QStringLiteral("Fix\nthe parser");
    HerdrAgentRow row(agent, AgentLight::done, false, {});
    row.resize(400, 54);
    EXPECT_EQ(row.height(), 54);
    // The provider's known name stands outside the cleaned part. The machine label and the last
    // part of the context path, "api" from "/work/api", are joined first and then cleaned as one
    // piece.
    EXPECT_EQ(HerdrAgentRow::toolTipText(agent), QStringLiteral("Claude Code \u00B7 ") + OutsideText::line("Mini \u00B7 api"));
    EXPECT_EQ(row.accessibleName(), QStringLiteral("Fix the parser, Done, open conversation"));

    // Done: semibold, and the chevron only under the pointer.
    EXPECT_EQ(row.titleFont().weight(), QFont::DemiBold);
    EXPECT_EQ(row.trailing(), HerdrAgentRow::Trailing::nothing);
    // The pointer stays on the row from here on, so the working state below is checked under hover
    // as well.
    moveOnto(&row);
    EXPECT_EQ(row.trailing(), HerdrAgentRow::Trailing::chevron);

    // Working: the spinner, never the chevron, and a regular title.
    row.set(agent, AgentLight::working, false);
    EXPECT_EQ(row.trailing(), HerdrAgentRow::Trailing::spinner);
    EXPECT_EQ(row.titleFont().weight(), QFont::Normal);
    EXPECT_EQ(row.accessibleName(), QStringLiteral("Fix the parser, Working, open conversation"));

    // A provider no one knows is named by its raw text.
    HerdrAgent unknown = AgentRows::pane("main", "2", "zed-agent");
    unknown.context = QStringLiteral("notes");
    // An unknown provider's name is outside text itself, so it is cleaned separately from the
    // context. With no machine in the expected text, only "notes" follows the dot.
    EXPECT_EQ(HerdrAgentRow::toolTipText(unknown), OutsideText::line("zed-agent") + QStringLiteral(" \u00B7 ") + OutsideText::line("notes"));
}

// A changed count rolls into place instead of swapping in one frame, and settles as a fresh title shows it.
TEST(PanelTitle, ANewSubtitleRollsIn)
{
    ManualClock clock;
    // Only the subtitle's box is compared, rounded outwards to whole pixels, so the rest of the
    // title cannot affect the result.
    const auto subtitleImage = [](PanelTitle& title) {
        return title.grab().toImage().copy(title.subtitleBox().toAlignedRect());
    };
    PanelTitle title(QStringLiteral("Agents"), QStringLiteral("2 working"));
    title.resize(300, title.sizeHint().height());
    // This title is built with the final text and never changes, so it shows what the roll has to
    // end on.
    PanelTitle settled(QStringLiteral("Agents"), QStringLiteral("3 working"));
    // Both titles need the same size. Images of different sizes are never equal, and the mid-roll
    // check would then pass without any roll.
    settled.resize(title.size());
    title.setSubtitle(QStringLiteral("3 working"));
    clock.advance(100ms);
    EXPECT_NE(subtitleImage(title), subtitleImage(settled)) << "mid-roll";
    // With the first 100 ms this makes 500 ms since the change, by which time the roll must have
    // ended.
    clock.advance(400ms);
    EXPECT_EQ(subtitleImage(title), subtitleImage(settled));
    EXPECT_EQ(title.accessibleDescription(), QStringLiteral("3 working"));
}

// A press shrinks the row as one piece: the status line moves in with the mark and the title.
TEST(HerdrAgentRow, ThePressScaleTakesTheStatusLineAlong)
{
    ManualClock clock;
    HerdrAgent agent = AgentRows::remote("m1", "1", "claude");
    agent.title = QStringLiteral("Fix the parser");
    HerdrAgentRow row(agent, AgentLight::done, false, {});
    row.resize(400, 54);
    const QWidget* status = row.findChild<AgentStatusLine*>();
    ASSERT_NE(status, nullptr);
    // The leftmost column of the line's bright ink (the pressed fill underneath is faint).
    const auto leftInk = [&] {
        const QImage image = row.grab().toImage();
        // The geometry is relative to the line's parent, so it fits the grabbed image only while
        // the row is that parent. Clipping to the image keeps every pixel read within bounds.
        const QRect box = status->geometry() & image.rect();
        for (int x = box.left(); x <= box.right(); ++x) {
            for (int y = box.top(); y <= box.bottom(); ++y) {
                const QColor c = image.pixelColor(x, y);
                if (c.alpha() > 150 && std::max({c.red(), c.green(), c.blue()}) > 120) {
                    return x;
                }
            }
        }
        // No bright pixel was found. The assertion on the resting value rules this out before the
        // press, and afterwards -1 would fail the comparison too.
        return -1;
    };
    const int resting = leftInk();
    ASSERT_GE(resting, 0);
    // The press lands in the middle of the 400 by 54 row. A shrink towards the middle moves ink on
    // the left side to the right, which is the direction checked below.
    QTest::mousePress(&row, Qt::LeftButton, {}, QPoint(200, 27));
    clock.advance(500ms);
    EXPECT_GT(leftInk(), resting) << "the status line stayed where it was";
    QTest::mouseRelease(&row, Qt::LeftButton, {}, QPoint(200, 27));
}

TEST(HerdrAgentRow, ANewLightFadesInOverAFifthOfASecond)
{
    ManualClock clock;
    const HerdrAgent agent = AgentRows::pane("main", "1");
    HerdrAgentRow row(agent, AgentLight::working, false, {});
    // The first light is shown in full at once; only a later change fades.
    EXPECT_DOUBLE_EQ(row.lightFade(), 1);
    row.set(agent, AgentLight::done, false);
    // The new light starts from nothing in the same call, before any time has passed.
    EXPECT_DOUBLE_EQ(row.lightFade(), 0);
    clock.advance(100ms);
    EXPECT_GT(row.lightFade(), 0.5) << "ease-out: more than half way at half time";
    EXPECT_LT(row.lightFade(), 1);
    clock.advance(100ms);
    EXPECT_DOUBLE_EQ(row.lightFade(), 1);
    // The light is the same as before and only the selection differs, so the fade must stay at 1
    // instead of starting over.
    row.set(agent, AgentLight::done, true);
    EXPECT_DOUBLE_EQ(row.lightFade(), 1) << "a selection change is not a light change";
}

// An outside agent stopped in its terminal says "Suspended" on its row, to a screen reader too, and its light
// rests: its conversation written a moment before the stop makes it no working agent.
TEST(HerdrAgentRow, ASuspendedAgentSaysSo)
{
    ManualClock clock;
    HerdrClient hub;
    const QString path = TestEnvironment::writeFile(TestEnvironment::path("c.jsonl"), "{}\n");
    QFile file(path);
    // Qt can set a file's time only while the file is open.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // The age is measured against the manual clock, so the real time at which the file was written
    // would not do. Two seconds before the clock's now counts as recent.
    ASSERT_TRUE(file.setFileTime(clock.now().addSecs(-2), QFileDevice::FileModificationTime));
    HerdrAgent agent = AgentRows::outside(42, "claude", path);
    agent.state = "suspended";
    HubSources::setExternalAgents(hub, {agent});
    // This is the premise of the case. If the conversation did not count as active, an idle light
    // would say nothing about the suspended state.
    ASSERT_TRUE(hub.conversationRecentlyActive(agent));
    const AgentLight light = hub.light(agent);
    EXPECT_EQ(light, AgentLight::idle);
    HerdrAgentRow row(agent, light, false, {});
    // The label comes from the agent's state, not from the light, which is merely idle here.
    EXPECT_EQ(row.statusLine().shown().label, "Suspended");
    EXPECT_EQ(HerdrAgentRow::accessibleText(agent, light), agent.displayTitle() + ", Suspended, open conversation");
}

TEST(HerdrAgentRow, TheAgeMovesOnEveryThirtySeconds)
{
    ManualClock clock;
    HerdrAgent agent = AgentRows::pane("main", "1");
    // At 50 seconds the age still reads "now". The 30 seconds added below make 80, which reads
    // "1m".
    agent.since = clock.now().addSecs(-50);
    HerdrAgentRow row(agent, AgentLight::idle, false, {});
    row.resize(400, 54);
    row.show();
    EXPECT_TRUE(row.statusLine().shown().details.contains(QStringLiteral("now")));
    clock.advance(30s);
    EXPECT_TRUE(row.statusLine().shown().details.contains(QStringLiteral("1m")));
    // A longer age gets a wider box, with the row's room to spare: it is never cut to "…".
    const int before = row.statusLine().width();
    // 80 seconds and 14 minutes make 15 minutes 20 seconds, shown as "15m": one digit more than
    // before, so the box has to grow.
    clock.advance(14min);
    EXPECT_TRUE(row.statusLine().shown().details.contains(QStringLiteral("15m")));
    EXPECT_GT(row.statusLine().width(), before);
    EXPECT_GE(row.statusLine().width(), row.statusLine().sizeHint().width());
}

TEST(UsageRings, PlaceholdersColoursAndAccessibility)
{
    EXPECT_EQ(UsageRingsSummary::placeholder({}), QStringLiteral("Checking usage\u2026"));
    const QList<ProviderUsage> silent{usage("claude", "Claude Code", {}), usage("codex", "Codex", {})};
    EXPECT_TRUE(UsageRingsSummary::groups(silent).isEmpty());
    // No rows at all reads as still checking. Rows without any windows are an answer already, so
    // the text changes although there is no ring to draw in either case.
    EXPECT_EQ(UsageRingsSummary::placeholder(silent), QStringLiteral("Usage not reported"));

    const QColor tint = UsageRingsSummary::tint("claude");
    // The warning colour includes its limit: 10 percent left is orange, 11 keeps the provider's
    // tint.
    EXPECT_EQ(UsageRing::arcColor(10, tint), Theme::palette.systemOrange.color());
    EXPECT_EQ(UsageRing::arcColor(11, tint), tint);
    EXPECT_EQ(UsageRingsSummary::tint("gemini"), Theme::palette.secondary.color());
    EXPECT_DOUBLE_EQ(UsageRing::arcLength(0), 0);
    // The arc is a fraction of the full circle and is capped, so 140 percent draws a closed ring,
    // not 1.4 turns.
    EXPECT_DOUBLE_EQ(UsageRing::arcLength(140), 1);

    // Window lengths are in minutes: 300 is five hours and 10080 is seven days. The provider in
    // the middle has no windows and must drop out without disturbing the order of the other two.
    const QList<ProviderUsage> rows{
        usage("codex", "Codex", {UsageWindow{"5h", 80, std::nullopt, 300}, UsageWindow{"Weekly", 42, std::nullopt, 10080}}),
        usage("gemini", "Gemini", {}),
        usage("claude", "Claude Code", {UsageWindow{"Session", 10, std::nullopt, 300}}),
    };
    const QList<UsageRingsSummary::Group> groups = UsageRingsSummary::groups(rows);
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].remaining, 42) << "the weekly window is the headline";
    EXPECT_EQ(groups[0].accessibleText, QStringLiteral("Codex, 42 percent left this week"));
    // The spoken text takes the window from its length, 300 minutes, and not from its label
    // "Session".
    EXPECT_EQ(groups[1].accessibleText, QStringLiteral("Claude Code, 10 percent left 5h window"));
}

// The percentage beside a ring keeps its width as it changes: "11%" and "88%" take the same room and
// end at the same place.
TEST(UsageRings, PercentagesUseDigitsOfEqualWidth)
{
    const auto drawn = [](int remaining) {
        UsageRingsSummary summary;
        summary.setRows({usage("codex", "Codex", {UsageWindow{"Weekly", remaining, std::nullopt, 10080}})});
        summary.resize(summary.sizeHint());
        QImage image(summary.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // Empty render flags leave out the window background, so the image stays transparent
        // wherever the summary itself paints nothing, and alpha alone tells ink from background.
        summary.render(&image, {}, {}, QWidget::RenderFlags());
        const QRect box = summary.percentBoxes().first().toAlignedRect().intersected(image.rect());
        // Columns are scanned from left to right and each hit overwrites the last, so the value
        // ends as the rightmost inked column, or -1 if there is none.
        int lastInk = -1;
        for (int x = box.left(); x <= box.right(); ++x) {
            for (int y = box.top(); y <= box.bottom(); ++y) {
                // Faint edge pixels from antialiasing are skipped, as they could move the measured
                // end by a column.
                if (qAlpha(image.pixel(x, y)) > 128) {
                    lastInk = x;
                }
            }
        }
        return std::pair{summary.percentBoxes().first().width(), lastInk};
    };
    const auto [narrowWidth, narrowEnd] = drawn(11);
    const auto [wideWidth, wideEnd] = drawn(88);
    EXPECT_DOUBLE_EQ(narrowWidth, wideWidth);
    // Without this check two empty drawings would both give -1 and count as equal.
    EXPECT_GT(narrowEnd, 0);
    EXPECT_EQ(narrowEnd, wideEnd) << "the % sign ends in the same column";
}

TEST(UsagePage, TheCopiedSettingWritesWhereTheHubReads)
{
    const QString setting = UsagePage::statusLineSetting();
    const QString path = QStringLiteral("${XDG_DATA_HOME:-$HOME/.local/share}/Skelbrune/usage/claude.json");
    // The setting is JSON that holds a shell command, so the shell's quotes appear escaped in it.
    // The folder is made before the redirect because a redirect does not create missing folders.
    // The path occurs twice and must be the same in both places.
    EXPECT_EQ(setting, QStringLiteral(R"("statusLine": { "type": "command", "command": "mkdir -p \"$(dirname \")") + path +
                           QStringLiteral(R"(\")\" && cat > \")") + path + QStringLiteral(R"(\"" })"));
    EXPECT_FALSE(setting.contains('\n'));

    // The shell's expansion of the path, with and without XDG_DATA_HOME, is the hub's usage file.
    const auto expand = [&path] {
        const QString data = qEnvironmentVariable("XDG_DATA_HOME");
        return QString(path).replace(QStringLiteral("${XDG_DATA_HOME:-$HOME/.local/share}"),
                                     data.isEmpty() ? qEnvironmentVariable("HOME") + "/.local/share" : data);
    };
    EXPECT_EQ(expand(), ProviderUsageSources::usageFilePath());
    ScopedEnvironment environment;
    environment.set("XDG_DATA_HOME", std::nullopt);
    EXPECT_EQ(expand(), ProviderUsageSources::usageFilePath());
}

TEST(UsagePage, CopyButtonOnlyForClaudeAndEscapeGoesBack)
{
    ManualClock clock;
    int backs = 0;
    // Neither provider has windows, so there are no cards and both names go into the unreported
    // list, in row order.
    UsagePage others({usage("codex", "Codex", {}), usage("gemini", "Gemini", {})}, [&] { ++backs; }, {});
    EXPECT_EQ(others.copyButton(), nullptr);
    EXPECT_EQ(others.unreportedNames(), QStringLiteral("Codex \u00B7 Gemini"));
    EXPECT_TRUE(others.cardIDs().isEmpty());
    QTest::keyClick(&others, Qt::Key_Escape);
    EXPECT_EQ(backs, 1);

    UsagePage page({usage("codex", "Codex", {UsageWindow{"Weekly", 42, kNow.addSecs(3600), 10080}}),
                    usage("claude", "Claude Code", {})},
                   [] {}, {});
    // Only a provider with windows gets a card. Claude has none here, yet its presence alone
    // brings the copy button.
    EXPECT_EQ(page.cardIDs(), QStringList({"codex"}));
    ASSERT_NE(page.copyButton(), nullptr);
    EXPECT_EQ(page.copyButton()->text(), QStringLiteral("Copy Claude status line setting"));
    // A known text goes in first, so finding the setting afterwards proves that the click wrote
    // it.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::mouseClick(page.copyButton(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), UsagePage::statusLineSetting());
    EXPECT_TRUE(page.copied());
    EXPECT_EQ(page.copyButton()->text(), QStringLiteral("Copied"));
    // A newer report keeps "Copied" until the page is built again.
    page.setRows({usage("claude", "Claude Code", {}), usage("gemini", "Gemini", {})});
    // The button is asked for again after the new rows instead of using a pointer taken before
    // them.
    ASSERT_NE(page.copyButton(), nullptr);
    EXPECT_EQ(page.copyButton()->text(), QStringLiteral("Copied"));
}

// The reset date reads as the user's locale writes a short date, not always in the US order.
TEST(UsagePage, TheResetDateFollowsTheLocale)
{
    const struct {
        const char* locale;
        const char* format;
    } cases[] = {
        {"en_US", "MMM d, yyyy"},
        {"de_DE", "d. MMM yyyy"},
        {"fr_FR", "d MMM yyyy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(UsagePage::abbreviatedDateFormat(QLocale(QString::fromLatin1(c.locale))), QLatin1String(c.format));
    }
    // A default-constructed QLocale is the current default, kept here to be restored. The checks
    // in between are EXPECTs, which carry on after a failure; an ASSERT would return early and
    // leave German set for later cases.
    const QLocale before;
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    const QDateTime reset(QDate(2025, 3, 7), QTime(14, 5));
    // The month name comes from the same locale data instead of being spelled out here, so the
    // case tests the format and the choice of locale. Only the start is compared, since the time
    // follows the comma.
    EXPECT_TRUE(UsagePage::resetToolTip(reset).startsWith(
        "Resets " + QLocale(QStringLiteral("de_DE")).toString(reset.date(), QStringLiteral("d. MMM yyyy")) + ", "));
    QLocale::setDefault(before);
}

// A percentage or countdown that changes must not shift what stands beside it.
TEST(TabularDigits, EveryDigitTakesTheSameRoom)
{
    const QFont font = OverlayStyle::system(15, QFont::DemiBold);
    EXPECT_NE(QFontMetricsF(font).horizontalAdvance(QStringLiteral("11%")),
              QFontMetricsF(font).horizontalAdvance(QStringLiteral("88%")))
        << "the font's own digits are proportional; without this the case shows nothing";
    EXPECT_DOUBLE_EQ(TabularDigits::width(font, QStringLiteral("11%")), TabularDigits::width(font, QStringLiteral("88%")));
    // The two texts differ only in their digits, so equal widths show that digits keep their room
    // inside a longer text with letters too.
    EXPECT_DOUBLE_EQ(TabularDigits::width(font, QStringLiteral("Resets in 1h 10m")),
                     TabularDigits::width(font, QStringLiteral("Resets in 4h 58m")));

}

TEST(UsagePage, ResetToolTipAndTheMinuteTimeline)
{
    ManualClock clock;
    // Without a reset time there is nothing to say, and the tool tip is empty.
    EXPECT_EQ(UsagePage::resetToolTip(std::nullopt), QString());
    EXPECT_TRUE(UsagePage::resetToolTip(kNow).startsWith(QStringLiteral("Resets ")));
    UsagePage page({}, [] {}, {});
    const QDateTime built = page.now();
    clock.advance(59s);
    // The page's time moves in whole minutes counted from when it was built: after 59 seconds it
    // has not moved, and the next second takes it on by 60 at once.
    EXPECT_EQ(page.now(), built);
    clock.advance(1s);
    EXPECT_EQ(page.now(), built.addSecs(60));
}

TEST(AgentOverlaySurface, ThePaneSitsEightInside)
{
    AgentOverlaySurface surface;
    surface.resize(416, 300);
    // The margin of 8 counts on both sides: 416 - 16 = 400 wide and 300 - 16 = 284 high.
    EXPECT_EQ(surface.pane(), QRectF(8, 8, 400, 284));
}

// Gives each bloom case a manual clock, a page and a window system whose reduce-motion setting it
// controls. The ticker is shared by the whole process, so the fake is installed only for the life
// of one case.
class Bloom : public testing::Test {
protected:
    Bloom() { FrameTicker::shared().setWindowSystem(&windows); }
    // A destructor's body runs before the members are destroyed, so the ticker lets go of the fake
    // while it still exists.
    ~Bloom() override { FrameTicker::shared().setWindowSystem(nullptr); }

    ManualClock clock;
    FakeWindowSystem windows;
    QWidget page;
};

TEST_F(Bloom, HiddenIsSmallerAndBlurredAndShowingSpringsBack)
{
    auto* bloom = new PanelBloom(page, false);
    // Built as hidden, the bloom has its hidden values at once, with no animation leading there.
    EXPECT_DOUBLE_EQ(bloom->scale(), 0.94);
    EXPECT_DOUBLE_EQ(bloom->blurRadius(), 4);

    bloom->setShown(true);
    clock.advance(100ms);
    EXPECT_GT(bloom->scale(), 0.94);
    EXPECT_LT(bloom->blurRadius(), 4);
    // The whole duration comes on top of the 100 ms already passed, so the clock is well beyond
    // the end and the values must be exact.
    clock.advance(Theme::bloom.springDuration);
    EXPECT_DOUBLE_EQ(bloom->scale(), 1);
    EXPECT_DOUBLE_EQ(bloom->blurRadius(), 0);

    // Hiding takes the short ease-in.
    bloom->setShown(false);
    clock.advance(Theme::bloom.hide);
    EXPECT_DOUBLE_EQ(bloom->scale(), 0.94);
    EXPECT_DOUBLE_EQ(bloom->blurRadius(), 4);
    EXPECT_LT(Theme::bloom.hide, Theme::bloom.springDuration);
}

TEST_F(Bloom, ReduceMotionNeverScalesOrBlurs)
{
    // Set before the bloom is built, so that even its first hidden state has full size and no
    // blur.
    windows.setReduceMotion(true);
    auto* bloom = new PanelBloom(page, false);
    EXPECT_DOUBLE_EQ(bloom->scale(), 1);
    EXPECT_DOUBLE_EQ(bloom->blurRadius(), 0);
    bloom->setShown(true);
    bloom->setShown(false);
    // The clock is not advanced after the two changes, so any jump to the hidden scale or blur
    // would show here.
    EXPECT_DOUBLE_EQ(bloom->scale(), 1);
    EXPECT_DOUBLE_EQ(bloom->blurRadius(), 0);
}

TEST(PanelBloomSpring, SettlesAtOneAfterASmallOvershoot)
{
    const QEasingCurve spring = PanelBloom::spring();
    EXPECT_DOUBLE_EQ(spring.valueForProgress(0), 0);
    EXPECT_DOUBLE_EQ(spring.valueForProgress(1), 1);
    double peak = 0;
    // Steps of 0.01 are fine enough to catch the overshoot between the two exact ends.
    for (int i = 0; i <= 100; ++i) {
        peak = std::max(peak, spring.valueForProgress(i / 100.0));
    }
    EXPECT_GT(peak, 1.0);
    // The overshoot stays under 2 percent of the way. Over a scale change from 0.94 to 1 that is
    // at most 0.06 * 0.02 = 0.0012 past full size.
    EXPECT_LT(peak, 1.02);
    // Just before the end the curve must already be almost at 1, or the last step would show as a
    // jump.
    EXPECT_NEAR(spring.valueForProgress(0.99), 1, 0.002);
}
