#pragma once

#include <QList>
#include <QString>

// An agent's terminal text split for reading: prose in paragraphs, code in monospaced blocks.
namespace AgentReadingStyle {

struct Block {
    int id = 0;        // position in the result, from 0
    QString text;      // the block's lines as they stood, joined with "\n"
    bool monospaced = false;

    bool operator==(const Block&) const = default;
};

// Blank lines, terminal rules (9 or more of "─", "━", "_", "—") and empty prompt lines ("❯", ">") end a
// block and are dropped, except inside a ``` fence. A block holding a fence, or a line indented by four
// spaces or a tab, is monospaced. Pure.
[[nodiscard]] QList<Block> blocks(const QString& text);

} // namespace AgentReadingStyle
