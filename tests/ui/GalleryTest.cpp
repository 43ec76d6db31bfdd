/*
 * Renders widgets in sample states through Gallery and probes the returned images, either at
 * single points with Gallery::at or by counting matching pixels with pixelsNear. Where a widget
 * can report its own layout, the tests probe the boxes it gives, so that drawing and layout are
 * checked against each other. Elsewhere they work out the expected places from the figure's
 * proportions. Icons of installed applications come from SampleApplications, which registers
 * itself with AgentIcons while it lives and so must outlast the marks drawn with it. The focus
 * ring case also needs a shown window, since focus depends on it.
 */
#include "platform/ApplicationIcons.h"
#include "rail/RailAgentLight.h"
#include "support/AgentRows.h"
#include "support/Gallery.h"
#include "support/ManualClock.h"
#include "ui/AgentIcons.h"
#include "ui/AgentProviderMark.h"
#include "ui/AgentStatusLine.h"
#include "ui/AppIconArtwork.h"
#include "ui/LightStyle.h"
#include "ui/MascotView.h"
#include "ui/OverlayStyle.h"
#include "ui/SettingsSwitch.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>

#include <gtest/gtest.h>

// The kit's pieces in sample states, rendered to build/gallery by scripts/gallery. Each case also checks
// what it drew: sizes, places and colours at points.

namespace {

// Pixels of `image` inside `box` whose colour is within a few steps of `color`, ignoring faint edges.
int pixelsNear(const QImage& image, const QRectF& box, const QColor& color)
{
    int count = 0;
    // The box is in points and the image may hold several pixels per point: at a ratio of 2, a box
    // at (10, 6) of 10 by 10 becomes (20, 12) of 20 by 20. Fractions are rounded outwards, and
    // clipping to the image keeps the reads below in range. An empty box, or one outside the
    // image, counts 0.
    const QRect pixels = QRectF(box.topLeft() * image.devicePixelRatio(), box.size() * image.devicePixelRatio())
                             .toAlignedRect()
                             .intersected(image.rect());
    // bottom() and right() of a QRect are its last row and column, hence `<=`.
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            const QColor seen = image.pixelColor(x, y);
            // A channel may differ by up to 11, so a red of 100 accepts 89 to 111. Pixels at half
            // opacity or less are skipped, which leaves out much of an antialiased edge.
            if (seen.alpha() > 128 && std::abs(seen.red() - color.red()) < 12 &&
                std::abs(seen.green() - color.green()) < 12 && std::abs(seen.blue() - color.blue()) < 12) {
                ++count;
            }
        }
    }
    return count;
}

// Two installed applications with plain icons, so the gallery shows the image path too.
class SampleApplications final : public platform::ApplicationIcons {
public:
    // Registers this object for all icon lookups. The destructor leaves nothing registered rather
    // than restoring an earlier object, so when two lifetimes are nested, the outer one is no
    // longer in use after the inner one ends.
    explicit SampleApplications(bool codexInstalled = true) : m_codex(codexInstalled) { AgentIcons::install(this); }
    ~SampleApplications() override { AgentIcons::install(nullptr); }

    std::optional<QString> applicationPath(const QString& identifier) const override
    {
        // Only the Codex identifier has a path, and only when the flag is set. Any other
        // application counts as not installed.
        if (m_codex && identifier == AgentIcons::codexIdentifier()) {
            // icon() looks for "codex" in this path to choose its colours, so the two must stay in
            // step.
            return QStringLiteral("/apps/codex.desktop");
        }
        return std::nullopt;
    }
    QIcon icon(const QString& path) const override
    {
        QPixmap pixmap(64, 64);
        // A new pixmap has undefined content. Clearing it keeps the corners outside the rounded
        // square transparent.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(path.contains(QLatin1String("codex")) ? QColor(240, 240, 240) : QColor(60, 60, 70));
        painter.drawRoundedRect(QRectF(4, 4, 56, 56), 14, 14);
        painter.setBrush(path.contains(QLatin1String("codex")) ? QColor(20, 20, 20) : QColor(120, 220, 140));
        painter.drawEllipse(QRectF(20, 20, 24, 24));
        return QIcon(pixmap);
    }

private:
    bool m_codex;
};

// The symbol table as a sheet: each symbol at the label font's size, then its name.
class SymbolSheet final : public QWidget {
public:
    static constexpr double cellWidth = 330;
    static constexpr double rowHeight = 26;
    static constexpr int columns = 2;
    static constexpr double fontSize = 15;

    SymbolSheet()
    {
        // Rounds up, so that an odd symbol gets a row of its own: five symbols in two columns give
        // (5 + 1) / 2 = 3 rows, and a sheet of 660 by 78.
        const int rows = int((Symbols::table().size() + columns - 1) / columns);
        resize(int(cellWidth * columns), int(rowHeight * rows));
    }
    // The square in which symbol `index` is drawn, in the sheet's points. It is static and used by
    // both the painting and the test, so the test looks exactly where the symbol was drawn.
    static QRectF box(int index)
    {
        const double side = Symbols::side(fontSize);
        // Indices run across first, then down: index 3 is in column 1 of row 1, at (336, 26). The
        // division is between integers and drops the remainder before the multiplication.
        const QPointF corner((index % columns) * cellWidth + 6, (index / columns) * rowHeight);
        return QRectF(corner + QPointF(0, (rowHeight - side) / 2), QSizeF(side, side));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(OverlayStyle::caption());
        for (int i = 0; i < Symbols::table().size(); ++i) {
            const QRectF symbol = box(i);
            Symbols::draw(painter, Symbols::table()[i].name, symbol, Theme::palette.primary.color());
            painter.setPen(Theme::palette.secondary.color());
            // The name starts 8 points to the right of the symbol's square, so its text adds
            // nothing to the pixels counted there. Its box is 4 points taller at the top and at
            // the bottom, for fonts higher than the symbol.
            painter.drawText(QRectF(symbol.right() + 8, symbol.top() - 4, cellWidth, symbol.height() + 8),
                             Qt::AlignLeft | Qt::AlignVCenter, Symbols::table()[i].name);
        }
    }
};

} // namespace

TEST(Gallery, StatusLines)
{
    HerdrAgent needsYou = AgentRows::remote("m1", "1", "claude");
    // Times are set relative to the fixed kNow, which is also what the line is given as the
    // present, so the ages drawn do not depend on when the test runs.
    needsYou.since = kNow.addSecs(-5 * 60);
    HerdrAgent working = AgentRows::pane("main", "2");
    working.since = kNow.addSecs(-40);
    HerdrAgent done = AgentRows::outside(3, "claude");
    done.externalProcess->hostApp = QStringLiteral("/usr/bin/Terminal");
    done.since = kNow.addSecs(-2 * 3600);
    // No `since` is set here, and this is the one sample expected to show no details.
    const HerdrAgent idle = AgentRows::outside(4, "claude");
    const struct {
        const char* name;
        HerdrAgent agent;
        AgentLight light;
    } lines[] = {{"needs-you", needsYou, AgentLight::needsYou},
                 {"working", working, AgentLight::working},
                 {"done", done, AgentLight::done},
                 {"idle", idle, AgentLight::idle}};
    for (const auto& sample : lines) {
        AgentStatusLine line;
        line.set(sample.agent, sample.light, kNow);
        // Without a layout around it the line has to be sized by hand, and before layout() is
        // asked for its boxes.
        line.resize(line.sizeHint());
        const QImage image = Gallery::renderBoth(line, QStringLiteral("status-line-") + sample.name);
        const AgentStatusLine::Layout boxes = line.layout();
        EXPECT_GE(line.height(), QFontMetrics(OverlayStyle::metadata()).height()) << sample.name;
        EXPECT_DOUBLE_EQ(boxes.label.left(), boxes.indicator.right() + Theme::statusLine.spacing);
        EXPECT_NEAR(boxes.indicator.center().y(), line.height() / 2.0, 0.01);
        EXPECT_GT(pixelsNear(image, boxes.indicator, LightStyle::color(sample.light)), 4) << sample.name;
        EXPECT_GT(pixelsNear(image, boxes.label, LightStyle::textColor(sample.light)), 4) << sample.name;
        // Comparing the two truth values checks both directions: idle has no details, and the
        // other lights must have some.
        EXPECT_EQ(boxes.details.isEmpty(), sample.light == AgentLight::idle) << sample.name;
        // Unread labels are semibold, the others regular: the label's box is as wide as that face sets it.
        QFont label = OverlayStyle::metadata();
        label.setWeight(AgentLights::isUnread(sample.light) ? QFont::DemiBold : QFont::Normal);
        EXPECT_DOUBLE_EQ(boxes.label.width(), QFontMetricsF(label).horizontalAdvance(AgentLights::label(sample.light)))
            << sample.name;
        if (!boxes.details.isEmpty()) {
            EXPECT_GT(pixelsNear(image, boxes.details, Theme::palette.secondary.color()), 4) << sample.name;
            // The details must stay entirely in the secondary colour. One pixel of the status
            // colour would mean that the label's pen had carried over or that the boxes overlap.
            EXPECT_EQ(pixelsNear(image, boxes.details, LightStyle::textColor(sample.light)), 0) << sample.name;
        }
    }
}

TEST(Gallery, RailLights)
{
    const struct {
        const char* name;
        AgentLight light;
        bool animating;
    } lights[] = {{"idle", AgentLight::idle, true},
                  {"working-still", AgentLight::working, false},
                  {"working-spinning", AgentLight::working, true},
                  {"needs-you", AgentLight::needsYou, true},
                  {"done", AgentLight::done, true}};
    for (const auto& sample : lights) {
        RailAgentLight light;
        light.set(sample.light, sample.animating);
        const QImage image = Gallery::renderBoth(light, QStringLiteral("rail-light-") + sample.name);
        // The size shows one pixel per point, with (15, 11) as the middle of the light.
        EXPECT_EQ(image.size(), QSize(30, 22));
        const QPointF centre(15, 11);
        // The light's own answer picks the branch, so it is checked against the look it claims to
        // have. A spinner is hollow in the middle, where a dot is solid.
        if (light.showsSpinner()) {
            EXPECT_EQ(Gallery::at(image, centre).alpha(), 0);
            // Looks for blue in the 10 by 10 square around the middle, without asking where on the
            // ring it lies, as the spinner turns.
            EXPECT_GT(pixelsNear(image, QRectF(10, 6, 10, 10), Theme::palette.systemBlue.color()), 0);
        } else {
            // An idle dot has a colour of its own on the rail instead of the one from LightStyle.
            const QColor dot = sample.light == AgentLight::idle ? Theme::railLight.idle.color()
                                                                : LightStyle::color(sample.light);
            EXPECT_EQ(Gallery::at(image, centre).rgb(), dot.rgb()) << sample.name;
            // Ten points left of the middle must be clear, so the dot cannot have grown to fill
            // the light.
            EXPECT_EQ(Gallery::at(image, QPointF(5, 11)).alpha(), 0);
        }
    }
}

TEST(Gallery, ProviderMarks)
{
    SampleApplications apps;
    HerdrAgent inTerminal = AgentRows::outside(1, "claude");
    inTerminal.externalProcess->hostApp = QStringLiteral("/usr/bin/terminal");
    // The order matters: the checks after the loop pick the Claude and amp samples by index, 0 and
    // 4.
    const struct {
        const char* name;
        HerdrAgent agent;
    } marks[] = {{"claude-herdr", AgentRows::pane("main", "1", "claude")},
                 {"claude-terminal", inTerminal},
                 {"codex-tile", AgentRows::outside(2, "codex")},
                 {"codex-live", AgentRows::live("thread")},
                 {"amp-herdr", AgentRows::pane("main", "2", "amp")},
                 {"empty-tile", AgentRows::outside(3, "")}};
    for (const auto& sample : marks) {
        AgentProviderMark mark(sample.agent, 26);
        mark.resize(mark.sizeHint());
        const QImage image = Gallery::renderBoth(mark, QStringLiteral("provider-mark-") + sample.name);
        const auto boxes = AgentProviderMark::layout(sample.agent, QRectF(0, 0, 32, 32), 26);
        // An icon of 26 centred in 32 leaves (32 - 26) / 2 = 3 points on each side.
        EXPECT_EQ(boxes.icon, QRectF(3, 3, 26, 26));
        if (!boxes.badge.isEmpty()) {
            // The extra point is room for the ring around the badge, which would otherwise be cut
            // off at the widget's edge.
            EXPECT_LE(boxes.badge.right() + 1, mark.width()) << sample.name;
            EXPECT_LE(boxes.badge.bottom() + 1, mark.height()) << sample.name;
            // The black ring above the badge.
            const QColor ring = Gallery::at(image, QPointF(boxes.badge.center().x(), boxes.badge.top() - 0.5));
            EXPECT_EQ(ring.alpha(), 255) << sample.name;
            EXPECT_LT(ring.lightness(), 40) << sample.name;
        }
    }
    // The Claude figure in its orange; a tile in its faint fill with a white letter.
    AgentProviderMark claude(marks[0].agent, 26);
    claude.resize(claude.sizeHint());
    EXPECT_GT(pixelsNear(Gallery::render(claude), QRectF(3, 3, 26, 26), Theme::claudeMascot.body.color()), 100);
    AgentProviderMark amp(marks[4].agent, 26);
    amp.resize(amp.sizeHint());
    const QImage tile = Gallery::render(amp);
    // This point is inside the icon, 5 points from its left edge at mid height, and left of the
    // square where the letter is counted, so it shows the fill alone.
    const QColor fill = Gallery::at(tile, QPointF(8, 16));
    // Alpha is stored in 8 bits, in steps of about 0.004, so the tolerance allows for rounding.
    EXPECT_NEAR(fill.alphaF(), Theme::providerMarks.tileFill.alpha, 0.01);
    EXPECT_GT(pixelsNear(tile, QRectF(9, 9, 14, 14), QColor(Qt::white)), 10);

    // Without the Codex app (as on most Linux desktops) a live Codex agent's tile stands alone.
    {
        // Takes the place of `apps` until the block ends, after which no icons are registered. A
        // check that needs the sample icons therefore belongs before this block.
        SampleApplications none(false);
        const HerdrAgent live = AgentRows::live("thread");
        AgentProviderMark mark(live, 26);
        mark.resize(mark.sizeHint());
        const QImage image = Gallery::renderBoth(mark, QStringLiteral("provider-mark-codex-live-without-app"));
        // The icon ends at 3 + 26 = 29, so a point beyond that on both axes could only be coloured
        // by a badge.
        EXPECT_EQ(Gallery::at(image, QPointF(30.5, 29.5)).alpha(), 0) << "no badge past the tile's corner";
    }
}

TEST(Gallery, SymbolSheet)
{
    SymbolSheet sheet;
    const QImage image = Gallery::renderBoth(sheet, QStringLiteral("symbols"));
    for (int i = 0; i < Symbols::table().size(); ++i) {
        // Counts in the symbol's own square, so a name in the table without a drawing fails even
        // though its text is on the sheet.
        EXPECT_GT(pixelsNear(image, SymbolSheet::box(i), Theme::palette.primary.color()), 6)
            << Symbols::table()[i].name.toStdString();
    }
}

TEST(Gallery, MascotForms)
{
    for (const MascotForm form : MascotForms::allCases) {
        MascotView view;
        // With the same form at both ends and no progress, the view shows that form unmixed.
        view.setShape({form, form, 0});
        view.resize(120, 120);
        const QImage image =
            Gallery::renderBoth(view, QStringLiteral("mascot-form-") + QString::number(MascotForms::raw(form)));
        const auto eyes = MascotView::eyes(QRectF(0, 0, 120, 120));
        EXPECT_EQ(Gallery::at(image, eyes[0].center()).rgb(), QColor(Qt::white).rgb());
        // A point below the eyes on the body, which must be opaque and dark in all the forms.
        EXPECT_EQ(Gallery::at(image, QPointF(60, 90)).alpha(), 255);
        EXPECT_LT(Gallery::at(image, QPointF(60, 90)).lightness(), 60);
        EXPECT_EQ(Gallery::at(image, QPointF(1, 1)).alpha(), 0);
    }
    MascotView morph;
    morph.setShape({MascotForm::triangle, MascotForm::circle, 0.5});
    morph.resize(120, 120);
    const QImage middle = Gallery::renderBoth(morph, QStringLiteral("mascot-morph-triangle-circle"));
    // Half way, the right edge at the middle's height lies between the two forms' edges.
    const double s = 120 / 2.2;
    // The figure's centre lies 2% of the side below the view's middle, here at 62.4.
    const double y = 60 + 0.02 * 120;
    // Angle 0 points right, so the radius there gives the right edge at the height of the centre.
    const double triangle = 60 + s * MascotForms::radius(MascotForm::triangle, 0);
    const double circle = 60 + s * MascotForms::radius(MascotForm::circle, 0);
    // Progress 0.5 is expected to give the mean of the two edges. With radii of 0.6 and 1, for
    // example, the edges would be at 92.7 and 114.5 and the mean at 103.6. The probes 1.5 points
    // to either side allow for a soft edge.
    const double halfway = (triangle + circle) / 2;
    EXPECT_EQ(Gallery::at(middle, QPointF(halfway - 1.5, y)).alpha(), 255);
    EXPECT_LT(Gallery::at(middle, QPointF(halfway + 1.5, y)).alpha(), 128);
}

TEST(Gallery, AppIconArtwork)
{
    AppIconArtwork artwork;
    artwork.resize(artwork.sizeHint());
    EXPECT_EQ(artwork.size(), QSize(1024, 1024));
    const QImage image = Gallery::renderBoth(artwork, QStringLiteral("app-icon-artwork"));
    // The triangle's tip at the top, 1.06 units above the centre of a 936-point square.
    const double s = 936 / 2.2;
    // The same proportions as in the mascot view: the centre is 2% below the middle, at 512 +
    // 18.72 = 530.72. With a unit of about 425.5 points the tip comes to about 79.7, so the three
    // probes below are at about 83.7, 75.7 and 35.7.
    const double centreY = 512 + 0.02 * 936;
    EXPECT_EQ(Gallery::at(image, QPointF(512, centreY - 1.06 * s + 4)).alpha(), 255);
    EXPECT_LT(Gallery::at(image, QPointF(512, centreY - 1.06 * s - 4)).alpha(), 40);  // the shadow's fringe
    EXPECT_EQ(Gallery::at(image, QPointF(512, centreY - 1.06 * s - 44)).alpha(), 0);
    // The 936-point square starts (1024 - 936) / 2 = 44 points in, so this corner point is in the
    // empty margin.
    EXPECT_EQ(Gallery::at(image, QPointF(20, 20)).alpha(), 0);
}

// Where Tab put the keyboard shows: a switch with the focus rings its track, off and on alike, and draws
// nothing beside the track without it.
TEST(Gallery, SwitchFocusRing)
{
    QWidget window;
    auto* off = new SettingsSwitch(&window);
    auto* on = new SettingsSwitch(&window);
    on->setChecked(true);
    // Places the second switch below the first, as no layout does it and they would otherwise lie
    // on top of each other.
    on->move(0, off->height());
    window.show();
    QApplication::setActiveWindow(&window);
    // Pixels drawn outside the track, which is centred in the switch.
    const auto besideTrack = [](const QImage& image) {
        // The track is measured in points and compared with pixel positions, so the image must
        // have one pixel per point.
        const QRectF track(QPointF((image.width() - Theme::toggle.width) / 2, (image.height() - Theme::toggle.height) / 2),
                           QSizeF(Theme::toggle.width, Theme::toggle.height));
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // Tests the middle of the pixel, so one that the track's edge crosses belongs to
                // the side its middle is on. Alpha of 64 or less is ignored as the faint rim of
                // antialiasing.
                count += !track.contains(QPointF(x + 0.5, y + 0.5)) && image.pixelColor(x, y).alpha() > 64 ? 1 : 0;
            }
        }
        return count;
    };
    const struct {
        const char* name;
        SettingsSwitch* shown;
        bool focused;
    } cases[] = {{"switch-off", off, false}, {"switch-off-focused", off, true}, {"switch-on-focused", on, true}};
    for (const auto& c : cases) {
        if (c.focused) {
            // As Tab brings it: the window marks the keyboard's focus change first.
            window.setAttribute(Qt::WA_KeyboardFocusChange);
            c.shown->setFocus(Qt::TabFocusReason);
        } else {
            // The window may have given this switch the focus as it opened, so it is taken away
            // explicitly.
            c.shown->clearFocus();
        }
        ASSERT_EQ(c.shown->hasFocus(), c.focused) << c.name;
        const QImage image = Gallery::renderBoth(*c.shown, QString::fromLatin1(c.name));
        if (c.focused) {
            // Most of the way round the track: its perimeter is about 90 points.
            EXPECT_GT(besideTrack(image), 60) << c.name;
            // The strip covers the full width at the very top, above the track. It is 1.5 points
            // high, which pixelsNear rounds out to two rows.
            const QRectF above(0, 0, image.width(), 1.5);
            EXPECT_GT(pixelsNear(image, above, Theme::focusRing.color.color()), 10) << c.name;
        } else {
            EXPECT_EQ(besideTrack(image), 0) << c.name;
        }
    }
}
