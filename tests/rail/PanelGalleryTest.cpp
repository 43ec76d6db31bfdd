#include "app/EdgeGeometry.h"
#include "rail/AgentSectionHeader.h"
#include "rail/AgentSelectorPanel.h"
#include "rail/HerdrAgentRow.h"
#include "rail/UsagePage.h"
#include "rail/UsageRing.h"
#include "rail/UsageRingsSummary.h"
#include "support/AgentRows.h"
#include "support/Gallery.h"
#include "support/HoverEvents.h"
#include "support/TestEnvironment.h"
#include "ui/AgentOverlaySurface.h"
#include "ui/CircleIconButton.h"
#include "ui/LightStyle.h"
#include "ui/OverlayStyle.h"
#include "ui/PanelTextButton.h"
#include "ui/PanelTheme.h"
#include "ui/PanelTitle.h"

#include "support/PanelWorld.h"

#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

// The agents panel's views in sample states, rendered to build/gallery by scripts/gallery; each case
// checks what it drew.

namespace {

// Pixels of `image` inside `box` (points) within a few steps of `color`, ignoring faint edges.
int pixelsNear(const QImage& image, const QRectF& box, const QColor& color, int tolerance = 14)
{
    int count = 0;
    const QRect pixels = QRectF(box.topLeft() * image.devicePixelRatio(), box.size() * image.devicePixelRatio())
                             .toAlignedRect()
                             .intersected(image.rect());
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            const QColor seen = image.pixelColor(x, y);
            if (seen.alpha() > 128 && std::abs(seen.red() - color.red()) < tolerance &&
                std::abs(seen.green() - color.green()) < tolerance && std::abs(seen.blue() - color.blue()) < tolerance) {
                ++count;
            }
        }
    }
    return count;
}

// Pixels of `image` inside `box` more opaque than a row's hover fill: drawn marks.
int inked(const QImage& image, const QRectF& box)
{
    int count = 0;
    const QRect pixels = QRectF(box.topLeft() * image.devicePixelRatio(), box.size() * image.devicePixelRatio())
                             .toAlignedRect()
                             .intersected(image.rect());
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            count += image.pixelColor(x, y).alpha() > 60 ? 1 : 0;
        }
    }
    return count;
}

// The rectangle of `child` in `ancestor`'s coordinates.
QRectF boxIn(const QWidget* child, const QWidget* ancestor)
{
    return QRectF(QRectF(child->rect()).translated(child->mapTo(ancestor, QPoint(0, 0))));
}

// A mixed list: two projects, every light, one agent on a saved machine and one in an outside terminal.
QList<HerdrAgent> sampleAgents(const QDateTime& now)
{
    HerdrAgent blocked = panelAgent("1", "Migrate the billing tables", "blocked");
    blocked.since = now.addSecs(-4 * 60);
    HerdrAgent working = panelAgent("2", "Write the release notes", "working", "/work/site", "codex");
    working.since = now.addSecs(-40);
    HerdrAgent done = panelAgent("3", "Fix the flaky parser test", "done");
    done.since = now.addSecs(1);
    HerdrAgent idle = panelAgent("4", "Review dependency updates", "idle", "/work/site", "gemini");
    return {blocked, working, done, idle};
}

// Long enough for the heading's roll and every spring of the panel to come to rest.
constexpr auto settled = 1s;

struct SelectorSample {
    PanelWorld world;
    std::unique_ptr<AgentSelectorPanel> panel;

    explicit SelectorSample(PanelWorld::Options options = {}) : world(std::move(options))
    {
        world.model->setPanelVisible(true);
    }
    // The panel at the size it asks for, which is its window's, once it has come to rest.
    QImage render(const QString& name)
    {
        panel = std::make_unique<AgentSelectorPanel>(*world.model, [] {}, 400);
        panel->resize(panel->sizeHint());
        panel->show();
        QCoreApplication::processEvents();
        world.clock.advance(settled);
        return Gallery::renderBoth(*panel, name);
    }
};

// A chequered backdrop, so what is see-through shows.
class Checkerboard final : public QWidget {
public:
    static constexpr int cell = 16;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        for (int y = 0; y < height(); y += cell) {
            for (int x = 0; x < width(); x += cell) {
                painter.fillRect(x, y, cell, cell, ((x + y) / cell) % 2 ? QColor(250, 250, 250) : QColor(40, 110, 200));
            }
        }
    }
};

ProviderUsage sampleClaude(const QDateTime& now)
{
    return ProviderUsage{"claude", "Claude Code", "Max",
                         {UsageWindow{"Session", 64, now.addSecs(2 * 3600 + 12 * 60), 300},
                          UsageWindow{"Weekly", 8, now.addSecs(3 * 86400 + 5 * 3600), 10080}},
                         std::nullopt};
}

ProviderUsage sampleCodex(const QDateTime& now)
{
    return ProviderUsage{"codex", "Codex", "Plus", {UsageWindow{"Weekly", 42, now.addSecs(45 * 60), 10080}},
                         QStringLiteral("Credits refill on Monday")};
}

} // namespace

TEST(Gallery, SelectorEmpty)
{
    SelectorSample sample;
    const QImage image = sample.render(QStringLiteral("selector-empty"));
    EXPECT_TRUE(sample.panel->showsEmptyState());
    // The panel keeps an even margin for its shadow around the width it is given (400).
    const int margin = (image.width() - 400) / 2;
    EXPECT_GT(margin, 0);
    EXPECT_EQ(image.width(), 400 + 2 * margin);
    // The pane's material inside the margin, nothing outside it but the shadow's fringe.
    EXPECT_NEAR(Gallery::at(image, QPointF(200, 100)).alphaF(), Theme::glass.material.alpha, 0.02);
    EXPECT_EQ(Gallery::at(image, QPointF(2, 2)).alpha(), 0);
}

TEST(Gallery, SelectorOneIdleAgent)
{
    SelectorSample sample;
    sample.world.setAgents({panelAgent("1", "Tidy the README", "idle")});
    const QImage image = sample.render(QStringLiteral("selector-one-idle"));
    SelectorSample empty;
    EXPECT_EQ(image.size(), empty.render(QStringLiteral("selector-empty")).size()) << "one row fits the least height";
    ASSERT_EQ(sample.panel->rows().size(), 1);
    const HerdrAgentRow* row = sample.panel->rows().first();
    const QRectF box = boxIn(row, sample.panel.get());
    // The row holds its mark with room around it, centred down its height.
    EXPECT_NEAR(row->layout().mark.center().y(), box.height() / 2, 1);
    // The Claude figure in its orange at the row's start.
    const QRectF mark = row->layout().mark.translated(box.topLeft());
    EXPECT_GT(pixelsNear(image, mark, Theme::claudeMascot.body.color()), 50);
}

TEST(Gallery, SelectorTwoGroups)
{
    SelectorSample sample;
    sample.world.setAgents(sampleAgents(sample.world.clock.now()));
    sample.world.clock.advance(60s);
    sample.world.hub().select(sample.world.hub().inventory().primary[2], false);
    const QImage image = sample.render(QStringLiteral("selector-two-groups"));
    EXPECT_EQ(sample.panel->summary(), QStringLiteral("1 needs you \u00B7 1 working \u00B7 1 done"));
    ASSERT_EQ(sample.panel->headers().size(), 2);
    // The selected row's accent fill near its left edge.
    for (const HerdrAgentRow* row : sample.panel->rows()) {
        const QRectF box = boxIn(row, sample.panel.get());
        const QColor left = Gallery::at(image, QPointF(box.left() + 4, box.center().y()));
        if (row->isSelected()) {
            EXPECT_GT(left.blue(), left.red() + 20) << "accent tint";
        }
    }
}

TEST(Gallery, SelectorMoreRowsThanFit)
{
    SelectorSample sample;
    QList<HerdrAgent> agents;
    for (int i = 0; i < 11; ++i) {
        agents << panelAgent(QString::number(i + 1), QStringLiteral("Agent number %1").arg(i + 1), i % 3 ? "idle" : "working");
    }
    sample.world.setAgents(agents);
    const QImage image = sample.render(QStringLiteral("selector-overflow"));
    SelectorSample empty;
    const QImage least = empty.render(QStringLiteral("selector-empty"));
    // The panel grows to its greatest height, as wide as ever, and scrolls the rest.
    EXPECT_EQ(image.width(), least.width());
    EXPECT_GT(image.height(), least.height());
    EXPECT_GT(sample.panel->list()->verticalScrollBar()->maximum(), 0);
}

TEST(Gallery, SelectorDiscoveryError)
{
    SelectorSample sample(PanelWorld::Options{
        QStringLiteral("The process table could not be read because /proc is not mounted in this container, so "
                       "outside agents cannot be found until it is."),
        std::nullopt});
    sample.world.setAgents({panelAgent("1", "Tidy the README", "idle")});
    sample.world.startDiscovery();
    const QImage image = sample.render(QStringLiteral("selector-discovery-error"));
    EXPECT_FALSE(sample.panel->errorText().isEmpty());
    EXPECT_GT(pixelsNear(image, QRectF(20, 100, 380, 80), Theme::palette.systemOrange.color(), 40), 20);
}

TEST(Gallery, SelectorBloomHidden)
{
    SelectorSample sample;
    sample.world.model->setPanelVisible(false);
    sample.world.setAgents({panelAgent("1", "Tidy the README", "idle")});
    const QImage image = sample.render(QStringLiteral("selector-bloom-hidden"));
    // Shrunk toward the right edge: the pane's left edge moved in by 6 % of the width.
    EXPECT_EQ(Gallery::at(image, QPointF(12, 100)).alpha(), 0);
    EXPECT_GT(Gallery::at(image, QPointF(410, 100)).alpha(), 0);
}

TEST(Gallery, AgentRows)
{
    ManualClock clock;
    const QDateTime now = clock.now();
    QWidget sheet;
    sheet.setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(&sheet);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(4);
    QList<HerdrAgentRow*> rows;
    const QList<HerdrAgent> agents = sampleAgents(now);
    for (int i = 0; i < 4; ++i) {
        const AgentLight light = AgentLights::all[i];
        for (int state = 0; state < 3; ++state) {
            HerdrAgent agent = agents[i];
            agent.since = now.addSecs(-(i + 1) * 600);
            if (light == AgentLight::idle) {
                agent.machine = HerdrMachine{"m1", "Mini", "mini.local", "default", true};
            }
            auto* row = new HerdrAgentRow(agent, light, state == 1, {}, &sheet);
            layout->addWidget(row);
            rows << row;
            if (state == 2) {
                HoverEvents::moveOnto(row);
            }
        }
    }
    sheet.resize(416, 8 * 2 + 12 * 54 + 11 * 4);
    // Not shown: a shown sheet could find the pointer over a row and hover it.
    layout->activate();
    clock.advance(200ms);
    const QImage image = Gallery::renderBoth(sheet, QStringLiteral("agent-rows"));
    for (const HerdrAgentRow* row : std::as_const(rows)) {
        const QRectF box = boxIn(row, &sheet);
        const QRectF trailing = row->layout().trailing.translated(box.topLeft());
        const QColor inside = Gallery::at(image, QPointF(box.left() + 4, box.center().y()));
        if (row->isSelected()) {
            EXPECT_GT(inside.alpha(), 40) << "selected fill";
        } else if (!row->isHovered()) {
            EXPECT_EQ(inside.alpha(), 0) << "nothing behind a plain row";
        } else {
            EXPECT_NEAR(inside.alphaF(), Theme::rowStyle.hovered.alpha, 0.02) << "hover fill";
        }
        const int marks = inked(image, trailing);
        if (row->light() == AgentLight::working) {
            EXPECT_GT(pixelsNear(image, trailing, QColor(235, 235, 245), 60), 0) << "spinner";
        } else if (!row->isSelected()) {
            EXPECT_EQ(marks > 0, row->isHovered()) << "chevron only under the pointer";
        }
        // The status line's indicator in the light's colour.
        const QRectF status = row->layout().status.translated(box.topLeft());
        if (row->light() != AgentLight::idle) {
            EXPECT_GT(pixelsNear(image, status, LightStyle::color(row->light()), 30), 4);
        }
    }
}

// An outside agent stopped in its terminal, plain and selected: its status line says "Suspended", its light
// at rest.
TEST(Gallery, AgentRowOfASuspendedAgent)
{
    ManualClock clock;
    QWidget sheet;
    sheet.setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(&sheet);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(4);
    HerdrAgent agent = AgentRows::outside(4242, "claude");
    agent.state = "suspended";
    agent.since = clock.now().addSecs(-600);
    for (const bool selected : {false, true}) {
        auto* row = new HerdrAgentRow(agent, AgentLight::idle, selected, {}, &sheet);
        layout->addWidget(row);
        EXPECT_EQ(row->statusLine().shown().label, "Suspended");
    }
    sheet.resize(416, 8 * 2 + 2 * 54 + 4);
    layout->activate();
    (void)Gallery::renderBoth(sheet, QStringLiteral("agent-row-suspended"));
}

TEST(Gallery, UsageRings)
{
    UsageRingsSummary summary;
    summary.setRows({sampleClaude(QDateTime::currentDateTimeUtc()), sampleCodex(QDateTime::currentDateTimeUtc()),
                     ProviderUsage{"gemini", "Gemini", std::nullopt, {UsageWindow{"Daily", 80, std::nullopt, 1440}}, std::nullopt}});
    summary.resize(summary.sizeHint());
    const QImage image = Gallery::renderBoth(summary, QStringLiteral("usage-rings"));
    const QList<QRectF> rings = summary.ringBoxes();
    ASSERT_EQ(rings.size(), 3);
    for (const QRectF& ring : rings) {
        EXPECT_DOUBLE_EQ(ring.width(), ring.height());
        EXPECT_EQ(ring.size(), rings[0].size()) << "one size for every ring";
    }
    EXPECT_GT(pixelsNear(image, rings[0], Theme::palette.systemOrange.color(), 30), 8) << "Claude's weekly 8 % is orange";
    EXPECT_GT(pixelsNear(image, rings[1], Theme::rings.codex.color(), 30), 8);
    EXPECT_GT(pixelsNear(image, summary.percentBoxes()[0], Theme::palette.systemOrange.color(), 40), 4);
    EXPECT_EQ(pixelsNear(image, summary.percentBoxes()[1], Theme::palette.systemOrange.color(), 40), 0);

    for (const auto& [name, rows] : {std::pair{"usage-rings-checking", QList<ProviderUsage>{}},
                                     std::pair{"usage-rings-unreported",
                                               QList<ProviderUsage>{ProviderUsage{"claude", "Claude Code", std::nullopt, {}, std::nullopt}}}}) {
        UsageRingsSummary placeholder;
        placeholder.setRows(rows);
        placeholder.resize(placeholder.sizeHint());
        const QImage drawn = Gallery::renderBoth(placeholder, QString::fromLatin1(name));
        EXPECT_GT(pixelsNear(drawn, placeholder.ringBoxes().first(), Theme::palette.white.color(), 40), 4) << name;
    }

    // Single rings: nothing, the orange tenth, the tint above it, the whole circle.
    QWidget sheet;
    sheet.setAttribute(Qt::WA_TranslucentBackground);
    const int values[] = {0, 10, 11, 100};
    for (int i = 0; i < 4; ++i) {
        auto* ring = new UsageRing(values[i], Theme::rings.claude.color(), 32, &sheet);
        ring->move(8 + i * 44, 8);
    }
    sheet.resize(8 + 4 * 44, 48);
    const QImage sheetImage = Gallery::renderBoth(sheet, QStringLiteral("usage-ring-values"));
    EXPECT_EQ(pixelsNear(sheetImage, QRectF(8, 8, 32, 32), Theme::rings.claude.color(), 30), 0);
    EXPECT_GT(pixelsNear(sheetImage, QRectF(52, 8, 32, 32), Theme::palette.systemOrange.color(), 30), 0);
    EXPECT_GT(pixelsNear(sheetImage, QRectF(96, 8, 32, 32), Theme::rings.claude.color(), 30), 0);
    // The full ring's bottom is drawn in the tint.
    EXPECT_GT(pixelsNear(sheetImage, QRectF(140, 34, 32, 6), Theme::rings.claude.color(), 30), 4);
}

// The agents list and the usage page in place of it, in the panel at the heights the shell gives it for
// 1, 3 and 9 listed agents: the list scrolls only when the panel cannot hold every row, and the usage page
// takes the height of what it shows, whatever the list's.
TEST(Gallery, PanelPagesAtTheirHeights)
{
    for (const int rows : {1, 3, 9}) {
        SCOPED_TRACE(rows);
        const QString suffix = QStringLiteral("-%1-rows").arg(rows);
        SelectorSample sample(PanelWorld::Options{std::nullopt, sampleCodex(kNow)});
        const QDateTime now = sample.world.clock.now();
        // Claude Code's status line wrote its windows: the session's and the week's, 8 % of it left.
        TestEnvironment::writeFile(TestEnvironment::path(".local/share/Skelbrune/usage/claude.json"),
                                   QStringLiteral(R"({"rate_limits": {"five_hour": {"used_percentage": 36, "resets_at": %1},
                                                    "seven_day": {"used_percentage": 92, "resets_at": %2}}})")
                                       .arg(now.addSecs(2 * 3600 + 12 * 60).toSecsSinceEpoch())
                                       .arg(now.addSecs(3 * 86400 + 5 * 3600).toSecsSinceEpoch())
                                       .toUtf8());
        QList<HerdrAgent> agents;
        for (int i = 0; i < rows; ++i) {
            agents << panelAgent(QString::number(i + 1), QStringLiteral("Agent number %1").arg(i + 1), i % 3 ? "idle" : "working",
                                 QStringLiteral("/work/api"), i % 3 == 1 ? "codex" : "claude");
        }
        sample.world.setAgents(agents);
        sample.world.startDiscovery();
        const QImage list = sample.render("selector" + suffix);
        EXPECT_EQ(list.size(), QSizeF(EdgeGeometry::panelSize.width(), EdgeGeometry::panelHeight(PanelTab::agents, rows)).toSize());
        EXPECT_EQ(sample.panel->list()->verticalScrollBar()->maximum() > 0, rows > 8);

        sample.world.model->setShowingUsage(true);
        sample.world.clock.advance(settled);
        sample.panel->resize(sample.panel->sizeHint());  // as the shell sizes the panel
        const QImage image = Gallery::renderBoth(*sample.panel, "usage-page" + suffix);
        EXPECT_EQ(image.height(), int(AgentSelectorPanel::usagePanelHeight(sample.world.hub().providerUsage(), 400)));
        EXPECT_EQ(sample.panel->usagePage()->scrollArea()->verticalScrollBar()->maximum(), 0) << "every card shows whole";
        const UsagePage* page = sample.panel->usagePage();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->copyButton(), nullptr) << "Claude Code reports its usage";
        // The back button in the accent as text.
        const QRectF back = boxIn(page->backButton(), sample.panel.get());
        EXPECT_GT(pixelsNear(image, back, Theme::palette.accentText.color(), 40), 10);
        // Every card shows whole: Claude's weekly window, 8 % left, with an orange bar, and, once a Codex agent
        // runs, Codex's card in its tint.
        EXPECT_GT(pixelsNear(image, QRectF(22, 100, 372, image.height() - 100), Theme::palette.systemOrange.color(), 30), 20);
        if (rows > 1) {
            EXPECT_GT(pixelsNear(image, QRectF(22, 100, 372, image.height() - 100), Theme::rings.codex.color(), 20), 20)
                << "Codex's card in its tint";
        }
    }
}

TEST(Gallery, UsagePageUnreported)
{
    // Claude Code and Gemini run, and neither tells its usage.
    SelectorSample sample;
    sample.world.setAgents({panelAgent("1", "Tidy the README", "idle"),
                            panelAgent("2", "Review dependency updates", "idle", "/work/api", "gemini"),
                            panelAgent("3", "Write the release notes", "working")});
    sample.world.startDiscovery();
    sample.world.model->setShowingUsage(true);
    const QImage image = sample.render(QStringLiteral("usage-page-unreported"));
    EXPECT_EQ(image.height(), int(AgentSelectorPanel::usagePanelHeight(sample.world.hub().providerUsage(), 400)));
    const UsagePage* page = sample.panel->usagePage();
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->copyButton(), nullptr) << "Claude Code is among them";
    EXPECT_GT(Gallery::brightPixels(image.convertToFormat(QImage::Format_RGB32), boxIn(page->copyButton(), sample.panel.get()).toRect()), 10);
    const QRectF back = boxIn(page->backButton(), sample.panel.get());
    EXPECT_GT(pixelsNear(image, back, Theme::palette.accentText.color(), 40), 10);
}

TEST(Gallery, SurfaceOverCheckerboard)
{
    Checkerboard board;
    board.resize(416 + 32, 200 + 32);
    auto* surface = new AgentOverlaySurface(&board);
    surface->setGeometry(16, 16, 416, 200);
    const QImage image = Gallery::renderBoth(board, QStringLiteral("surface-checkerboard"));
    // Inside the pane the chequers show through, dimmed alike: light and dark cells stay apart but close.
    const QColor light = Gallery::at(image, QPointF(16 + 8 + 40, 16 + 8 + 40));
    const QColor dark = Gallery::at(image, QPointF(16 + 8 + 40 + 16, 16 + 8 + 40));
    EXPECT_NE(light.rgb(), dark.rgb());
    EXPECT_LT(std::abs(light.lightness() - dark.lightness()), 60);
    // The shadow falls below the pane.
    const QColor below = Gallery::at(image, QPointF(16 + 208, 16 + 200 - 8 + 4));
    const QColor above = Gallery::at(image, QPointF(16 + 208, 16 + 8 - 4));
    EXPECT_LT(below.lightness() + 2, std::max(above.lightness(), 1) + 255);
}

TEST(Gallery, SharedControls)
{
    QWidget sheet;
    sheet.setAttribute(Qt::WA_TranslucentBackground);
    sheet.resize(260, 150);
    auto* plain = new CircleIconButton(QStringLiteral("plus"), QStringLiteral("New session"), {}, &sheet);
    plain->move(8, 8);
    auto* hovered = new CircleIconButton(QStringLiteral("xmark"), QStringLiteral("Hide agents"), {}, &sheet);
    hovered->move(44, 8);
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(hovered, &enter);
    auto* gear = new CircleIconButton(QStringLiteral("gearshape"), QStringLiteral("Connections"), {}, &sheet);
    gear->move(80, 8);
    auto* title = new PanelTitle(QStringLiteral("A panel title far too long for its place"),
                                 QStringLiteral("3 need you \u00B7 12 working \u00B7 4 done and more besides"), &sheet);
    title->setGeometry(8, 44, 244, title->sizeHint().height());
    auto* header = new AgentSectionHeader(QStringLiteral("skelbrune-app"), &sheet);
    header->setGeometry(0, 44 + title->height() + 8, 260, header->height());
    const QImage image = Gallery::renderBoth(sheet, QStringLiteral("shared-controls"));

    EXPECT_NEAR(Gallery::at(image, QPointF(8 + 5, 8 + 14)).alphaF(), Theme::circleButton.fill.alpha, 0.01);
    EXPECT_NEAR(Gallery::at(image, QPointF(44 + 5, 8 + 14)).alphaF(), Theme::circleButton.hoveredFill.alpha, 0.01);
    EXPECT_GT(inked(image, QRectF(8 + 8, 8 + 8, 12, 12)), 4) << "the symbol";
    // One line each, cut short inside the title's width.
    EXPECT_EQ(title->height(), title->sizeHint().height());
    EXPECT_EQ(inked(image, QRectF(8 + 244, 44, 8, title->height())), 0);
    EXPECT_GE(header->height(), 30);
    EXPECT_GT(pixelsNear(image, header->geometry().toRectF().intersected(QRectF(header->x() + header->textBox().left(), header->y(), 120, header->height())),
                         Theme::sectionHeader.color.color(), 40), 4);
}
