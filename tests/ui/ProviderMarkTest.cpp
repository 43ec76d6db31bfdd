/*
 * Checks how an agent's provider is pictured: as a mascot, an application's image or a letter
 * tile, with a small badge for the host it runs in. Image lookups go through a fake set of
 * installed applications that puts itself into AgentIcons while it lives and counts the questions,
 * so the tests can tell a kept image from a repeated lookup. The layout tests work the geometry
 * out in numbers, then render the widget and sample pixels at those places. A fake has to be
 * created before the icons, layouts or marks that depend on it are asked for.
 */
#include "platform/ApplicationIcons.h"
#include "support/AgentRows.h"
#include "support/Gallery.h"
#include "ui/AgentHostBadge.h"
#include "ui/AgentIcons.h"
#include "ui/AgentProviderIcon.h"
#include "ui/AgentProviderMark.h"
#include "ui/ClaudeCodeMascot.h"
#include "ui/Theme.h"

#include <QHash>
#include <QPixmap>

#include <gtest/gtest.h>

namespace {

// Installed applications by identifier, each with a solid icon; counts every question.
class FakeApplications final : public platform::ApplicationIcons {
public:
    // AgentIcons holds a plain pointer to the fake, so the destructor takes it out again before
    // the object is gone. Only one fake should live at a time, because destroying any of them
    // clears the installed one.
    FakeApplications() { AgentIcons::install(this); }
    ~FakeApplications() override { AgentIcons::install(nullptr); }

    void installApp(const QString& identifier, QColor color)
    {
        // An application takes two steps to resolve, identifier to path and path to icon, so both
        // tables need an entry. addFile fills only the second, for hosts that are known by their
        // path alone.
        m_apps.insert(identifier, "/apps/" + identifier + ".desktop");
        m_icons.insert("/apps/" + identifier + ".desktop", color);
    }
    void addFile(const QString& path, QColor color) { m_icons.insert(path, color); }

    std::optional<QString> applicationPath(const QString& identifier) const override
    {
        ++appQueries;
        const auto it = m_apps.constFind(identifier);
        return it == m_apps.constEnd() ? std::nullopt : std::optional(*it);
    }
    QIcon icon(const QString& path) const override
    {
        ++iconQueries;
        const auto it = m_icons.constFind(path);
        if (it == m_icons.constEnd()) {
            // An unknown path gives a null icon, which callers see as "no image" through isNull().
            return {};
        }
        QPixmap pixmap(32, 32);
        pixmap.fill(*it);
        return QIcon(pixmap);
    }

    // Mutable because the lookups that count themselves are const overrides.
    mutable int appQueries = 0;
    mutable int iconQueries = 0;

private:
    QHash<QString, QString> m_apps;
    QHash<QString, QColor> m_icons;
};

} // namespace

TEST(AgentProviderIcon, FormsAndTiles)
{
    FakeApplications apps;
    for (const char* claude : {"Claude Code", "claude", "CLAUDE"}) {
        EXPECT_EQ(AgentProviderIcon::form(claude), AgentProviderIcon::Form::mascot) << claude;
    }
    // This has to be checked before the tiles, since asking for another provider's form may look
    // for its image and raise the counts.
    EXPECT_EQ(apps.appQueries + apps.iconQueries, 0);  // Claude never asks for an image

    const struct {
        const char* provider;
        // The letter is the first character in upper case, beyond ASCII too, which is why both
        // sides are read as UTF-8. An empty provider still gets a tile, with no letter on it.
        const char* letter;
    } tiles[] = {{"amp", "A"}, {"codex", "C"}, {"zed-agent", "Z"}, {"ägent", "Ä"}, {"", ""}};
    for (const auto& tile : tiles) {
        EXPECT_EQ(AgentProviderIcon::form(tile.provider), AgentProviderIcon::Form::tile) << tile.provider;
        EXPECT_EQ(AgentProviderIcon::tileLetter(QString::fromUtf8(tile.provider)), QString::fromUtf8(tile.letter));
    }
    EXPECT_EQ(AgentProviderIcon::tileName("codex"), QStringLiteral("Codex"));
    EXPECT_EQ(AgentProviderIcon::tileName(""), QString());
}

TEST(AgentIcons, FoundImagesAreKeptAndMissesLookAgain)
{
    FakeApplications apps;
    EXPECT_TRUE(AgentIcons::provider("cursor").isNull());
    EXPECT_TRUE(AgentIcons::provider("cursor").isNull());
    // One lookup for each of the two misses. Were a miss kept, an application installed while the
    // program runs would not appear, as it must after the install that follows.
    EXPECT_EQ(apps.appQueries, 2);  // a miss is not remembered

    apps.installApp("com.todesktop.230313mzl4w4u92", Qt::red);
    EXPECT_FALSE(AgentIcons::provider("cursor").isNull());
    // Taken after the first successful call, so any lookup made by the second one shows as a
    // difference.
    const int queries = apps.appQueries + apps.iconQueries;
    EXPECT_FALSE(AgentIcons::provider("cursor").isNull());
    EXPECT_EQ(apps.appQueries + apps.iconQueries, queries);  // found once, kept
    // The same provider in another case now has an image, so its form is no longer the tile.
    EXPECT_EQ(AgentProviderIcon::form("Cursor"), AgentProviderIcon::Form::image);

    EXPECT_TRUE(AgentIcons::provider("amp").isNull());  // no desktop application in the table
    EXPECT_TRUE(AgentIcons::provider("claude").isNull());

    // Codex: its application's icon; the application is looked up on every call, its icon once.
    apps.installApp(AgentIcons::codexIdentifier(), Qt::green);
    EXPECT_FALSE(AgentIcons::provider("codex").isNull());
    EXPECT_FALSE(AgentIcons::codexApp().isNull());
    // Both counts are taken after the icon has been fetched once. The next call may add one
    // application lookup but no icon lookup.
    const int icons = apps.iconQueries;
    const int lookups = apps.appQueries;
    EXPECT_FALSE(AgentIcons::codexApp().isNull());
    EXPECT_EQ(apps.iconQueries, icons);
    EXPECT_EQ(apps.appQueries, lookups + 1);

    // A host is looked up by its path directly, so a file entry without an application identifier
    // is enough.
    apps.addFile("/usr/bin/ghostty", Qt::blue);
    EXPECT_FALSE(AgentIcons::host("/usr/bin/ghostty").isNull());
    EXPECT_TRUE(AgentIcons::host("/usr/bin/none").isNull());
}

TEST(ClaudeCodeMascot, CellsFillTheCentredGrid)
{
    // At a cell of 2 the grid is 11 columns by 8 rows. The height limits it: 16 / 8 = 2, though
    // the width would allow 44 / 11 = 4. The 22 points left over are split evenly, so the grid
    // starts at x = 11.
    const ClaudeCodeMascot::Layout layout = ClaudeCodeMascot::layout(QRectF(0, 0, 44, 16));
    EXPECT_DOUBLE_EQ(layout.cell, 2);
    EXPECT_EQ(layout.origin, QPointF(11, 0));
    ASSERT_FALSE(layout.cells.isEmpty());
    for (const auto& cell : layout.cells) {
        // Cells stand 2 apart but are 2.3 wide and high, so neighbours overlap by 0.3 and no seam
        // shows between them.
        EXPECT_DOUBLE_EQ(cell.rect.width(), 2.3);
        EXPECT_DOUBLE_EQ(cell.rect.height(), 2.3);
    }
    // Row 2 column 3 is the left eye.
    const auto eye = std::find_if(layout.cells.begin(), layout.cells.end(), [](const auto& c) { return c.eye; });
    ASSERT_NE(eye, layout.cells.end());
    // The search returns the first eye in the list, so this also relies on the left eye being
    // listed before the right one. Its corner is (17, 4).
    EXPECT_EQ(eye->rect.topLeft(), QPointF(11 + 3 * 2, 2 * 2));

    ClaudeCodeMascot view;
    view.resize(44, 16);
    const QImage image = Gallery::render(view, 2);
    const QColor body = Theme::claudeMascot.body.color();
    // Samples are taken at cell centres, one point in from the corner, in the view's own
    // coordinates although the image is rendered at twice the size.
    EXPECT_EQ(Gallery::at(image, QPointF(11 + 5 * 2 + 1, 1)).rgb(), body.rgb());  // row 0, column 5
    EXPECT_EQ(Gallery::at(image, QPointF(11 + 3 * 2 + 1, 5)).rgb(), QColor(Qt::black).rgb());
    EXPECT_EQ(Gallery::at(image, QPointF(5, 8)).alpha(), 0);                      // left of the grid
    EXPECT_EQ(Gallery::at(image, QPointF(11 + 1, 1)).alpha(), 0);                 // row 0, column 0 is empty
    EXPECT_EQ(view.accessibleName(), QStringLiteral("Claude Code"));
}

TEST(AgentProviderMark, BadgeAndToolTipFollowTheHost)
{
    FakeApplications apps;
    HerdrAgent inTerminal = AgentRows::outside(1, "claude");
    // The tooltip's host name is the last part of this path without its extension, "Terminal". The
    // second agent has no host application, so its tooltip is the provider alone and it gets no
    // badge.
    inTerminal.externalProcess->hostApp = QStringLiteral("/Applications/Terminal.app");
    apps.addFile(*inTerminal.externalProcess->hostApp, Qt::gray);
    HerdrAgent loose = AgentRows::outside(2, "codex");
    const HerdrAgent live = AgentRows::live("t1");
    const HerdrAgent pane = AgentRows::pane("main", "1", "amp");
    // A provider that merely contains a known name is shown under that known name.
    HerdrAgent unknown = AgentRows::pane("main", "2", "my-codex-fork");

    EXPECT_EQ(AgentProviderMark::toolTipText(inTerminal), QStringLiteral("Claude Code in Terminal"));
    EXPECT_EQ(AgentProviderMark::toolTipText(loose), QStringLiteral("Codex"));
    EXPECT_EQ(AgentProviderMark::toolTipText(live), QStringLiteral("Codex in Codex app"));
    EXPECT_EQ(AgentProviderMark::toolTipText(pane), QStringLiteral("Amp in Herdr"));
    EXPECT_EQ(AgentProviderMark::toolTipText(unknown), QStringLiteral("Codex in Herdr"));

    const QRectF frame(0, 0, 26, 26);
    const auto withBadge = AgentProviderMark::layout(inTerminal, frame, 20);
    // The icon is centred: (26 - 20) / 2 = 3, so it ends at 23 on both axes. The badge of 11
    // reaches 4 past that at the right and 3 below, which puts it at (16, 15) and ends it at (27,
    // 26).
    EXPECT_EQ(withBadge.icon, QRectF(3, 3, 20, 20));
    EXPECT_EQ(withBadge.badge, QRectF(23 + 4 - 11, 23 + 3 - 11, 11, 11));
    EXPECT_TRUE(AgentProviderMark::layout(loose, frame, 20).badge.isEmpty());

    // Herdr's badge: a grey disc with a white split rectangle, ringed in black.
    AgentProviderMark mark(pane, 20);
    mark.resize(mark.sizeHint());
    // The ring adds 1 around the badge, so 27 becomes 28 and 26 becomes 27. Without that room in
    // the size hint the ring would be clipped at the right and bottom.
    EXPECT_EQ(mark.size(), QSize(28, 27));  // the badge reaches 2 past the square at the right, 1 below
    const QImage image = Gallery::render(mark, 2);
    const QRectF badge = AgentProviderMark::layout(pane, QRectF(0, 0, 26, 26), 20).badge;
    EXPECT_EQ(Gallery::at(image, badge.center() + QPointF(-1.5, 0)).rgb(), QColor(Qt::white).rgb());
    const QColor grey = Theme::providerMarks.herdrBadge.color();
    // The badge's top is at 15: 0.8 below it is still disc, while 0.6 above it is already ring.
    EXPECT_EQ(Gallery::at(image, QPointF(badge.center().x(), badge.top() + 0.8)).rgb(), grey.rgb());
    EXPECT_EQ(Gallery::at(image, QPointF(badge.center().x(), badge.top() - 0.6)).rgb(), QColor(Qt::black).rgb());
    EXPECT_TRUE(mark.toolTip().contains(QStringLiteral("Amp in Herdr")));
}

// A host without an image has no badge: the ring would stand alone as a black disc on the icon's corner.
// The tooltip still names the host.
TEST(AgentProviderMark, AHostWithoutAnImageHasNoBadge)
{
    const QString terminal = QStringLiteral("/usr/bin/terminal");
    HerdrAgent inTerminal = AgentRows::outside(1, "codex");
    inTerminal.externalProcess->hostApp = terminal;
    const struct {
        const char* name;
        HerdrAgent agent;
        bool installed;  // the Codex app, or an icon for the terminal
        bool badge;
    } cases[] = {
        {"live Codex, no Codex app", AgentRows::live("thread"), false, false},
        {"live Codex, Codex app installed", AgentRows::live("thread"), true, true},
        {"terminal without an icon", inTerminal, false, false},
        {"terminal with an icon", inTerminal, true, true},
        {"Herdr pane", AgentRows::pane("main", "1", "codex"), false, true},
    };
    const QRectF frame(0, 0, 26, 26);
    // The pane's badge needs no image from an application, so it can be laid out before any fake
    // exists. It gives the place to sample in every case, including those whose own badge is
    // empty.
    const QRectF badge = AgentProviderMark::layout(AgentRows::pane("main", "1", "codex"), frame, 20).badge;
    ASSERT_FALSE(badge.isEmpty());
    for (const auto& c : cases) {
        // A fresh fake for each case, so nothing installed for one row is still installed for the
        // next. The mark is declared later and therefore destroyed first, while the fake is still
        // in place.
        FakeApplications apps;
        if (c.installed) {
            // Both are added whichever host the row has; a live agent depends on the application,
            // one in a terminal on the file.
            apps.installApp(AgentIcons::codexIdentifier(), QColor(240, 240, 240));
            apps.addFile(terminal, QColor(240, 240, 240));
        }
        EXPECT_EQ(AgentProviderMark::layout(c.agent, frame, 20).badge.isEmpty(), !c.badge) << c.name;
        AgentProviderMark mark(c.agent, 20);
        mark.resize(mark.sizeHint());
        const QImage image = Gallery::render(mark, 2);
        // Where the badge would stand, past the tile's corner: its ring, or nothing.
        const QColor corner = Gallery::at(image, badge.bottomRight() - QPointF(1.5, 1.5));
        EXPECT_EQ(corner.alpha() == 255, c.badge) << c.name;
        EXPECT_TRUE(mark.toolTip().contains(QStringLiteral(" in "))) << c.name;
    }
}
