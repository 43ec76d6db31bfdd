#include "commands/ClaudeModelPicker.h"

#include <gtest/gtest.h>

TEST(ClaudeModelPicker, CurrentAliasOfTheReportedModel)
{
    const std::pair<std::optional<QString>, std::optional<QString>> cases[] = {
        {std::nullopt, std::nullopt},
        {"claude-opus-4-7[1m]", "opus[1m]"},
        {"Claude Opus 4.7 (1M context)", "opus[1m]"},
        {"claude-sonnet-4-6[1M]", "sonnet[1m]"},
        {"claude-haiku-4-5[1m]", "haiku"},
        {"fable-1M", "fable"},
        {"claude-opus-4-7", "opus"},
        {"sonnet that quotes opus", "opus"},  // the earlier family in the list wins
        {"fable and opus", "fable"},
        {"gpt-5", std::nullopt},
        {"default", std::nullopt},
    };
    for (const auto& [current, alias] : cases) {
        EXPECT_EQ(ClaudeModelPicker::currentAlias(current), alias) << current.value_or("(none)").toStdString();
    }
}

TEST(ClaudeModelPicker, TablesAndLabels)
{
    QStringList aliases;
    for (const auto& model : ClaudeModelPicker::models()) {
        aliases << model.alias;
    }
    EXPECT_EQ(aliases, (QStringList{"default", "fable", "opus", "opus[1m]", "sonnet", "sonnet[1m]", "haiku"}));
    QStringList labels;
    for (const QString& level : ClaudeModelPicker::efforts()) {
        labels << ClaudeModelPicker::effortLabel(level);
    }
    EXPECT_EQ(labels, (QStringList{"Low", "Medium", "High", "X-High", "Max"}));
}
