/*
 * Checks how AgentReadingStyle::blocks cuts text into numbered blocks and marks those to be shown
 * monospaced. Blank lines, long rules and bare prompt lines end a block and are dropped, while a
 * fence suspends all three until it closes or the text ends.
 */
#include "model/AgentReadingStyle.h"

#include <gtest/gtest.h>

#include <ostream>

using AgentReadingStyle::Block;

inline void PrintTo(const Block& block, std::ostream* out)
{
    *out << block.id << (block.monospaced ? " mono " : " prose ") << '"' << block.text.toStdString() << '"';
}

TEST(AgentReadingStyle, Blocks)
{
    // The two lengths sit on either side of the limit: nine characters make a separator, eight
    // remain text.
    const QString rule9 = QString(QChar(0x2500)).repeated(9);
    const QString rule8 = QString(QChar(0x2500)).repeated(8);
    const struct {
        const char* name;
        QString text;
        // Ids count the blocks kept, from 0, and dropped lines use up none: "a", a bare prompt,
        // "b", another prompt and "c" give 0, 1 and 2. One fenced or indented line makes its whole
        // block monospaced.
        QList<Block> expected;
    } cases[] = {
        {"paragraphs", "one\ntwo\n\n\nthree", {{0, "one\ntwo", false}, {1, "three", false}}},
        {"a fence joins the paragraph before it", "Run this:\n```\nmake\n```\nthen", {{0, "Run this:\n```\nmake\n```\nthen", true}}},
        {"blank lines inside a fence stay", "```\na\n\nb\n```\n\nafter", {{0, "```\na\n\nb\n```", true}, {1, "after", false}}},
        {"an unclosed fence takes the rest", "x\n  ```py\na\n\n" + rule9 + "\n❯", {{0, "x\n  ```py\na\n\n" + rule9 + "\n❯", true}}},
        {"9 rule characters break and vanish", "a\n" + rule9 + "\nb", {{0, "a", false}, {1, "b", false}}},
        {"8 rule characters are text", "a\n" + rule8 + "\nb", {{0, "a\n" + rule8 + "\nb", false}}},
        {"other rule characters, blanks around", "a\n  ━━━━━━━━━_—  \nb", {{0, "a", false}, {1, "b", false}}},
        {"mixed with other characters is text", "a\n" + rule9 + "x", {{0, "a\n" + rule9 + "x", false}}},
        {"prompt lines break and vanish", "a\n  ❯ \nb\n>\nc", {{0, "a", false}, {1, "b", false}, {2, "c", false}}},
        {"a prompt with text is text", "❯ ls\n> quoted", {{0, "❯ ls\n> quoted", false}}},
        {"four spaces mark code", "text\n    indented", {{0, "text\n    indented", true}}},
        {"three spaces do not", "text\n   indented", {{0, "text\n   indented", false}}},
        {"a tab marks code", "\tcode", {{0, "\tcode", true}}},
        {"blank lines of blanks and tabs", "\n \t \na\n\t\n", {{0, "a", false}}},
        {"a carriage return stays", "a\r\n\r\nb", {{0, "a\r\n\r\nb", false}}},
        {"nothing", "", {}},
    };
    for (const auto& c : cases) {
        // A line holding just a carriage return is not blank, which is why that row expects one
        // block.
        EXPECT_EQ(AgentReadingStyle::blocks(c.text), c.expected) << c.name;
    }
}
