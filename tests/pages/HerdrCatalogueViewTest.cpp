/*
 * Exercises the catalogue of providers and machines: its search, the cards with their integration
 * buttons, the saved-machine states and a link that cannot be opened. CatalogueWorld joins the
 * view to a hub whose Herdr program is a scripted fake, so a test scripts replies, clicks or
 * advances the clock, waits for the hub to settle and reads the card texts. Several checks depend
 * on the order of labels within a card. Further machine cycles come when the manual clock is
 * advanced, and a gate holds the install back while its busy state is checked.
 */
#include "ui/CodexDailyButton.h"
#include "hub/CommandLineTools.h"
#include "hub/HerdrClient.h"
#include "pages/HerdrCatalogueView.h"
#include "platform/OutsideText.h"
#include "platform/UrlOpener.h"
#include "ui/PanelScrollArea.h"

#include "support/CopiedText.h"
#include "support/Gallery.h"
#include "support/HerdrTestKit.h"
#include "support/ManualClock.h"
#include "support/WidgetText.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace HerdrTestKit;
using namespace std::chrono_literals;

namespace {

QJsonObject mainSessionMachine(const QString& id, bool enabled)
{
    return {{"id", id}, {"label", "Box " + id}, {"target", "dev@" + id}, {"session", "main"}, {"enabled", enabled}};
}

// Hidden labels are included, and callers read by position: on a provider card the name is 0, the
// availability 1 and the integration lines start at 3; on a machine card the state is 1.
QStringList labelsOf(const QWidget& card)
{
    QStringList texts;
    for (const QLabel* label : card.findChildren<QLabel*>()) {
        texts.append(label->text());
    }
    return texts;
}

// The catalogue over a hub whose Herdr program is the fake on PATH, beside fake provider programs; time
// stands still until a test moves it.
struct CatalogueWorld {
    CatalogueWorld()
    {
        // Linked under the names the catalogue looks for, so these three can show as "Installed
        // locally" without the real programs. "codex" gets its own fake; the other two share
        // fake-claude.
        for (const char* program : {"claude", "codex", "opencode"}) {
            QFile::link(TestEnvironment::fake(program == QLatin1String("codex") ? "fake-codex" : "fake-claude"),
                        herdr.folder + "/" + program);
        }
    }

    // The members are built in this order and destroyed in reverse: the view is given the hub and
    // its callbacks use closes, opened and browser, so all of these come before it.
    ManualClock clock;
    HerdrOnPath herdr;
    HerdrClient hub;
    int closes = 0;
    QList<QUrl> opened;
    bool browser = true;  // whether a browser takes what the catalogue opens
    HerdrCatalogueView view{hub, [this] { ++closes; }, [this](const QUrl& url) {
                                opened.append(url);
                                return browser;
                            }};
};

} // namespace

TEST(ProviderCatalogue, FrameSearchAndDone)
{
    CatalogueWorld world;
    HerdrCatalogueView& view = world.view;
    EXPECT_EQ(view.paneSize(), QSize(620, 650));
    EXPECT_EQ(view.findChild<QLabel*>()->text(), "Providers and machines");
    EXPECT_EQ(view.doneButton()->text(), "Done");
    EXPECT_EQ(view.searchField()->placeholderText(), "Find a provider");
    EXPECT_EQ(view.shownProviders().size(), HerdrProvider::all().size());
    const struct {
        const char* search;
        QStringList kept;      // exactly these, in table order; empty with `some` false: none
        QStringList among;     // at least these
    } cases[] = {
        {"CLAUDE", {"Claude Code"}, {}},
        {"cLaUdE", {"Claude Code"}, {}},
        {"code", {}, {"Codex", "OpenCode", "Claude Code", "Kimi Code CLI"}},
        {"no such agent", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.search);
        // Key clicks add to what the field holds, so the last case's text has to go first.
        view.searchField()->clear();
        QTest::keyClicks(view.searchField(), c.search);
        const QStringList shown = view.shownProviders();
        // With no among list the match is exact, so an empty kept list asserts that nothing is
        // shown.
        if (c.among.isEmpty()) {
            EXPECT_EQ(shown, c.kept);
        }
        for (const QString& name : c.among) {
            EXPECT_TRUE(shown.contains(name)) << name.toStdString();
        }
        // The other direction: "code" may show more providers than those listed, but each must
        // contain the search text.
        for (const QString& name : shown) {
            EXPECT_TRUE(name.contains(c.search, Qt::CaseInsensitive)) << name.toStdString();
        }
    }
    // Only spaces is a search too.
    view.searchField()->setText(" ");
    // A trimmed search would be empty and filter nothing out. Taken as it is, the space drops
    // "Codex" and keeps "Claude Code", which has one.
    EXPECT_FALSE(view.shownProviders().contains("Codex"));
    EXPECT_TRUE(view.shownProviders().contains("Claude Code"));

    view.doneButton()->click();
    EXPECT_EQ(world.closes, 1);
}

TEST(ProviderCatalogue, ProviderCardsShowAvailabilityAndIntegration)
{
    CatalogueWorld world;
    HerdrCatalogueView& view = world.view;
    HerdrClient& hub = world.hub;
    const HerdrOnPath& herdr = world.herdr;
    // Two of the cases need programs that cannot be found; an installed copy on this computer
    // would change their availability text.
    ASSERT_FALSE(CommandLineTools::find("copilot")) << "this machine has copilot installed";
    ASSERT_FALSE(CommandLineTools::find("amp")) << "this machine has amp installed";
    const QString hold = gate("install");
    herdr.fake.setScenario(
        {{"integration install codex", held(textReply("ok\n"), hold)},
                            {"integration status", textReply("claude: current (1)\ncodex: current (2)\nopencode: not installed\n")}});
    // Set by hand, so no status command has run yet; the count of two at the end relies on that.
    hub.integrationSetup()->setIntegrations({{"claude", "current (1)"}, {"codex", "outdated (1)"}});
    const struct {
        const char* id;
        QStringList lines;     // the card's texts after the name and availability
        const char* availability;
        const char* button;    // empty: none
        bool enabled;
    } cases[] = {
        {"claude", {"Integration: " + OutsideText::line("current (1)")}, "Installed locally", "", false},
        {"codex", {"Integration: " + OutsideText::line("outdated (1)")}, "Installed locally", "Set up", true},
        {"opencode", {"Integration: Not checked"}, "Installed locally", "Check", true},
        {"copilot", {"Integration: Not checked"}, "Not found locally", "Check", false},
        {"amp", {"No separate integration required for terminal controls."}, "Not found locally", "", false},
        {"command", {"Uses the agent’s own Herdr reporting."}, "Self-reporting", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        QWidget* card = view.providerCard(c.id);
        ASSERT_NE(card, nullptr);
        const QStringList texts = labelsOf(*card);
        ASSERT_GE(texts.size(), 3);
        EXPECT_EQ(texts.at(1), c.availability);
        // Index 2 is passed over. mid(3) takes everything after it, so an extra line on the card
        // fails the check as well.
        EXPECT_EQ(texts.mid(3), c.lines);
        // A hidden button counts as none, so a card may keep its button and only hide it.
        auto* button = card->findChild<CodexDailyButton*>();
        const bool shown = button && !button->isHidden();
        EXPECT_EQ(shown, !QString(c.button).isEmpty());
        if (shown) {
            EXPECT_EQ(button->text(), c.button);
            EXPECT_EQ(button->isEnabled(), c.enabled);
        }
    }

    // "Set up" installs that one integration; while it runs every button waits.
    view.providerCard("codex")->findChild<CodexDailyButton*>()->click();
    // The gate keeps the install running, so the hub is still busy while the buttons are checked.
    ASSERT_TRUE(hub.integrationBusy());
    for (const char* id : {"codex", "opencode"}) {
        EXPECT_FALSE(view.providerCard(id)->findChild<CodexDailyButton*>()->isEnabled()) << id;
    }
    release(hold);
    ASSERT_TRUE(waitUntil([&] { return !hub.integrationBusy(); }));
    EXPECT_EQ(herdr.callsOf({"integration", "install", "codex"}), 1);
    EXPECT_TRUE(view.providerCard("codex")->findChild<CodexDailyButton*>()->isHidden());
    // Installing codex was followed by a fresh status read, which also filled in opencode: from
    // "Not checked" to "not installed", and its button from "Check" to "Set up".
    EXPECT_EQ(labelsOf(*view.providerCard("opencode")).mid(3),
              QStringList{"Integration: " + OutsideText::line("not installed")});
    EXPECT_EQ(view.providerCard("opencode")->findChild<CodexDailyButton*>()->text(), "Set up");

    // "Check" reads the status again.
    hub.integrationSetup()->setIntegrations({});
    view.providerCard("opencode")->findChild<CodexDailyButton*>()->click();
    ASSERT_TRUE(waitUntil([&] { return !hub.integrationBusy(); }));
    // One read after the install and one for this click.
    EXPECT_EQ(herdr.callsOf({"integration", "status"}), 2);
}

// Every machine state, over the two pictures of the gallery.
TEST(Gallery, CatalogueMachineStatesFullAndFiltered)
{
    CatalogueWorld world;
    HerdrCatalogueView& view = world.view;
    HerdrClient& hub = world.hub;
    const HerdrOnPath& herdr = world.herdr;
    ManualClock& clock = world.clock;
    const auto render = [&view](const char* name) {
        view.show();
        QCoreApplication::processEvents();  // the layout requests of cards added since the last pass
        (void)Gallery::renderBoth(view, QString::fromLatin1(name));
    };
    // One listing for each cycle. The first has all four machines enabled, which lets m1 collect
    // its connection error; the second disables m1; the third fails.
    herdr.fake.setScenario({
        {"machine list --json",
         sequence({QJsonObject{{"stdout", QJsonArray{mainSessionMachine("m1", true), mainSessionMachine("m2", true), mainSessionMachine("m3", true),
                                                     mainSessionMachine("m4", true)}}},
                   QJsonObject{{"stdout", QJsonArray{mainSessionMachine("m1", false), mainSessionMachine("m2", true), mainSessionMachine("m3", true),
                                                     mainSessionMachine("m4", true)}}},
                   QJsonObject{{"error", "Herdr could not read its machines."}}})},
        {"--machine m1 agent list", QJsonObject{{"error", "ssh: connect to host m1: Connection refused"}}},
        {"--machine m2 agent list", QJsonObject{{"error", "Permission denied (publickey)."}}},
        {"--machine m3 agent list", reply({{"agents", QJsonArray{}}})},
        {"--machine m4 agent list", reply(agentList({"r1"}))},
    });
    hub.integrationSetup()->setIntegrations({{"claude", "current (1)"}, {"codex", "outdated (1)"}});
    QSignalSpy cycles(hub.savedMachines(), &SavedMachines::cycleFinished);
    const auto state = [&](const char* id) {
        QWidget* card = view.machineCard(id);
        return card ? labelsOf(*card).value(1) : QString("no card");
    };

    hub.savedMachines()->startMachineDiscovery();
    ASSERT_TRUE(waitUntil([&] { return cycles.count() == 1; }));
    // The next cycle is due one period on; time stands still, so without this step the wait below
    // would run out.
    clock.advance(SavedMachines::fastPeriod);
    ASSERT_TRUE(waitUntil([&] { return cycles.count() == 2; }));
    const QString refused = hub.savedMachines()->machineErrors().value("m2");
    ASSERT_TRUE(refused.contains("Permission denied")) << refused.toStdString();
    EXPECT_EQ(state("m1"), "Disabled in Herdr") << "its earlier error stays hidden";
    // Shown as its sentence, and copied the same, without isolates.
    EXPECT_EQ(state("m2"), OutsideText::selectableBlock(refused));
    EXPECT_EQ(copiedText(*view.machineCard("m2")->findChildren<QLabel*>().value(1)), OutsideText::selectableBlock(refused));
    EXPECT_EQ(state("m3"), "Connected · 0 agents");
    EXPECT_EQ(state("m4"), "Connected · 1 agent");
    EXPECT_EQ(labelsOf(*view.machineCard("m4")).value(0), OutsideText::line("Box m4") + " · " + OutsideText::line("main"));
    EXPECT_TRUE(view.machineListErrorLabel()->isHidden());
    EXPECT_TRUE(view.noMachinesLabel()->isHidden());
    render("catalogue-full");

    // A failed list keeps the cards; nothing is connected until the next good one.
    clock.advance(SavedMachines::fastPeriod);
    ASSERT_TRUE(waitUntil([&] { return cycles.count() == 3; }));
    // m3 answered in the last cycle, yet its count isn't kept once the list fails; m1 keeps
    // "Disabled in Herdr", which comes from the last good listing.
    EXPECT_EQ(state("m3"), "Checking connection…");
    EXPECT_EQ(state("m1"), "Disabled in Herdr");
    EXPECT_FALSE(view.machineListErrorLabel()->isHidden());
    EXPECT_TRUE(view.machineListErrorLabel()->text().contains("Saved SSH machines unavailable: "));
    QTest::keyClicks(view.searchField(), "code");
    // The filter changes the height of the contents; the pending layout has to run before the
    // scroll bar's maximum is right.
    QCoreApplication::processEvents();
    QScrollBar* scroll = view.findChild<PanelScrollArea*>()->verticalScrollBar();
    scroll->setValue(scroll->maximum());
    render("catalogue-filtered");
}

TEST(ProviderCatalogue, NoMachinesShowsTheSentenceUnderTheListError)
{
    CatalogueWorld world;
    HerdrCatalogueView& view = world.view;
    HerdrClient& hub = world.hub;
    const HerdrOnPath& herdr = world.herdr;
    // The listing fails from the start, so there are no cards and both labels apply: the error and
    // the sentence for an empty list.
    herdr.fake.setScenario({{"machine list --json", QJsonObject{{"error", "Herdr could not read its machines."}}}});
    QSignalSpy cycles(hub.savedMachines(), &SavedMachines::cycleFinished);
    hub.savedMachines()->startMachineDiscovery();
    ASSERT_TRUE(waitUntil([&] { return cycles.count() == 1; }));
    // isVisible() needs the whole chain of parents shown, so the view is shown before the check.
    view.show();
    QLabel* error = view.machineListErrorLabel();
    QLabel* none = view.noMachinesLabel();
    ASSERT_TRUE(error->isVisible() && none->isVisible());
    EXPECT_EQ(none->text(), "No saved machines found. Add a machine using Herdr’s machine setup; it will appear here "
                            "automatically.");
    // Both positions are mapped into the view because the labels' own coordinates are relative to
    // their parents.
    EXPECT_LT(error->mapTo(&view, QPoint()).y(), none->mapTo(&view, QPoint()).y());
    EXPECT_EQ(error->palette().color(QPalette::WindowText), Theme::palette.systemOrange.color());
    EXPECT_TRUE(error->text().contains("Herdr could not read its machines."));
}

// With no browser to take the page, the link says so where it is rather than doing nothing.
TEST(ProviderCatalogue, ALinkNoBrowserTakesSaysSo)
{
    CatalogueWorld w;
    w.browser = false;
    w.view.show();
    // Absent before the click, so finding it afterwards shows that the click brought it.
    EXPECT_FALSE(WidgetText::shown(w.view).contains(platform::openUrlFailure()));
    for (QAbstractButton* button : w.view.findChildren<QAbstractButton*>()) {
        if (button->text().startsWith(QStringLiteral("SSH setup and authentication"))) {
            button->click();
        }
    }
    // Exactly one address was passed on, and it was recorded even though the opener answered
    // false.
    ASSERT_EQ(w.opened.size(), 1);
    EXPECT_TRUE(WidgetText::shown(w.view).contains(platform::openUrlFailure()));
}
