#include "model/HerdrIntegration.h"
#include "model/HerdrProvider.h"

#include <gtest/gtest.h>

namespace {

const QString unrecognizedStatus =
    "This Herdr version returned an unrecognized integration status. See the integration guide.";

} // namespace

TEST(HerdrIntegration, ParseReadsKnownTargetsAndStates)
{
    const QByteArray output = "claude (experimental): current (1.4)\n"
                              "codex: outdated (1.2) (/home/u/.codex/hooks.json)\n"
                              "\n"
                              "gemini: current (1.0)\n"
                              "pi:not installed\n"
                              "opencode \t needs repair (hook missing)\n"
                              "a line without a colon\n"
                              "kimi:\t needs repair (hook missing)\u00a0\n"
                              "droid: outdated (/opt/hooks)\n"
                              "copilot: installed\n"
                              " grok: current (2)\n"
                              "antigravity-cli: not installed \n";
    const auto entries = HerdrIntegration::parse(output);
    ASSERT_TRUE(entries) << entries.error().toStdString();
    const QList<HerdrIntegration> expected{
        {"claude", "current (1.4)"},
        {"codex", "outdated (1.2)"},
        {"pi", "not installed"},
        {"kimi", "needs repair (hook missing)"},
        {"antigravity-cli", "not installed"},
    };
    EXPECT_EQ(*entries, expected);
    QSet<QString> catalogue;
    for (const HerdrProvider& provider : HerdrProvider::all()) {
        if (provider.integration) {
            catalogue.insert(*provider.integration);
        }
    }
    EXPECT_EQ(HerdrIntegration::targets(), catalogue);
    EXPECT_EQ(catalogue.size(), 18);
}

TEST(HerdrIntegration, ParseRefusesWhatItCannotTrust)
{
    const struct {
        QByteArray output;
        QString error;
    } cases[] = {
        {"", unrecognizedStatus},
        {"gemini: current (1)\nno colon here\ncodex: outdated (/opt)\n", unrecognizedStatus},
        {"claude: current (1)\nclaude (experimental): not installed\n", unrecognizedStatus},
        {"claude: current (1)\n\xff\xfe", "Integration status is not valid text."},
    };
    for (const auto& c : cases) {
        const auto entries = HerdrIntegration::parse(c.output);
        ASSERT_FALSE(entries) << c.output.toStdString();
        EXPECT_EQ(entries.error(), c.error) << c.output.toStdString();
    }
}
