/*
 * Checks how an agent's status becomes the line shown for it, from the age text and the light's
 * colour and symbol up to the assembled content and the live widget. The text tests pass `kNow` in
 * as the current time, so ages are exact and don't depend on the wall clock. The widget test
 * instead drives a `ManualClock`, which has to exist before the line starts its spinner, and reads
 * the pending count to see whether a tick remains.
 */
#include "ui/AgentStatusLine.h"

#include "support/AgentRows.h"
#include "support/Gallery.h"
#include "support/ManualClock.h"
#include "ui/LightStyle.h"
#include "ui/ShortAge.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

namespace {

// A negative argument gives a time after `kNow`, which the -300 case below relies on.
QDateTime before(double seconds) { return kNow.addMSecs(-qint64(seconds * 1000)); }

HerdrAgent outsideIn(const QString& hostApp)
{
    HerdrAgent agent = AgentRows::outside(42, "claude");
    agent.externalProcess->hostApp = hostApp;
    return agent;
}

} // namespace

TEST(ShortAge, TruncatesToTheLargestUnit)
{
    // Most cases sit on either side of a unit boundary: 119 s is still "1m", and 86399 s is "23h"
    // while 86400 s is "1d". Days are the largest unit, so 30 days stay "30d", and a time in the
    // future reads "now".
    const struct {
        double seconds;
        const char* age;
    } cases[] = {
        {0, "now"},     {59.9, "now"},  {60, "1m"},       {119, "1m"},         {3599, "59m"},  {3600, "1h"},
        {86399, "23h"}, {86400, "1d"},  {30 * 86400, "30d"}, {-300, "now"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shortAge(before(c.seconds), kNow), QString::fromLatin1(c.age)) << c.seconds;
    }
    // A null time has no age to count, and must read "now" too.
    EXPECT_EQ(shortAge(QDateTime(), kNow), QStringLiteral("now"));
}

TEST(AgentLightStyle, ColoursAndSymbolsFollowTheLight)
{
    EXPECT_EQ(LightStyle::color(AgentLight::needsYou), Theme::palette.systemOrange.color());
    EXPECT_EQ(LightStyle::color(AgentLight::working), Theme::palette.systemBlue.color());
    EXPECT_EQ(LightStyle::color(AgentLight::done), Theme::palette.systemGreen.color());
    EXPECT_EQ(LightStyle::color(AgentLight::idle), Theme::palette.secondary.color());
    EXPECT_EQ(LightStyle::symbol(AgentLight::needsYou), QStringLiteral("exclamationmark.circle.fill"));
    // Working has no symbol because the line shows a turning spinner for it.
    EXPECT_EQ(LightStyle::symbol(AgentLight::working), QString());
    EXPECT_EQ(LightStyle::symbol(AgentLight::done), QStringLiteral("checkmark.circle.fill"));
    EXPECT_EQ(LightStyle::symbol(AgentLight::idle), QStringLiteral("moon.zzz.fill"));
}

TEST(AgentStatusLine, DetailsJoinAgeHostAndMachineLeavingOutWhatIsMissing)
{
    using Content = AgentStatusLine::Content;
    HerdrAgent idle = AgentRows::outside(7, "claude");  // no host application, not Herdr's: no host label
    EXPECT_EQ(AgentStatusLine::content(idle, AgentLight::idle, kNow), (Content{AgentLight::idle, "Idle", false, ""}));

    HerdrAgent done = outsideIn("/usr/bin/Terminal");
    done.since = before(2 * 3600);
    // 7200 s gives "2h", and only the last part of the host's path is shown.
    EXPECT_EQ(AgentStatusLine::content(done, AgentLight::done, kNow),
              (Content{AgentLight::done, "Done", true, QStringLiteral("· 2h · Terminal")}));

    HerdrAgent remote = AgentRows::pane("main", "1");
    remote.machine = HerdrMachine{"m1", "box", "me@box", "main", true};
    remote.since = before(90);
    EXPECT_EQ(AgentStatusLine::content(remote, AgentLight::working, kNow).details,
              QStringLiteral("· 1m · Herdr · box"));
    // The agent is unchanged between these two checks, so the weight follows the light passed in.
    EXPECT_FALSE(AgentStatusLine::content(remote, AgentLight::working, kNow).semibold);
    EXPECT_TRUE(AgentStatusLine::content(remote, AgentLight::needsYou, kNow).semibold);

    // Outside names cannot break the line or reorder it.
    HerdrAgent hostile = outsideIn("/opt/Evil\nTerm\u202E.app");
    // The newline becomes a space, while the direction override and the ".app" ending are dropped.
    EXPECT_EQ(AgentStatusLine::content(hostile, AgentLight::idle, kNow).details,
              QStringLiteral("· Evil Term"));
}

TEST(AgentStatusLine, WorkingSpinsOnlyWhileShown)
{
    ManualClock clock;
    AgentStatusLine line;
    line.set(AgentRows::pane("main", "1"), AgentLight::working, kNow);
    line.resize(line.sizeHint());
    line.show();
    const QImage first = Gallery::render(line);
    // One spoke's share of a revolution is one step, enough to change the picture.
    clock.advance(Theme::spinner.revolution / Theme::spinner.spokes);
    EXPECT_NE(Gallery::render(line), first);
    line.hide();
    EXPECT_EQ(clock.pendingCount(), 0u);
    line.show();
    // The line stays shown here, so the change of light alone must stop the tick.
    line.set(AgentRows::pane("main", "1"), AgentLight::done, kNow);
    EXPECT_EQ(clock.pendingCount(), 0u);
}
