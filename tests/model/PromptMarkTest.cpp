#include "model/PromptMark.h"

#include <gtest/gtest.h>

// One leading mark, followed by a blank or by nothing, is a prompt mark; the words around it stand without the
// blanks and box edges at either end.
TEST(PromptMark, OneLeadingMarkBeforeWhatALineHolds)
{
    const struct {
        const char* row;
        const char* held;
        bool marked;
    } cases[] = {
        {"\u276f fix the build", "fix the build", true},
        {"  \u203a\u00a0Ask", "Ask", true},
        {"\u2502 > yes \u2502", "yes", true},
        {"\u276f", "", true},
        {"\u2570\u2500\u276f \u2500\u256f", "", true},
        {"> > quoted", "> quoted", true},
        {"->", "->", false},
        {">>", ">>", false},
        {">x", ">x", false},
        {"ready> ", "ready>", false},
        {"a \u276f b", "a \u276f b", false},
        {"  ", "", false},
    };
    for (const auto& c : cases) {
        const QString row = QString::fromUtf8(c.row);
        EXPECT_EQ(PromptMark::held(row), QString::fromUtf8(c.held)) << c.row;
        EXPECT_EQ(PromptMark::afterMark(PromptMark::words(row)).has_value(), c.marked) << c.row;
    }
}
