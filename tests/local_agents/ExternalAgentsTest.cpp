/*
 * Checks which references ConversationReference::id takes as naming a conversation: a bare UUID or
 * a .jsonl file named after one, given back in lower case.
 */
#include "local_agents/ExternalAgents.h"
#include "model/ConversationReference.h"

#include <gtest/gtest.h>

TEST(ExternalAgents, ConversationID)
{
    const QString key = QStringLiteral("3f2504e0-4f89-11d3-9a0c-0305e82c3301");
    // Only the last part of a path counts. It may be the UUID alone or follow rollout-, with or
    // without a time stamp, and the extension has to be in lower case. The refused cases miss by
    // little: another prefix, one digit too few, an underscore, braces, a leading blank, or a
    // matching name on a folder instead of the file.
    const struct {
        std::optional<QString> reference;
        std::optional<QString> id;
    } cases[] = {
        {"3F2504E0-4F89-11D3-9A0C-0305E82C3301", key},
        {key, key},
        {"/u/.claude/projects/x/3f2504e0-4f89-11d3-9a0c-0305e82c3301.jsonl", key},
        {"3F2504E0-4F89-11D3-9A0C-0305E82C3301.jsonl", key},
        {"/c/sessions/2025/01/02/rollout-2025-01-02T10-11-12-3f2504e0-4f89-11d3-9a0c-0305e82c3301.jsonl", key},
        {"/c/rollout-3f2504e0-4f89-11d3-9a0c-0305e82c3301.jsonl", key},
        {"/p.q/3f2504e0-4f89-11d3-9a0c-0305e82c3301.jsonl", key},
        {"/u/3f2504e0-4f89-11d3-9a0c-0305e82c3301.json", std::nullopt},
        {"/u/3f2504e0-4f89-11d3-9a0c-0305e82c3301.JSONL", std::nullopt},
        {"/u/3f2504e0-4f89-11d3-9a0c-0305e82c3301", std::nullopt},
        {"/u/notes-3f2504e0-4f89-11d3-9a0c-0305e82c3301.jsonl", std::nullopt},
        {"/u/rollout-3f2504e0-4f89-11d3-9a0c-0305e82c330.jsonl", std::nullopt},
        {"/u/3f2504e0_4f89-11d3-9a0c-0305e82c3301.jsonl", std::nullopt},
        {"/u/3f2504e0-4f89-11d3-9a0c-0305e82c330g.jsonl", std::nullopt},
        {"{3f2504e0-4f89-11d3-9a0c-0305e82c3301}", std::nullopt},
        {"3f2504e04f8911d39a0c0305e82c3301", std::nullopt},
        {" 3f2504e0-4f89-11d3-9a0c-0305e82c3301", std::nullopt},
        {"/3f2504e0-4f89-11d3-9a0c-0305e82c3301.jsonl/x.txt", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // Names the missing reference in the message, since an empty optional has no text to
        // print.
        EXPECT_EQ(ConversationReference::id(c.reference), c.id) << c.reference.value_or("<none>").toStdString();
    }
}
