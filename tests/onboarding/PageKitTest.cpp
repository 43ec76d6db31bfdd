/*
 * Checks the pieces the onboarding pages share: the title's font size, the subtitle's box, the
 * mascot's morphing, the quiet button and the spring curve. The curves are plain functions of time
 * and are sampled directly, while the page and the button are shown as real widgets. Where motion
 * must be smooth, a loop compares neighbouring samples and limits the step between them.
 */
#include "onboarding/MorphingMascot.h"
#include "onboarding/OnboardingButton.h"
#include "onboarding/OnboardingPage.h"
#include "support/ManualClock.h"
#include "ui/Transition.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

TEST(PageKit, longTitlesShrinkToFourFifthsBeforeTheyAreCut)
{
    const QString title = QStringLiteral("Sign in to Skelbrune");
    const double natural = QFontMetricsF(OnboardingTitle::font(30)).horizontalAdvance(title);
    // One point of slack keeps rounding of the measured width from forcing a smaller size.
    EXPECT_EQ(OnboardingTitle::fittedSize(title, natural + 1), 30);
    const int shrunk = OnboardingTitle::fittedSize(title, natural * 0.9);
    EXPECT_LT(shrunk, 30);
    EXPECT_GE(shrunk, 24);
    EXPECT_LE(QFontMetricsF(OnboardingTitle::font(shrunk)).horizontalAdvance(title), natural * 0.9);
    // Three times the text would need about size 10 to fit, so the result stops at the floor, 24,
    // which is four fifths of 30.
    EXPECT_EQ(OnboardingTitle::fittedSize(title + title + title, natural), 24);
}

// A short subtitle keeps its 62-point box, so the content starts at the same height on every page; a taller
// one is drawn whole and the content moves down below it instead of being drawn over.
TEST(PageKit, subtitleBoxKeepsItsHeightAndGrowsWithATallSubtitle)
{
    OnboardingPage page(QStringLiteral("Title"), QStringLiteral("Short."), nullptr, new QLabel(QStringLiteral("x")),
                        nullptr);
    page.resize(460, 560);
    page.show();
    EXPECT_EQ(page.subtitleBox()->height(), 62);
    const int contentTop = page.contentArea()->y();
    page.setSubtitle(QStringLiteral("Another short one."));
    // Lets the posted layout requests run; the positions read before that would be the old ones.
    QApplication::processEvents();
    EXPECT_EQ(page.contentArea()->y(), contentTop) << "the content starts at the same height";
    page.setSubtitle(QString(QStringLiteral("A long sentence that wraps. ")).repeated(6));
    QApplication::processEvents();
    QLabel* subtitle = page.subtitleLabel();
    const QRect drawn(subtitle->mapTo(&page, QPoint(0, 0)), subtitle->size());
    EXPECT_GT(drawn.height(), 62);
    EXPECT_GE(drawn.height(), subtitle->heightForWidth(drawn.width())) << "drawn whole, not truncated";
    // QRect::bottom() is y + height - 1, so the 1 gets back to the true lower edge; 18 is the gap
    // below it.
    EXPECT_GE(page.contentArea()->y(), drawn.bottom() + 1 + 18) << "the content stands below it";
}

TEST(PageKit, mascotProgressHoldsThenEasesWithoutAJump)
{
    EXPECT_EQ(MorphingMascot::progress(0), 0);
    EXPECT_EQ(MorphingMascot::progress(0.66), 0);
    // The shape holds until 0.66 and eases over the remaining 0.34, so 0.83 is the middle: 0.17 /
    // 0.34 = 0.5.
    EXPECT_NEAR(MorphingMascot::progress(0.83), 0.5, 1e-9);
    EXPECT_NEAR(MorphingMascot::progress(0.9999999), 1, 1e-5);
    double last = 0;
    for (int i = 0; i <= 1000; ++i) {
        const double p = MorphingMascot::progress(i / 1000.0 * 0.9999999);
        EXPECT_GE(p, last);
        // Samples lie about 0.001 apart, so this limits the slope to roughly ten times the
        // average.
        EXPECT_LE(p - last, 0.01) << i;
        last = p;
    }
    // The end of one cycle and the start of the next draw the same outline.
    const MascotShape end = MorphingMascot::shapeAt(2.4 - 1e-9);
    const MascotShape next = MorphingMascot::shapeAt(2.4);
    EXPECT_EQ(end.to, next.from);
    EXPECT_NEAR(end.progress, 1, 1e-6);
    EXPECT_EQ(next.progress, 0);
    // A cycle lasts 2.4 s, so this is 0.1 s into the fifth one, index 4.
    EXPECT_EQ(MorphingMascot::shapeAt(4 * 2.4 + 0.1).from, MascotForm::cloud);
    EXPECT_EQ(MorphingMascot::shapeAt(4 * 2.4 + 0.1).to, MascotForm::triangle);
    // A time below zero belongs to cycle -1, so the division has to round down; truncating -0.1 /
    // 2.4 would give cycle 0.
    EXPECT_EQ(MorphingMascot::shapeAt(-0.1).from, MascotForm::cloud) << "before the reference date";
}

TEST(PageKit, quietButtonTakesClicksAnywhereInItsCapsuleAndFillsOnHover)
{
    ManualClock clock;
    OnboardingButton button(QStringLiteral("Later"), false);
    button.resize(300, 42);
    button.show();
    QSignalSpy clicked(&button, &QAbstractButton::clicked);
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(20, 21));
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(280, 30));
    EXPECT_EQ(clicked.count(), 2);
    // The ends have a radius of 21 around (21, 21), and (1, 1) lies about 28 from there, so it is
    // in the widget's rectangle but outside the capsule.
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(clicked.count(), 2) << "outside the rounded end";

    EXPECT_GT(button.fill(), 0) << "never fully clear, so the whole capsule takes the pointer";
    EXPECT_LT(button.fill(), 0.001);
    // The enter event is sent by hand, so the hover does not depend on where the real pointer is.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QApplication::sendEvent(&button, &enter);
    clock.advance(std::chrono::milliseconds(200));
    EXPECT_DOUBLE_EQ(button.fill(), 0.1);
}

TEST(PageKit, springSettlesWithoutAJump)
{
    EXPECT_EQ(Transition::spring(0, 0.45, 0.86), 0);
    EXPECT_NEAR(Transition::spring(0.6, 0.45, 0.86), 1, 0.01);
    double last = 0;
    // Starts at 1 because `last` already holds the value at time 0; the steps are 10 ms, up to 0.6
    // s.
    for (int i = 1; i <= 60; ++i) {
        const double x = Transition::spring(i / 100.0, 0.45, 0.86);
        EXPECT_LT(std::abs(x - last), 0.2) << i;
        last = x;
    }
}
