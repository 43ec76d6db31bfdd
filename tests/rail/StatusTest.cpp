/*
 * Renders the rail's agent light to an image and probes its pixels, first as a plain dot for each
 * listed state, then as a spinner that a manual clock moves on.
 */
#include "rail/RailAgentLight.h"

#include "support/Gallery.h"
#include "support/ManualClock.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

TEST(RailAgentLight, DotOrSpinnerInItsFrame)
{
    ManualClock clock;
    RailAgentLight light;
    EXPECT_EQ(light.size(), QSize(30, 22));
    // Half of the 30 by 22 size checked above, so every probe below is an offset from the middle.
    const QPointF centre(15, 11);
    const struct {
        AgentLight light;
        Theme::Rgba color;
    } dots[] = {
        {AgentLight::needsYou, Theme::palette.systemOrange},
        {AgentLight::working, Theme::palette.systemBlue},
        {AgentLight::done, Theme::palette.systemGreen},
        {AgentLight::idle, Theme::railLight.idle},
    };
    for (const auto& dot : dots) {
        light.set(dot.light, false);
        const QImage image = Gallery::render(light, 2);
        const QColor seen = Gallery::at(image, centre);
        const QColor wanted = dot.color.color();
        EXPECT_NEAR(seen.red(), wanted.red(), 2) << AgentLights::raw(dot.light);
        EXPECT_NEAR(seen.green(), wanted.green(), 2);
        EXPECT_NEAR(seen.blue(), wanted.blue(), 2);
        EXPECT_NEAR(seen.alpha(), wanted.alpha(), 2);
        // 9 points across: inside at 4 from the centre, clear at 5.
        EXPECT_GT(Gallery::at(image, centre + QPointF(4, 0)).alpha(), 0);
        EXPECT_EQ(Gallery::at(image, centre + QPointF(5.5, 0)).alpha(), 0);
        EXPECT_FALSE(light.showsSpinner());
    }
    light.set(AgentLight::working, true);
    EXPECT_TRUE(light.showsSpinner());
    const QImage spinner = Gallery::render(light, 2);
    EXPECT_EQ(Gallery::at(spinner, centre).alpha(), 0);        // the spinner's hub is empty
    EXPECT_GT(Gallery::at(spinner, centre + QPointF(0, -3.6)).alpha(), 0);  // its lead spoke points up
    light.show();
    // One revolution divided by the spokes is one step of the animation, enough for the picture to
    // differ.
    clock.advance(Theme::spinner.revolution / Theme::spinner.spokes);
    EXPECT_NE(Gallery::render(light, 2), spinner);
    // Idle stays a dot even with the flag that gave working its spinner, and leaving the spinner
    // must also leave no timer pending on the clock.
    light.set(AgentLight::idle, true);
    EXPECT_FALSE(light.showsSpinner());
    EXPECT_EQ(clock.pendingCount(), 0u);
}
