/*
 * Checks the mascot from its raw numbers up to the application's window icon: stored form numbers
 * and outline radii first, then the path blended from two forms, the painted view, and the dock
 * that changes the form. The dock tests work on state shared across the process: the preferences,
 * the window icon and the frame ticker. Each creates a manual clock before it advances the form,
 * and a morph then moves on only as the test advances that clock. With Reduce Motion on, the form
 * changes in a single frame and nothing is left to wait for.
 */
#include "preferences/SkelbrunePreferences.h"
#include "support/FakeWindowSystem.h"
#include "support/Gallery.h"
#include "support/ManualClock.h"
#include "ui/FrameTicker.h"
#include "ui/MascotDock.h"
#include "ui/MascotForm.h"
#include "ui/MascotShape.h"
#include "ui/MascotView.h"
#include "ui/Theme.h"

#include <QGuiApplication>
#include <QIcon>

#include <gtest/gtest.h>

namespace {

// The form is saved under this key as its raw number; the tests write it before a reset and read
// it back after an advance.
const QString kFormKey = QStringLiteral("mascot.form");

// Reduce Motion comes from a fake window system, off unless a test turns it on. (The test main forgets
// the icon's form before each test.)
class Mascot : public testing::Test {
protected:
    // The ticker gets the object's address, not a copy of its setting, so a test that turns Reduce
    // Motion on in its body, after SetUp, still affects the next advance.
    void SetUp() override { FrameTicker::shared().setWindowSystem(&windows); }

    FakeWindowSystem windows;
};

} // namespace

TEST(MascotForm, RawValuesAndCachedRadii)
{
    // These numbers are what the preferences store, so renumbering the forms would change the
    // meaning of a saved value. 0 and 4 are the ends of the range; 5 and -1 lie just outside and
    // give no form, not the nearest one.
    EXPECT_EQ(MascotForms::fromRaw(0), MascotForm::triangle);
    EXPECT_EQ(MascotForms::fromRaw(4), MascotForm::cloud);
    EXPECT_EQ(MascotForms::fromRaw(5), std::nullopt);
    EXPECT_EQ(MascotForms::fromRaw(-1), std::nullopt);

    constexpr double polygon = 2e-9;
    // One turn is 180 steps, so k counts steps of two degrees: 45 is a quarter turn, 135 three
    // quarters, and 22 lies next to the diagonal at 22.5. A tolerance of 0 demands the exact
    // value, so the circle may not pick up rounding from a calculation.
    const struct {
        MascotForm form;
        int k;
        double radius;
        double tolerance;
    } cases[] = {
        {MascotForm::triangle, 135, 1.06, polygon},      {MascotForm::triangle, 45, 0.61, polygon},
        {MascotForm::hexagon, 135, 0.998342, 1e-6},       {MascotForm::hexagon, 45, 0.998342, 1e-6},
        {MascotForm::hexagon, 0, 0.883346, 1e-6},         {MascotForm::circle, 0, 0.96, 0},
        {MascotForm::circle, 77, 0.96, 0},                {MascotForm::squircle, 0, 0.96, 1e-12},
        {MascotForm::squircle, 90, 0.96, 1e-12},          {MascotForm::squircle, 22, 1.141291, 1e-3},
        {MascotForm::cloud, 0, 1.0, 1e-9},                {MascotForm::cloud, 18, 0.86, 1e-9},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(MascotForms::radius(c.form, c.k), c.radius, c.tolerance)
            << MascotForms::raw(c.form) << " at " << c.k;
    }
    // The squircle is largest near the diagonals.
    double largest = 0;
    // Scanning the whole turn catches a peak at some other k, which the single squircle sample at
    // 22 would miss.
    for (int k = 0; k < MascotForms::samples; ++k) {
        largest = std::max(largest, MascotForms::radius(MascotForm::squircle, k));
    }
    EXPECT_NEAR(largest, 1.141291, 2e-3);
}

TEST(MascotShape, InterpolatesAndExtrapolatesTheRadii)
{
    const QRectF square(0, 0, 220, 220);
    // Element 0 is the path's opening move, at k = 0, so its x is the centre plus the scaled
    // radius of that one step.
    const auto rightmost = [&](MascotShape shape, QRectF rect) { return shape.path(rect).elementAt(0).x; };
    const double s = 100;  // 220 / 2.2
    EXPECT_DOUBLE_EQ(rightmost({MascotForm::circle, MascotForm::cloud, 0}, square), 110 + s * 0.96);
    EXPECT_DOUBLE_EQ(rightmost({MascotForm::circle, MascotForm::cloud, 1}, square), 110 + s * 1.0);
    // Progress is not clamped at 1: 0.96 + 1.5 * 0.04 = 1.02, which puts the point at x = 212,
    // where a clamped blend would stop at 210.
    EXPECT_NEAR(rightmost({MascotForm::circle, MascotForm::cloud, 1.5}, square), 110 + s * 1.02, 1e-9);
    EXPECT_DOUBLE_EQ(rightmost({MascotForm::hexagon, MascotForm::hexagon, 0.3}, square),
                     rightmost({MascotForm::hexagon, MascotForm::hexagon, 0}, square));

    // 181 points, the last on the first; a tall rectangle gives the same size, 2 % of its height lower.
    const QPainterPath path = MascotShape{MascotForm::circle, MascotForm::circle, 0}.path(square);
    EXPECT_EQ(path.elementCount(), 181);  // move and 180 lines, the last back on the first
    const QPainterPath tall = MascotShape{MascotForm::circle, MascotForm::circle, 0}.path(QRectF(0, 0, 220, 440));
    EXPECT_NEAR(tall.boundingRect().width(), path.boundingRect().width(), 1e-9);
    // The size comes from the shorter side but the drop from the height: 8.8 here and 4.4 in the
    // square, so the centres are near 228.8 and 114.4.
    EXPECT_NEAR(tall.boundingRect().center().y(), 220 + 0.02 * 440, 0.5);
    EXPECT_NEAR(path.boundingRect().center().y(), 110 + 0.02 * 220, 0.5);
}

TEST(MascotView, LayersInTheLargestSquare)
{
    MascotView view;
    view.setShape({MascotForm::circle, MascotForm::circle, 0});
    view.resize(440, 220);
    const QRectF square = MascotView::square(QRectF(view.rect()));
    EXPECT_EQ(square, QRectF(110, 0, 220, 220));
    const QImage image = Gallery::render(view);
    const auto eyes = MascotView::eyes(square);
    EXPECT_NEAR(eyes[0].width(), 22, 1e-9);
    EXPECT_NEAR(eyes[0].height(), 38, 1e-9);
    EXPECT_NEAR(eyes[1].left() - eyes[0].right(), 26, 1e-9);
    EXPECT_NEAR(eyes[0].center().y(), 110 + 4.4 - 4, 1e-9);  // 0.04 s above the outline's centre
    EXPECT_EQ(Gallery::at(image, eyes[0].center()).rgb(), QColor(Qt::white).rgb());
    EXPECT_EQ(Gallery::at(image, eyes[1].center()).rgb(), QColor(Qt::white).rgb());
    // Dark body between the eyes and below them; nothing outside the square but the shadow's fringe.
    const QColor body = Gallery::at(image, QPointF(220, 170));
    EXPECT_EQ(body.alpha(), 255);
    EXPECT_LT(body.lightness(), 60);
    // x = 40 is 70 left of the square. The circle's edge is 96 from its centre at y = 114.4, so
    // the two shadow samples further down, at y = 214.4 and 14.4, both lie 4 outside the body.
    EXPECT_EQ(Gallery::at(image, QPointF(40, 110)).alpha(), 0);
    // The shadow falls below the body: under the bottom edge it is darker than above the top edge.
    EXPECT_GT(Gallery::at(image, QPointF(220, 110 + 4.4 + 96 + 4)).alpha(),
              Gallery::at(image, QPointF(220, 110 + 4.4 - 96 - 4)).alpha());
}

TEST_F(Mascot, StartsFromTheSavedFormOrTheTriangle)
{
    // The order of the rows matters. The first saves nothing, so it has to run before any row
    // writes the key, and the hexagon comes before "x" so that a form kept across the reset would
    // show up as a failure.
    const struct {
        QVariant saved;
        MascotForm form;
    } cases[] = {{QVariant(), MascotForm::triangle}, {5, MascotForm::triangle}, {7, MascotForm::triangle},
                 {-1, MascotForm::triangle},      {3, MascotForm::hexagon},   {"x", MascotForm::triangle}};
    for (const auto& c : cases) {
        if (c.saved.isValid()) {
            SkelbrunePreferences::shared().setValue(kFormKey, c.saved);
        }
        MascotDock::reset();
        EXPECT_EQ(MascotDock::current(), c.form) << c.saved.toString().toStdString();
    }
}

TEST_F(Mascot, AdvanceCyclesAndSavesTheForm)
{
    ManualClock clock;
    windows.setReduceMotion(true);
    // The cycle starts at the triangle, since no form is saved yet, and the fifth advance returns
    // to it. Reduce Motion completes each change at once, so the clock never has to move between
    // advances.
    const MascotForm order[] = {MascotForm::circle, MascotForm::squircle, MascotForm::hexagon, MascotForm::cloud,
                                MascotForm::triangle};
    for (const MascotForm form : order) {
        MascotDock::advance();
        EXPECT_EQ(MascotDock::current(), form);
        EXPECT_EQ(SkelbrunePreferences::shared().value(kFormKey).toInt(), MascotForms::raw(form));
    }
}

TEST_F(Mascot, MorphShowsFourteenFramesOnTheClock)
{
    ManualClock clock;
    qint64 icon = QGuiApplication::windowIcon().cacheKey();
    int frames = 0;
    // A new cache key means that the window icon was replaced. One call adds at most one frame, so
    // the loop looks after every millisecond; longer steps could hide several frames behind a
    // single change.
    const auto countFrame = [&] {
        const qint64 now = QGuiApplication::windowIcon().cacheKey();
        frames += now != icon ? 1 : 0;
        icon = now;
    };
    MascotDock::advance();
    countFrame();
    EXPECT_EQ(frames, 1);  // the first frame at once
    while (MascotDock::isMorphing()) {
        clock.advance(platform::Millis(1));
        countFrame();
    }
    // The frame shown at once is included, so 13 come from the clock.
    EXPECT_EQ(frames, 14);
    // A finished morph must leave no timer behind, or the ticker would go on waking with nothing
    // to draw.
    EXPECT_EQ(clock.pendingCount(), 0u);
    EXPECT_LE(clock.now(), QDateTime(QDate(2026, 12, 14), QTime(9, 0), Qt::UTC).addMSecs(400));
    // The last frame is the target form exactly.
    EXPECT_EQ(QGuiApplication::windowIcon().pixmap(512).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
              MascotDock::iconImage(MascotForm::triangle, MascotForm::circle, 1)
                  .convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

TEST_F(Mascot, ReduceMotionShowsOneFrame)
{
    ManualClock clock;
    windows.setReduceMotion(true);
    const qint64 before = QGuiApplication::windowIcon().cacheKey();
    MascotDock::advance();
    EXPECT_NE(QGuiApplication::windowIcon().cacheKey(), before);
    EXPECT_FALSE(MascotDock::isMorphing());
    EXPECT_EQ(clock.pendingCount(), 0u);
}

TEST_F(Mascot, AdvancingDuringAMorphStartsFromTheNewTarget)
{
    ManualClock clock;
    // The current form is the new target as soon as this returns, not when the morph ends, which
    // is why the second call, 60 ms in, goes on from the circle.
    MascotDock::advance();  // triangle to circle
    clock.advance(platform::Millis(60));
    MascotDock::advance();  // circle to squircle, the first morph dropped
    EXPECT_EQ(MascotDock::current(), MascotForm::squircle);
    clock.advance(platform::Millis(1000));
    EXPECT_FALSE(MascotDock::isMorphing());
    // 1000 ms is well past a whole morph, so an empty queue shows that neither the dropped morph
    // nor its successor still has a timer.
    EXPECT_EQ(clock.pendingCount(), 0u);
}
