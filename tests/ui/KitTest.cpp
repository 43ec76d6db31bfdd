#include "support/FakeWindowSystem.h"
#include "support/Gallery.h"
#include "support/ManualClock.h"
#include "ui/CardBox.h"
#include "ui/FrameTicker.h"
#include "ui/DarkPicker.h"
#include "ui/DestructiveMenuStyle.h"
#include "ui/LineField.h"
#include "ui/OverlayPalette.h"
#include "ui/OverlayStyle.h"
#include "ui/PanelScrollArea.h"
#include "ui/PanelTheme.h"
#include "ui/Symbols.h"
#include "ui/TextLabel.h"
#include "ui/Transition.h"
#include "ui/WholeRows.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QRawFont>
#include <QScrollBar>
#include <QSet>
#include <QTextDocument>
#include <QTest>
#include <QTextEdit>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <cmath>

TEST(OverlayStyle, SizesWeightsAndFaces)
{
    const struct {
        const QFont& font;
        int size;
        std::optional<QFont::Weight> weight;
        bool monospaced;
    } cases[] = {
        {OverlayStyle::title(), 16, QFont::DemiBold, false}, {OverlayStyle::label(), 15, QFont::Medium, false},
        {OverlayStyle::body(), 15, std::nullopt, false},     {OverlayStyle::metadata(), 13, std::nullopt, false},
        {OverlayStyle::caption(), 12, std::nullopt, false},  {OverlayStyle::micro(), 11, std::nullopt, false},
        {OverlayStyle::output(), 13, std::nullopt, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.font.pixelSize(), c.size);
        EXPECT_EQ(bool(c.font.resolveMask() & QFont::WeightResolved), c.weight.has_value()) << c.size;
        if (c.weight) {
            EXPECT_EQ(c.font.weight(), *c.weight);
        }
        const QFontInfo face(c.font);
        EXPECT_EQ(face.family(), c.monospaced ? QStringLiteral("JetBrains Mono") : QStringLiteral("Inter"));
        EXPECT_EQ(face.fixedPitch(), c.monospaced) << c.size;
        EXPECT_EQ(face.pixelSize(), c.size);
    }
    // Built once: the same font every time.
    EXPECT_EQ(&OverlayStyle::body(), &OverlayStyle::body());
}

// A label draws in the colour it was given wherever it stands: inside a button it would otherwise take
// the button's text colour from the window.
TEST(TextLabel, KeepsItsColourInsideAButton)
{
    QPushButton button;
    OverlayPalette::apply(button);
    QLabel* label = TextLabel::plain(QStringLiteral("Current"), OverlayStyle::title(), Qt::red, TextLabel::Lines::one, &button);
    label->adjustSize();
    const QImage image = label->grab().toImage();
    int red = 0;
    int white = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor seen = image.pixelColor(x, y);
            red += seen.red() > 200 && seen.green() < 60 ? 1 : 0;
            white += seen.red() > 200 && seen.green() > 200 ? 1 : 0;
        }
    }
    EXPECT_GT(red, 0);
    EXPECT_EQ(white, 0);
}

// Once a window's palette reaches a field, a style sheet's text colour would take over the placeholder's: the
// placeholder keeps the look's colour, or half the text's, enabled and disabled.
TEST(LineField, DrawsItsPlaceholderInTheLooksColours)
{
    const Theme::Rgba red{1, 0, 0};
    const Theme::Rgba green{0, 1, 0};
    const Theme::Rgba blue{0, 0, 1};
    const struct {
        Theme::FieldLook look;
        bool enabled;
        Theme::Rgba shown;
    } cases[] = {
        {{.height = 30, .text = green, .placeholder = red}, true, red},
        {{.height = 30, .text = green}, true, green},
        {{.height = 30, .text = green, .disabled = blue}, false, blue},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown.color().name().toStdString());
        QWidget window;
        auto* field = new LineField(c.look, OverlayStyle::title(), QStringLiteral("Placeholder"), &window);
        field->setFixedWidth(200);
        field->setEnabled(c.enabled);
        window.resize(field->width(), field->height());
        OverlayPalette::apply(window);
        QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        window.render(&image);
        int shown = 0;
        int other = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor seen = image.pixelColor(x, y);
                const int strongest = std::max({seen.red(), seen.green(), seen.blue()});
                if (strongest < 40) {
                    continue;
                }
                const int wanted = c.shown.red > 0 ? seen.red() : c.shown.green > 0 ? seen.green() : seen.blue();
                (wanted == strongest ? shown : other) += 1;
            }
        }
        EXPECT_GT(shown, 0);
        EXPECT_EQ(other, 0);
    }
}

TEST(Symbols, EveryNameHasAGlyphOrADrawing)
{
    QSet<QString> names;
    QFont icons;
    icons.setFamilies({Symbols::iconFamily()});
    icons.setPixelSize(24);
    EXPECT_EQ(QFontInfo(icons).family(), QStringLiteral("Material Icons"));
    const QRawFont raw = QRawFont::fromFont(icons);
    for (const Symbols::Symbol& symbol : Symbols::table()) {
        EXPECT_FALSE(names.contains(symbol.name)) << symbol.name.toStdString();
        names.insert(symbol.name);
        if (symbol.drawing == Symbols::Drawing::glyph) {
            EXPECT_TRUE(raw.supportsCharacter(symbol.glyph)) << symbol.name.toStdString();
        }
        // Something is drawn, and only inside the box.
        QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            Symbols::draw(painter, symbol.name, QRectF(8, 8, 24, 24), Qt::white);
        }
        int inside = 0;
        int outside = 0;
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 40; ++x) {
                const bool lit = qAlpha(image.pixel(x, y)) > 0;
                (QRect(7, 7, 26, 26).contains(x, y) ? inside : outside) += lit ? 1 : 0;
            }
        }
        EXPECT_GT(inside, 20) << symbol.name.toStdString();
        EXPECT_EQ(outside, 0) << symbol.name.toStdString();
    }
    for (const char* drawn : {"moon.zzz.fill", "arrow.counterclockwise.circle", "rectangle.split.2x1.fill"}) {
        ASSERT_TRUE(Symbols::find(drawn)) << drawn;
        EXPECT_NE(Symbols::find(drawn)->drawing, Symbols::Drawing::glyph) << drawn;
    }
    for (const char* used : {"checkmark.circle.fill", "exclamationmark.circle.fill", "xmark", "plus", "gearshape",
                             "chevron.right", "ellipsis", "folder.fill", "arrow.down"}) {
        EXPECT_TRUE(Symbols::find(used)) << used;
    }
    EXPECT_FALSE(Symbols::find("no.such.symbol"));
}

TEST(FrameTicker, FramesComeFromTheSharedClockUntilStopped)
{
    ManualClock clock;
    FrameTicker& ticker = FrameTicker::shared();
    int frames = 0;
    FrameTicker::Subscription subscription = 0;
    subscription = ticker.subscribe(platform::Millis(10), nullptr, [&] {
        if (++frames == 3) {
            ticker.unsubscribe(subscription);
        }
    });
    clock.advance(platform::Millis(9));
    EXPECT_EQ(frames, 0);
    clock.advance(platform::Millis(100));
    EXPECT_EQ(frames, 3);
    EXPECT_FALSE(ticker.isActive(subscription));

    auto guard = std::make_unique<QObject>();
    const auto guarded = ticker.subscribe(platform::Millis(10), guard.get(), [&] { ++frames; });
    clock.advance(platform::Millis(10));
    EXPECT_EQ(frames, 4);
    guard.reset();
    clock.advance(platform::Millis(50));
    EXPECT_EQ(frames, 4);
    EXPECT_EQ(clock.pendingCount(), 0u);
    ticker.unsubscribe(guarded);
}

TEST(FrameTicker, ReduceMotionComesFromTheWindowSystem)
{
    FrameTicker& ticker = FrameTicker::shared();
    {
        FakeWindowSystem windows;
        ticker.setWindowSystem(&windows);
        EXPECT_FALSE(ticker.reduceMotion());
        windows.setReduceMotion(true);
        EXPECT_TRUE(ticker.reduceMotion());
    }
    EXPECT_FALSE(ticker.reduceMotion());  // gone with its window system
}

// All animations share one wake-up at the earliest due frame, and none is left while nothing animates.
TEST(FrameTicker, OneWakeServesEverySubscription)
{
    ManualClock clock;
    FrameTicker& ticker = FrameTicker::shared();
    QStringList frames;
    const auto fast = ticker.subscribe(platform::Millis(10), nullptr, [&] { frames.append("fast"); });
    const auto slow = ticker.subscribe(platform::Millis(25), nullptr, [&] { frames.append("slow"); });
    auto guard = std::make_unique<QObject>();
    ticker.subscribe(platform::Millis(10), guard.get(), [&] { frames.append("guarded"); });
    EXPECT_EQ(clock.pendingCount(), 1u);
    EXPECT_EQ(clock.nextDue(), clock.now().addMSecs(10));

    clock.advance(platform::Millis(30));
    EXPECT_EQ(frames, (QStringList{"fast", "guarded", "fast", "guarded", "slow", "fast", "guarded"}));
    EXPECT_EQ(clock.pendingCount(), 1u);

    frames.clear();
    guard.reset();
    ticker.unsubscribe(fast);
    clock.advance(platform::Millis(20));
    EXPECT_EQ(frames, QStringList{"slow"});
    ticker.unsubscribe(slow);
    EXPECT_EQ(clock.pendingCount(), 0u);

    // A subscription made inside a frame joins the same wake.
    int inner = 0;
    FrameTicker::Subscription outer = 0;
    FrameTicker::Subscription joined = 0;
    outer = ticker.subscribe(platform::Millis(10), nullptr, [&] {
        ticker.unsubscribe(outer);
        joined = ticker.subscribe(platform::Millis(5), nullptr, [&] { ++inner; });
    });
    clock.advance(platform::Millis(10));
    EXPECT_EQ(clock.pendingCount(), 1u);
    clock.advance(platform::Millis(10));
    EXPECT_EQ(inner, 2);
    ticker.unsubscribe(joined);
    EXPECT_EQ(clock.pendingCount(), 0u);
}

// A clock installed after a subscription (each test installs its own) still gets the ticker's wake.
TEST(FrameTicker, FollowsAReplacedClock)
{
    FrameTicker& ticker = FrameTicker::shared();
    int frames = 0;
    FrameTicker::Subscription subscription = 0;
    {
        ManualClock first;
        subscription = ticker.subscribe(platform::Millis(10), nullptr, [&] { ++frames; });
        first.advance(platform::Millis(10));
        ASSERT_EQ(frames, 1);
        ticker.unsubscribe(subscription);
    }
    ManualClock second;
    frames = 0;
    subscription = ticker.subscribe(platform::Millis(10), nullptr, [&] { ++frames; });
    second.advance(platform::Millis(20));
    EXPECT_EQ(frames, 2);
    ticker.unsubscribe(subscription);
    EXPECT_EQ(second.pendingCount(), 0u);
}

// Both forms of the one tween: a painted number and a progress with an end, with and without Reduce Motion.
TEST(Transition, NumbersAndProgressHonourReduceMotion)
{
    ManualClock clock;
    FakeWindowSystem windows;
    FrameTicker::shared().setWindowSystem(&windows);
    QWidget owner;
    for (const bool reduce : {false, true}) {
        windows.setReduceMotion(reduce);
        Transition number;
        number.animateTo(1, platform::Millis(100), QEasingCurve(QEasingCurve::Linear), owner);
        EXPECT_EQ(number.isRunning(), !reduce);
        clock.advance(platform::Millis(48));
        EXPECT_DOUBLE_EQ(number.value(), reduce ? 1 : 0.48);
        clock.advance(platform::Millis(100));
        EXPECT_DOUBLE_EQ(number.value(), 1);
        EXPECT_FALSE(number.isRunning());

        Transition progress;
        QList<double> steps;
        int done = 0;
        progress.start(platform::Millis(40), &owner, [&](double x) { steps.append(x); }, [&] { ++done; });
        EXPECT_TRUE(steps.isEmpty()) << "the first step comes with the first frame";
        clock.advance(platform::Millis(100));
        EXPECT_EQ(steps, reduce ? QList<double>{1} : (QList<double>{0.4, 0.8, 1}));
        EXPECT_EQ(done, 1);
        EXPECT_FALSE(progress.isRunning());
    }
    FrameTicker::shared().setWindowSystem(nullptr);
}

// Outside sentences are capped in lines as well as in characters: a few hundred characters can be as many
// line breaks, of any kind, and a label of that many lines would push everything below it out of its
// window. The tooltip, which shows more, is capped in lines too.
TEST(TextLabel, OutsideSentencesAreCappedInLines)
{
    const auto lineCount = [](const QString& text) { return text.count(QLatin1Char('\n')) + 1; };
    const auto unisolated = [](QString text) { return text.remove(QChar(0x2068)).remove(QChar(0x2069)); };
    const QString ellipsis(QChar(0x2026));
    const struct {
        const char* name;
        QString sentence;
        QString shown;  // empty: the first lines of many, cut with "…"
    } cases[] = {
        {"line feeds", QStringLiteral("x\n").repeated(400), {}},
        {"carriage returns and line feeds", QStringLiteral("x\r\n").repeated(400), {}},
        {"carriage returns", QStringLiteral("x\r").repeated(400), {}},
        {"line separators", QStringLiteral("x\u2028").repeated(400), {}},
        {"paragraph separators", QStringLiteral("x\u2029").repeated(400), {}},
        {"vertical tabs and form feeds", QStringLiteral("x\v").repeated(200) + QStringLiteral("x\f").repeated(200), {}},
        {"empty lines after the last", QStringLiteral("a\nb\nc\nd") + QStringLiteral("\n").repeated(400), QStringLiteral("a\nb\nc\nd")},
        {"as many lines as shown", QStringLiteral("a\nb\nc\nd"), QStringLiteral("a\nb\nc\nd")},
        // A tab stop is wide: a line of tabs wraps to dozens of lines.
        {"tabs", QStringLiteral("\t").repeated(2000),
         QString(TextLabel::charactersPerLine * TextLabel::sentenceLines, QLatin1Char(' ')) + ellipsis},
    };
    for (const auto& c : cases) {
        for (const bool selectable : {false, true}) {
            QLabel label;
            label.setWordWrap(true);
            label.setFont(OverlayStyle::metadata());
            if (selectable) {
                TextLabel::makeSelectable(label);
            }
            TextLabel::setSentence(label, c.sentence);
            const QString shown = unisolated(label.text());
            if (c.shown.isEmpty()) {
                EXPECT_EQ(shown, QStringLiteral("x\nx\nx\nx") + ellipsis) << c.name;
            } else {
                EXPECT_EQ(shown, c.shown) << c.name;
            }
            const int lineHeight = QFontMetrics(label.font()).lineSpacing();
            EXPECT_LE(label.heightForWidth(482), TextLabel::sentenceLines * lineHeight + lineHeight / 2) << c.name;
            EXPECT_FALSE(Qt::mightBeRichText(label.toolTip())) << c.name;
            EXPECT_LE(lineCount(label.toolTip()), TextLabel::describedLines) << c.name;
        }
    }
}

// A label its window clamps to a few lines shows a text that goes on with "…" on the last of them, whatever
// makes it long (line breaks, long lines, one word wider than the label), and is never clipped below it; a
// text that fits shows whole. It cuts again at a new width.
TEST(TextLabel, AClampedLabelShowsThatItsTextGoesOn)
{
    const QString ellipsis(QChar(0x2026));
    const struct {
        const char* name;
        QString sentence;
        bool cut;
    } cases[] = {
        {"many lines", QStringLiteral("refused\n").repeated(400), true},
        {"long lines", QStringLiteral("no route to host ").repeated(3000), true},
        {"one long word", QStringLiteral("x").repeated(3000), true},
        {"a short sentence", QStringLiteral("Couldn't send: no route to host."), false},
    };
    constexpr int lines = 3;
    for (const auto& c : cases) {
        for (const bool selectable : {false, true}) {
            QLabel label;
            label.setAttribute(Qt::WA_DontShowOnScreen);
            label.setWordWrap(true);
            label.setFont(OverlayStyle::metadata());
            if (selectable) {
                TextLabel::makeSelectable(label);
            }
            TextLabel::clampLines(label, lines);
            TextLabel::setSentence(label, c.sentence);
            label.resize(482, label.maximumHeight());
            label.show();
            const int room = label.maximumHeight();
            EXPECT_LE(room, int(std::ceil(lines * QFontMetricsF(label.font()).lineSpacing()))) << c.name;
            for (const int width : {482, 300}) {
                label.resize(width, room);
                const QString shown = label.text();
                EXPECT_EQ(shown.endsWith(ellipsis), c.cut) << c.name << " at " << width;
                EXPECT_LE(label.heightForWidth(width), room) << c.name << " at " << width;
                if (!c.cut) {
                    EXPECT_TRUE(shown.contains(c.sentence)) << c.name;
                }
            }
        }
    }
}

// The indicator shows only while there is something to scroll, and its thumb keeps a gap from the content.
TEST(PanelScrollArea, ShowsItsIndicatorOnlyWhenThereIsSomethingToScroll)
{
    const Theme::ScrollIndicator& look = Theme::scrollIndicator;
    for (const int contentHeight : {120, 600}) {
        PanelScrollArea area;
        auto* content = new QWidget;
        content->setMinimumHeight(contentHeight);
        area.setContent(content);
        area.resize(300, 200);
        area.show();
        QCoreApplication::sendPostedEvents();
        const bool scrolls = contentHeight > 200;
        EXPECT_EQ(area.verticalScrollBar()->isVisible(), scrolls) << contentHeight;
        EXPECT_EQ(area.viewport()->width(), scrolls ? 300 - look.width - look.gap : 300) << contentHeight;
        if (scrolls) {
            QScrollBar& bar = *area.verticalScrollBar();
            const QImage drawn = bar.grab().toImage();
            EXPECT_EQ(drawn.width(), look.width + look.gap);
            EXPECT_EQ(drawn.pixelColor(look.gap / 2, look.minimumThumb / 2).alpha(), 0) << "the gap";
            EXPECT_GT(drawn.pixelColor(look.gap + look.width / 2, look.minimumThumb / 2).alpha(), 0) << "the thumb";
        }
    }
}

// A scrolling middle that ends on whole rows: while its content does not fit, the view shows only the
// widgets and rows it holds whole and ends on a gap, at the start as at the end, and shows all once the
// content fits. A row of widgets side by side goes whole with its box, not only with its text.
TEST(PanelScrollArea, EndsOnAGapBetweenWholeRows)
{
    // Rows 30 high, 15 apart: 0, 45, 90, 135, 180 (a row of widgets side by side), 225 … 360.
    const auto middle = [](int height) {
        auto area = std::make_unique<PanelScrollArea>();
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(15);
        for (int index = 0; index < 9; ++index) {
            auto* row = new QWidget;
            row->setFixedHeight(30);
            if (index == 4) {
                // Two lines stacked beside a switch, inside the row's box.
                auto* line = new QHBoxLayout(row);
                line->setContentsMargins(0, 7, 0, 7);
                auto* lines = new QVBoxLayout;
                lines->setSpacing(0);
                for (int stacked = 0; stacked < 2; ++stacked) {
                    auto* text = new QWidget;
                    text->setFixedHeight(8);
                    lines->addWidget(text);
                }
                line->addLayout(lines, 1);
                auto* control = new QWidget;
                control->setFixedSize(20, 16);
                line->addWidget(control);
            }
            column->addWidget(row);
        }
        area->setContent(content);
        // Solid white where the content is drawn.
        content->setAutoFillBackground(true);
        QPalette solid = content->palette();
        solid.setColor(QPalette::Window, Qt::white);
        content->setPalette(solid);
        area->resize(300, height);
        return area;
    };
    const auto drawn = [](const PanelScrollArea& area, const QImage& image, int y) {
        return Gallery::at(image, QPointF(area.viewport()->width() / 2.0, y)).alpha() == 255;
    };
    const std::unique_ptr<PanelScrollArea> area = middle(200);
    const struct {
        int scrolled;
        QList<int> shown;
        QList<int> hidden;
    } cases[] = {
        // The view's end cuts the row at 180: it ends on the gap above it, the row's box with its text gone.
        {0, {0, 164, 179}, {181, 190, 199}},
        // Scrolled to its end (190), the cut row at the start goes instead and the last row shows whole.
        {190, {20, 100, 199}, {0, 10, 19}},
        // Scrolled to 50: the start cuts the row at 45, the end the row at 225.
        {50, {26, 100, 174}, {0, 24, 176, 199}},
    };
    for (const auto& c : cases) {
        area->verticalScrollBar()->setValue(c.scrolled);
        const QImage image = Gallery::render(*area);
        ASSERT_EQ(area->verticalScrollBar()->value(), c.scrolled);
        for (const int y : c.shown) {
            EXPECT_TRUE(drawn(*area, image, y)) << "scrolled " << c.scrolled << ", y " << y;
        }
        for (const int y : c.hidden) {
            EXPECT_FALSE(drawn(*area, image, y)) << "scrolled " << c.scrolled << ", y " << y;
        }
    }
    // Content that fits shows whole: nothing is cut, nothing hidden.
    const std::unique_ptr<PanelScrollArea> tall = middle(400);
    const QImage fits = Gallery::render(*tall);
    for (const int y : {0, 199, 370, 399}) {
        EXPECT_TRUE(drawn(*tall, fits, y)) << y;
    }
}

// Where the view ends on whole rows inside a box, the box closes at the cut, rounded as at its own ends, its
// padding (none here) past the last row it shows, at the foot of the view as at its head once scrolled, and
// so where the view's edge falls between two rows and cuts none; and the view never ends on a box's padding
// alone, which would show an empty sliver of the box. At every scale the screen draws.
TEST(PanelScrollArea, ABoxItCutsClosesAtTheCutAndLeavesNoSliver)
{
    const Theme::CardLook look{12, 0, Theme::palette.white, Theme::clear};
    // A box of eight rows 30 high, 10 apart (0, 40, 80 …), after `above` points of a plain block and 10 of gap.
    const auto middle = [&](int above, int padding) {
        auto area = std::make_unique<PanelScrollArea>();
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        if (above > 0) {
            auto* block = new QWidget;
            block->setFixedHeight(above);
            column->addWidget(block);
        }
        auto* box = new CardBox(look);
        auto* rows = new QVBoxLayout(box);
        rows->setContentsMargins(look.radius, padding, look.radius, padding);
        rows->setSpacing(10);
        for (int index = 0; index < 8; ++index) {
            // Each row drawn grey, so that what lies out of sight is not blank.
            auto* row = new QWidget;
            row->setFixedHeight(30);
            row->setAutoFillBackground(true);
            QPalette grey = row->palette();
            grey.setColor(QPalette::Window, Qt::gray);
            row->setPalette(grey);
            rows->addWidget(row);
        }
        column->addWidget(box);
        area->setContent(content);
        return area;
    };
    const auto alpha = [](const QImage& image, double x, double y) { return Gallery::at(image, QPointF(x, y)).alpha(); };
    const struct {
        int above;
        int padding;
        int view;
        int scrolled;
        int y;       // a line of the view that shows the box's edge, or nothing
        bool edge;   // the box's closed edge lies there: its corner clear, its middle drawn a line inside
        int inside;  // toward the inside of the box
    } cases[] = {
        // The foot cuts the row at 160: the box closes at the foot of the row above it, at 150, its corner rounded.
        {0, 0, 185, 0, 149, true, -3},
        // Scrolled to 50, the head cuts the row at 40: the box closes at the top of the row below it, at 80.
        {0, 0, 185, 50, 30, true, 3},
        // A plain block of 150, then the box: the foot would cut its first row and show only its padding.
        {150, 8, 185, 0, 163, false, 0},
        // The foot falls between the rows at 120 and 160, the head between those at 0 and 40 once scrolled
        // to 35, and both so at the middle: no row is cut, and the box closes at the rows beside the gap.
        {0, 0, 155, 0, 149, true, -3},
        {0, 0, 155, 35, 5, true, 3},
        {0, 0, 80, 155, 5, true, 3},
        {0, 0, 80, 155, 74, true, -3},
    };
    for (const auto& c : cases) {
        for (const double scale : {1.0, 1.5, 2.0}) {
            SCOPED_TRACE(testing::Message() << "view " << c.view << ", scrolled " << c.scrolled << ", y " << c.y << ", scale " << scale);
            const std::unique_ptr<PanelScrollArea> area = middle(c.above, c.padding);
            area->resize(300, c.view);
            (void)Gallery::render(*area);  // laid out, so that it can scroll
            area->verticalScrollBar()->setValue(c.scrolled);
            const QImage image = Gallery::render(*area, scale);
            ASSERT_EQ(area->verticalScrollBar()->value(), c.scrolled);
            const double across = area->viewport()->width() / 2.0;
            if (c.edge) {
                EXPECT_EQ(alpha(image, 0.5, c.y + 0.5), 0) << "a rounded corner at the cut";
                EXPECT_EQ(alpha(image, across, c.y + c.inside + 0.5), 255) << "the box drawn up to the cut";
            } else {
                EXPECT_EQ(alpha(image, across, c.y + 0.5), 0) << "no sliver of the box";
            }
        }
    }
}

// Text is rows of lines: a long paragraph in a box, a label or a read-only text view, that the view's edge
// cuts shows the lines it holds in view, the edge falling between two of them, at the top, the middle and
// the end of the view's scroll; no more than a line and the box's padding stands blank, and the box closes
// at the cut.
TEST(PanelScrollArea, CutsAParagraphBetweenItsLines)
{
    const QString text = QStringLiteral("The parser drops the last record when the input ends without a line break. ").repeated(30);
    const Theme::CardLook look{12, 10, Theme::palette.white.opacity(0.1), Theme::clear};
    enum class Kind { label, view };
    for (const Kind kind : {Kind::label, Kind::view}) {
        PanelScrollArea area;
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        auto* box = new CardBox(look);
        auto* inside = new QVBoxLayout(box);
        inside->setContentsMargins(10, 10, 10, 10);
        QWidget* paragraph = nullptr;
        if (kind == Kind::label) {
            paragraph = TextLabel::plain(text, OverlayStyle::body(), Qt::white, TextLabel::Lines::wrapped);
        } else {
            auto* view = new QTextEdit;
            view->setReadOnly(true);
            view->setFrameShape(QFrame::NoFrame);
            view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            view->setFont(OverlayStyle::body());
            view->setPlainText(text);
            view->document()->setTextWidth(260);
            view->setFixedHeight(int(view->document()->size().height()));
            paragraph = view;
        }
        inside->addWidget(paragraph);
        const auto plainLine = [](const char* words) {
            return static_cast<QWidget*>(TextLabel::plain(QString::fromLatin1(words), OverlayStyle::body(), Qt::white, TextLabel::Lines::one));
        };
        for (QWidget* each : {plainLine("Above"), static_cast<QWidget*>(box), plainLine("Below")}) {
            column->addWidget(each);
        }
        area.setContent(content);
        area.resize(300, 200);
        (void)Gallery::render(area);
        QScrollBar& bar = *area.verticalScrollBar();
        ASSERT_GT(bar.maximum(), 200);
        const int line = QFontMetrics(OverlayStyle::body()).lineSpacing();
        for (const int scrolled : {bar.maximum() / 3, bar.maximum() / 2, bar.maximum()}) {
            SCOPED_TRACE(testing::Message() << (kind == Kind::label ? "label" : "text view") << ", scrolled to " << scrolled);
            bar.setValue(scrolled);
            (void)Gallery::render(area);
            EXPECT_EQ(Gallery::cutAtTheEdge(area).join(", ").toStdString(), "");
            EXPECT_EQ(Gallery::blanksWhereMasked(area).join(", ").toStdString(), "");
            EXPECT_LE(Gallery::tallestBlankIn(area), line + 12 + 10);
            EXPECT_NE(WholeRows::shownPart(*box), box->rect()) << "the box closes at the cut";
        }
    }
}

// A row side by side whose text runs over several lines, with a button (or a symbol it paints) centred
// beside them: the view's edge falls between the lines, never hiding them all with what stands beside
// them, which shows only while whole. Each row stands between plain blocks, its edge cut 1 point into
// its first line at the top, or into its last at the foot, or between its first two lines.
TEST(PanelScrollArea, CutsARowBetweenItsLinesAndHidesWhatStandsBesideThem)
{
    // A row that paints three lines and a symbol centred on them, and tells where.
    constexpr int line = 18;
    class Painted final : public QWidget {
    public:
        Painted()
        {
            setFixedHeight(3 * line + 8);
            WholeRows::setLines(
                *this, [] { return QList<WholeRows::Line>{{4, 4 + line}, {4 + line, 4 + 2 * line}, {4 + 2 * line, 4 + 3 * line}}; },
                [this] { return QList<QRect>{symbol()}; });
        }
        [[nodiscard]] QRect symbol() const { return {0, height() / 2 - 15, 30, 30}; }

    protected:
        void paintEvent(QPaintEvent*) override
        {
            QPainter painter(this);
            painter.setFont(OverlayStyle::body());
            painter.setPen(Qt::white);
            for (int i = 0; i < 3; ++i) {
                painter.drawText(QRect(40, 4 + i * line, width() - 40, line), Qt::AlignVCenter, QStringLiteral("line %1").arg(i + 1));
            }
            if (WholeRows::shownPart(*this).contains(symbol())) {
                painter.fillRect(symbol(), Qt::white);
            }
        }
    };
    enum class Kind { label, painted };
    const struct {
        const char* name;
        bool foot;   // the foot cuts it, not the top
        int into;    // how far the edge falls into its text
    } cases[] = {
        {"the top cuts its first line", false, 1},
        {"the top falls between its first two lines", false, 0},
        {"the foot cuts its last line", true, 1},
    };
    for (const Kind kind : {Kind::label, Kind::painted}) {
        PanelScrollArea area;
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        const auto block = [] {
            auto* plain = TextLabel::plain(QStringLiteral("A line between"), OverlayStyle::body(), Qt::white, TextLabel::Lines::one);
            plain->setFixedHeight(40);
            return plain;
        };
        for (int i = 0; i < 4; ++i) {
            column->addWidget(block());
        }
        auto* row = new QWidget;
        auto* beside = new QHBoxLayout(row);
        beside->setContentsMargins(0, 0, 0, 0);
        QWidget* text = nullptr;
        Painted* painted = nullptr;
        if (kind == Kind::label) {
            auto* label = new QLabel(QStringLiteral("ssh: connect to host\nerr.example port 22:\nConnection refused."));
            label->setFont(OverlayStyle::body());
            text = label;
        } else {
            text = painted = new Painted;
        }
        beside->addWidget(text, 1);
        auto* button = new QPushButton(QStringLiteral("Retry"));
        button->setFixedSize(70, 36);
        button->setFont(OverlayStyle::body());
        beside->addWidget(button, 0, Qt::AlignVCenter);
        column->addWidget(row);
        for (int i = 0; i < 4; ++i) {
            column->addWidget(block());
        }
        area.setContent(content);
        area.resize(300, 150);
        (void)Gallery::render(area);
        const std::optional<QList<WholeRows::Line>> lines = WholeRows::linesOf(*text, *content);
        ASSERT_TRUE(lines && lines->size() == 3);
        const int top = row->y();
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << (kind == Kind::label ? "a label, " : "a painted row, ") << c.name);
            const int edge = c.foot ? lines->at(2).first + c.into : (c.into ? lines->at(0).first + c.into : lines->at(1).first);
            area.verticalScrollBar()->setValue(c.foot ? edge - area.viewport()->height() : edge);
            (void)Gallery::render(area);
            EXPECT_EQ(Gallery::blanksWhereMasked(area).join(", ").toStdString(), "");
            EXPECT_EQ(Gallery::cutAtTheEdge(area).join(", ").toStdString(), "");
            // The lines the edge never reached show.
            const int scrolled = area.verticalScrollBar()->value();
            const QRect shown = area.viewport()->mask().isEmpty() ? area.viewport()->rect() : area.viewport()->mask().boundingRect();
            const WholeRows::Line reached = lines->at(1);
            EXPECT_LE(shown.top(), reached.first - scrolled);
            EXPECT_GE(shown.bottom() + 1, reached.second - scrolled);
            // What stands beside them, cut by the edge, is hidden; the row itself is not hidden whole.
            const QRect buttonBox(button->mapTo(area.viewport(), QPoint()), button->size());
            const bool buttonCut = buttonBox.top() < shown.top() || buttonBox.bottom() > shown.bottom();
            EXPECT_TRUE(buttonCut);
            EXPECT_FALSE(button->mask().isEmpty()) << "the cut button is masked away";
            EXPECT_TRUE((button->mask() & button->rect()).isEmpty());
            if (painted) {
                EXPECT_FALSE(WholeRows::shownPart(*painted).contains(painted->symbol())) << "the painted symbol is told it is cut";
            }
        }
        // Scrolled back to where the row stands whole: all of it shows.
        area.verticalScrollBar()->setValue(top - 10);
        (void)Gallery::render(area);
        EXPECT_TRUE(button->mask().isEmpty());
        if (painted) {
            EXPECT_TRUE(WholeRows::shownPart(*painted).contains(painted->symbol()));
        }
    }
}

// A small box that closes at a cut (a section of two rows, a checkbox and a caption) between lines of text:
// an edge that cuts it shows the rows that have their padding in view with them, half of it at least, and
// closes the box past them, rather than hiding it whole over a blank; one that leaves no row room for that
// hides it whole, as any row. The box is 68 high: padding 8, a row of 24, 4 of spacing, a row of 24, padding 8.
TEST(PanelScrollArea, ShowsTheRowsOfASmallBoxItCutsThatHaveTheirPadding)
{
    const Theme::CardLook look{8, 8, Theme::palette.white, Theme::clear};
    const struct {
        const char* name;
        bool foot;  // the foot cuts it, not the top
        int into;   // how far into the box the edge falls
        int shown;  // the row nearest the cut that shows, the box closed past it: 0 or 1, or -1 for none
        int gap;    // between that row and the box's closed edge
    } cases[] = {
        {"the foot falls in its padding below the last row, half of it in view", true, 64, 1, 4},
        {"the foot falls in its padding below the last row, short of half of it", true, 63, 0, 8},
        {"the top falls in its padding above the first row, short of half of it", false, 5, 1, 8},
        {"the top falls in its padding above the first row, half of it in view", false, 4, 0, 4},
        {"the foot cuts its last row", true, 50, 0, 8},
        {"the top cuts its first row", false, 20, 1, 8},
        {"the foot falls 1 point below its first row", true, 33, -1, 0},
        {"the top cuts its last row", false, 40, -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PanelScrollArea area;
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        const auto line = [] {
            return TextLabel::plain(QStringLiteral("A line around it"), OverlayStyle::body(), Qt::white, TextLabel::Lines::one);
        };
        for (int i = 0; i < 8; ++i) {
            column->addWidget(line());
        }
        auto* box = new CardBox(look);
        box->setFixedHeight(68);
        auto* inside = new QVBoxLayout(box);
        inside->setContentsMargins(8, 8, 8, 8);
        inside->setSpacing(4);
        QList<QLabel*> rows;
        for (const char* text : {"Resume an existing conversation", "A caption under it"}) {
            auto* row = TextLabel::plain(QString::fromLatin1(text), OverlayStyle::body(), Qt::black, TextLabel::Lines::one);
            row->setFixedHeight(24);
            inside->addWidget(row);
            rows << row;
        }
        column->addWidget(box);
        for (int i = 0; i < 8; ++i) {
            column->addWidget(line());
        }
        area.setContent(content);
        area.resize(300, 260);
        (void)Gallery::render(area);
        const int top = box->mapTo(content, QPoint()).y();
        const int edge = top + c.into;
        area.verticalScrollBar()->setValue(c.foot ? edge - area.viewport()->height() : edge);
        (void)Gallery::render(area);
        ASSERT_EQ(area.verticalScrollBar()->value(), c.foot ? edge - area.viewport()->height() : edge);
        EXPECT_EQ(Gallery::blanksWhereMasked(area).join(", ").toStdString(), "");
        EXPECT_EQ(Gallery::cutAtTheEdge(area).join(", ").toStdString(), "");
        EXPECT_EQ(Gallery::boxesAtTheEdge(area).join(", ").toStdString(), "");
        const QRegion shown = area.viewport()->mask().isEmpty() ? QRegion(area.viewport()->rect()) : area.viewport()->mask();
        for (int i = 0; i < rows.size(); ++i) {
            const QRect rowBox(rows[i]->mapTo(area.viewport(), QPoint()), rows[i]->size());
            const QRegion own = rows[i]->mask().isEmpty() ? QRegion(rowBox) : rows[i]->mask().translated(rowBox.topLeft());
            const QRegion seen = QRegion(rowBox) & shown & own;
            EXPECT_EQ(seen == QRegion(rowBox), c.shown >= 0 && (c.foot ? i <= c.shown : i >= c.shown)) << "row " << i;
        }
        if (c.shown >= 0) {
            const QRect row(rows[c.shown]->mapTo(box, QPoint()), rows[c.shown]->size());
            const QRect closed = WholeRows::shownPart(*box);
            EXPECT_EQ(c.foot ? closed.bottom() - row.bottom() : row.top() - closed.top(), c.gap) << "the box closes its padding past the row";
        }
    }
}

// A box the view's edge cuts closes its own padding past the last whole line it shows (below it at the foot,
// above the first at the top), or at the view's edge where that leaves half of it at least: its fill shows
// there and nothing of the next line, a paragraph cut being hidden from its next line on. Boxes of a label's lines, of lines a widget paints and of rows of widgets,
// shorter and taller than the view, the edge 1 point into a line or between two; at every scale the screen
// draws. The layout check reads the padding.
TEST(PanelScrollArea, ABoxClosedAtACutKeepsItsPaddingPastItsText)
{
    constexpr int padding = 10;
    constexpr int line = 18;
    const Theme::CardLook look{8, 0, Theme::palette.white, Theme::clear};
    // Black lines on the white box: a line of text the box's padding must not show.
    class Painted final : public QWidget {
    public:
        explicit Painted(int count) : m_count(count)
        {
            setFixedHeight(count * line);
            WholeRows::setLines(*this, [count] {
                QList<WholeRows::Line> lines;
                for (int i = 0; i < count; ++i) {
                    lines.append({i * line, (i + 1) * line});
                }
                return lines;
            });
        }

    protected:
        void paintEvent(QPaintEvent*) override
        {
            QPainter painter(this);
            for (int i = 0; i < m_count; ++i) {
                painter.fillRect(QRect(0, i * line + 1, width(), line - 2), Qt::black);
            }
        }

    private:
        int m_count;
    };
    enum class Kind { label, painted, rows };
    const struct {
        const char* name;
        Kind kind;
        int lines;
    } boxes[] = {
        {"a label of 3 lines", Kind::label, 3},   {"a label of 20 lines", Kind::label, 20},
        {"3 painted lines", Kind::painted, 3},    {"20 painted lines", Kind::painted, 20},
        {"3 rows of widgets", Kind::rows, 3},     {"20 rows of widgets", Kind::rows, 20},
    };
    for (const auto& b : boxes) {
        PanelScrollArea area;
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        const auto block = [] {
            auto* plain = new QWidget;
            plain->setFixedHeight(200);
            return plain;
        };
        column->addWidget(block());
        auto* box = new CardBox(look);
        auto* inside = new QVBoxLayout(box);
        inside->setContentsMargins(padding, padding, padding, padding);
        inside->setSpacing(4);
        QList<WholeRows::Line> lines;
        QWidget* paragraph = nullptr;
        QList<QWidget*> rows;
        if (b.kind == Kind::label) {
            QStringList text;
            for (int i = 0; i < b.lines; ++i) {
                text << QStringLiteral("Line %1 of the paragraph").arg(i + 1);
            }
            paragraph = TextLabel::plain(text.join('\n'), OverlayStyle::body(), Qt::black, TextLabel::Lines::wrapped);
        } else if (b.kind == Kind::painted) {
            paragraph = new Painted(b.lines);
        } else {
            for (int i = 0; i < b.lines; ++i) {
                auto* row = new QWidget;
                row->setFixedHeight(line);
                row->setAutoFillBackground(true);
                QPalette black = row->palette();
                black.setColor(QPalette::Window, Qt::black);
                row->setPalette(black);
                rows << row;
                inside->addWidget(row);
            }
        }
        if (paragraph) {
            inside->addWidget(paragraph);
        }
        column->addWidget(box);
        column->addWidget(block());
        area.setContent(content);
        area.resize(300, 150);
        (void)Gallery::render(area);
        if (paragraph) {
            const std::optional<QList<WholeRows::Line>> told = WholeRows::linesOf(*paragraph, *content);
            ASSERT_TRUE(told && told->size() == b.lines) << b.name;
            lines = *told;
        } else {
            for (const QWidget* row : std::as_const(rows)) {
                const int top = row->mapTo(content, QPoint()).y();
                lines.append({top, top + row->height()});
            }
        }
        // A line in the middle of a tall box; in a short one, the last (the first at the top), so that a line
        // before it has the room for the padding.
        const int foot = b.lines > 3 ? b.lines / 2 : b.lines - 1;
        const int head = b.lines > 3 ? b.lines / 2 : 0;
        const struct {
            const char* name;
            bool foot;
            int edge;  // in the content
        } cuts[] = {
            {"the foot 1 point into a line", true, lines[foot].first + 1},
            {"the foot between two lines", true, lines[foot].first},
            {"the top 1 point into a line", false, lines[head].second - 1},
            {"the top between two lines", false, lines[head].second},
        };
        const int view = area.viewport()->height();
        for (const auto& c : cuts) {
            for (const double scale : {1.0, 1.5, 2.0}) {
                SCOPED_TRACE(testing::Message() << b.name << ", " << c.name << ", scale " << scale);
                area.verticalScrollBar()->setValue(c.foot ? c.edge - view : c.edge);
                const QImage image = Gallery::render(area, scale);
                const int scrolled = area.verticalScrollBar()->value();
                ASSERT_EQ(scrolled, c.foot ? c.edge - view : c.edge);
                EXPECT_EQ(Gallery::boxesAtTheEdge(area).join(", ").toStdString(), "");
                EXPECT_EQ(Gallery::cutAtTheEdge(area).join(", ").toStdString(), "");
                const QRect shown = WholeRows::shownPart(*box).translated(box->mapTo(area.viewport(), QPoint()));
                ASSERT_NE(shown.size(), box->size()) << "the box closes at the cut";
                // The band between the line shown nearest the cut and the closed edge: the box's white fill
                // across its middle, no line, as tall as the padding, or half of it at least where the box
                // closes at the view's edge.
                const int closed = c.foot ? shown.bottom() + 1 : shown.top();
                std::optional<WholeRows::Line> last;
                for (const auto& [top, bottom] : std::as_const(lines)) {
                    const WholeRows::Line each{top - scrolled, bottom - scrolled};
                    if (c.foot ? each.second <= closed && (!last || each.second > last->second)
                               : each.first >= closed && (!last || each.first < last->first)) {
                        last = each;
                    }
                }
                ASSERT_TRUE(last.has_value()) << "a line shows";
                const int band = c.foot ? last->second : closed;
                const int height = c.foot ? closed - last->second : last->first - closed;
                EXPECT_GE(height, (padding + 1) / 2);
                EXPECT_TRUE(height == padding || closed == (c.foot ? view : 0)) << "the band " << height << " high";
                // Inside the pixel of row y and column x at every scale (Gallery::at rounds to the nearest).
                const auto colour = [&](int x, int y) { return Gallery::at(image, QPointF(x + 0.25, y + 0.25)); };
                for (int y = band; y < band + height; ++y) {
                    for (const int x : {padding + 4, 150, 300 - padding - 20}) {
                        EXPECT_EQ(colour(x, y), QColor(Qt::white)) << "the padding at " << x << ", " << y;
                    }
                }
                // Past the closed edge, nothing, where the view goes on; before the padding, the line shown.
                if (closed != (c.foot ? view : 0)) {
                    EXPECT_EQ(colour(150, c.foot ? closed : closed - 1).alpha(), 0);
                }
                bool ink = false;
                for (int y = last->first; y < last->second; ++y) {
                    ink = ink || colour(padding + 2, y).lightness() < 128 || colour(padding + 40, y).lightness() < 128;
                }
                EXPECT_TRUE(ink) << "a line stands by the padding";
            }
        }
    }
}

// A menu's checkable item wears the kit's checkbox: unchecked, an edged box that reads as a control, not the
// desktop's dark square that reads as disabled; checked, the accent's box with its tick.
TEST(DestructiveMenuStyle, ACheckableItemWearsTheKitsCheckbox)
{
    QMenu menu;
    OverlayPalette::apply(menu);
    DestructiveMenuStyle::apply(menu);
    QAction* off = menu.addAction(QStringLiteral("Show background activity"));
    off->setCheckable(true);
    QAction* on = menu.addAction(QStringLiteral("Follow the agent"));
    on->setCheckable(true);
    on->setChecked(true);
    const QImage image = Gallery::render(menu);
    Gallery::save(image, QStringLiteral("menu-check-items"));
    // The box stands before the item's text: the item's first square.
    const auto box = [&menu](QAction* action) {
        const QRect item = menu.actionGeometry(action);
        return QRect(item.topLeft(), QSize(item.height(), item.height()));
    };
    const auto count = [&image](const QRect& area, const std::function<bool(const QColor&)>& test) {
        int found = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                found += test(image.pixelColor(x, y)) ? 1 : 0;
            }
        }
        return found;
    };
    const QColor accent = Theme::checkBox.on.color();
    const auto isAccent = [&accent](const QColor& c) {
        return std::abs(c.red() - accent.red()) < 24 && std::abs(c.green() - accent.green()) < 24 &&
               std::abs(c.blue() - accent.blue()) < 24;
    };
    EXPECT_GT(count(box(on), isAccent), 20) << "the checked box";
    EXPECT_EQ(count(box(off), isAccent), 0);
    // The unchecked box's edge: its half-opaque white lies far above the menu's dark fill.
    EXPECT_GT(count(box(off), [](const QColor& c) { return qGray(c.rgb()) > 100; }), 8) << "the unchecked box's edge";
}

// A destructive item reads in the kit's red on the menu; under the highlight it is white as every other
// item is, since no red reads on the blue.
TEST(DestructiveMenuStyle, ADestructiveItemIsRedOnTheMenuAndWhiteUnderTheHighlight)
{
    QMenu menu;
    OverlayPalette::apply(menu);
    menu.addAction(QStringLiteral("Rename…"));
    QAction* end = menu.addAction(QStringLiteral("End session…"));
    DestructiveMenuStyle::mark(menu, *end);
    const auto near = [](const QColor& one, const QColor& two) {
        return std::abs(one.red() - two.red()) < 24 && std::abs(one.green() - two.green()) < 24 &&
               std::abs(one.blue() - two.blue()) < 24;
    };
    const auto count = [&](const QImage& image, const QColor& colour) {
        const QRect item = menu.actionGeometry(end);
        int found = 0;
        for (int y = item.top(); y <= item.bottom(); ++y) {
            for (int x = item.left(); x <= item.right(); ++x) {
                found += near(image.pixelColor(x, y), colour) ? 1 : 0;
            }
        }
        return found;
    };
    const QColor red = Theme::palette.destructiveText.color();
    const QColor white = Theme::palette.white.color();
    const QImage resting = Gallery::render(menu);
    EXPECT_GT(count(resting, red), 5);
    menu.setActiveAction(end);
    const QImage highlighted = Gallery::render(menu);
    Gallery::save(highlighted, QStringLiteral("menu-destructive-highlighted"));
    EXPECT_GT(count(highlighted, Theme::controls.highlight.color()), 100) << "the item is highlighted";
    EXPECT_EQ(count(highlighted, red), 0);
    EXPECT_GT(count(highlighted, white), 5);
}

// A picker's list is dark, its rim too, and opens beside the picker as tall as its entries, at most the usual
// ten rows, within the screen: the picker near the screen's top, middle and foot, with 2 entries or 27 (New
// Session's Agent list opened over the whole screen, a light strip at each end).
TEST(DarkPicker, OpensADarkListAsTallAsItsEntriesWithinTheScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (const int entries : {2, 27}) {
        for (const double at : {0.05, 0.5, 0.9}) {
            SCOPED_TRACE(testing::Message() << entries << " entries, the picker at " << at << " of the screen");
            QWidget window;
            OverlayPalette::apply(window);
            auto* row = new QHBoxLayout(&window);
            auto* picker = new DarkPicker(OverlayStyle::body());
            for (int i = 0; i < entries; ++i) {
                picker->addItem(QStringLiteral("Agent %1").arg(i + 1));
            }
            row->addWidget(picker);
            window.setGeometry(screen.left() + 40, screen.top() + int(screen.height() * at), 300, 44);
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
            QComboBox& box = picker->box();
            box.showPopup();
            QWidget& list = *box.view()->window();
            ASSERT_TRUE(list.isVisible());
            EXPECT_TRUE(screen.contains(list.geometry())) << "on the screen";
            EXPECT_EQ(list.width(), box.width()) << "as wide as the picker";
            const int rows = std::min(entries, box.maxVisibleItems());
            const int each = box.view()->sizeHintForRow(0);
            EXPECT_GE(list.height(), rows * each);
            EXPECT_LE(list.height(), rows * each + 12) << "no taller than its entries";
            EXPECT_EQ(box.view()->verticalScrollBar()->isVisible(), entries > rows) << "its indicator says more lie below";
            const QImage drawn = list.grab().toImage();
            const QPoint rim[] = {{0, 0}, {drawn.width() / 2, 0}, {drawn.width() / 2, drawn.height() - 1},
                                  {0, drawn.height() / 2}, {drawn.width() - 1, drawn.height() / 2}};
            for (const QPoint point : rim) {
                EXPECT_LT(drawn.pixelColor(point).lightness(), 110) << "dark at " << point.x() << ", " << point.y();
            }
            box.hidePopup();
        }
    }
}

// Fields and pickers paint their rounded frames smoothed as the buttons are: at 1× and at 2× each corner is
// a rounded tile drawn with antialiasing, its edge inside it, neither stepped nor parted from its fill.
TEST(LineField, FramesAreSmoothAtEveryScale)
{
    const Theme::PickerLook pickerLook{.radius = 8, .height = 30, .border = Theme::palette.white.opacity(0.6)};
    const Theme::FieldLook fieldLook{.radius = 8, .height = 30, .paddingX = 8, .borderWidth = 1,
                                     .fill = pickerLook.fill, .border = pickerLook.border};
    LineField field(fieldLook, OverlayStyle::body(), QString());
    DarkPicker picker(OverlayStyle::body(), nullptr, pickerLook);
    for (QWidget* frame : std::initializer_list<QWidget*>{&field, &picker}) {
        SCOPED_TRACE(frame->metaObject()->className());
        frame->resize(120, 30);
        for (const double scale : {1.0, 2.0}) {
            SCOPED_TRACE(scale);
            const QImage drawn = Gallery::render(*frame, scale).convertToFormat(QImage::Format_ARGB32);
            QImage tile(drawn.size(), QImage::Format_ARGB32_Premultiplied);
            tile.setDevicePixelRatio(scale);
            tile.fill(Qt::transparent);
            QPainter painter(&tile);
            painter.setRenderHint(QPainter::Antialiasing);
            const QRectF box(0, 0, 120, 30);
            QPainterPath path;
            path.addRoundedRect(box, 8, 8);
            painter.fillPath(path, pickerLook.fill.color());
            painter.setPen(QPen(pickerLook.border.color(), 1));
            painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 7.5, 7.5);
            painter.end();
            const QImage expected = tile.convertToFormat(QImage::Format_ARGB32);
            int worst = 0;
            const int corner = int(10 * scale);
            for (int y = 0; y < corner; ++y) {
                for (int x = 0; x < corner; ++x) {
                    const QColor a = drawn.pixelColor(x, y);
                    const QColor b = expected.pixelColor(x, y);
                    worst = std::max({worst, std::abs(a.alpha() - b.alpha()), std::abs(a.red() - b.red()) * a.alpha() / 255});
                }
            }
            EXPECT_LE(worst, 24);
        }
    }
}
