/*
 * Checks how a conversation reference becomes a file path and how the lines of a conversation file
 * become messages and session details. The resolving tests write files with file(), which also
 * returns the expected answer, and compare through resolved(), so a path and an error are both
 * plain strings. The parsing tests hand JSON lines to consume() and inspect the ParseState, which
 * carries message ids, the line count and the details from one batch to the next. Located files
 * are remembered between calls, so the order of calls within a resolving test matters.
 */
#include "local_agents/AgentTranscript.h"

#include "ConversationFixtures.h"
#include "support/ScopedEnvironment.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace ConversationFixtures;

namespace {

// Errors are compared as whole texts, so the wording counts down to the typographic apostrophe in
// "isn’t". This one answers a missing reference, a missing kind or a provider that is neither
// Claude nor Codex.
const QString notLinked = "Conversation history isn’t linked for this agent yet. Terminal output is available below.";
// Given when the kind is neither "id" nor "path", or when an id is not a UUID.
const QString unsupported = "Unsupported conversation reference. Use terminal output for now.";
// Given when the search for an id does not end in exactly one file: none and two both count.
const QString unavailable = "The linked conversation file isn’t available. Use terminal output for now.";
const QString outsideFolder = "Conversation path is outside the supported local history folder.";

// Folds both outcomes into one string so a table can hold either. The "file " prefix keeps a path
// from being mistaken for an error text.
QString resolved(const std::optional<QString>& reference, const std::optional<QString>& kind, const QString& provider)
{
    const Result<QString> result = AgentTranscript::resolve(reference, kind, provider);
    return result ? "file " + *result : result.error();
}

// Writes the file before asking for its canonical path, because Qt returns an empty string for the
// canonical path of a file that does not exist.
QString file(const QString& path) { return "file " + canonical(TestEnvironment::writeFile(path, "{}\n")); }

// Parses from a new state, so line numbers start at 0 and no id has been seen yet.
AgentTranscript::ParseState consumed(const QByteArray& lines)
{
    AgentTranscript::ParseState state;
    AgentTranscript::consume(lines, state);
    return state;
}

} // namespace

TEST(AgentTranscript, ResolvesReferencesOrSaysWhyNot)
{
    const QString claude = file(claudePath());
    const QString codex = file(codexPath());
    // Two files carry this id, one per history folder, and the lookup must refuse rather than pick
    // one.
    const QString bothID = "aaaaaaaa-4f89-11d3-9a0c-0305e82c3301";
    file(codexPath(bothID, "sessions"));
    file(codexPath(bothID, "archived_sessions"));
    // Named the way Codex names files but placed in Claude's folder: a Claude id must match the
    // whole file name, not just its end.
    const QString rolloutInClaude = "bbbbbbbb-4f89-11d3-9a0c-0305e82c3301";
    file(TestEnvironment::path(".claude/projects/x/rollout-1-" + rolloutInClaude + ".jsonl"));
    // "projects-old" begins with the same characters as "projects", so a bare prefix comparison
    // without the separator would wrongly accept it.
    const QString sibling = TestEnvironment::writeFile(TestEnvironment::path(".claude/projects-old/x/" + claudeID + ".jsonl"), "");
    // The right folder but the wrong extension, which the path form refuses as well.
    const QString json = TestEnvironment::writeFile(TestEnvironment::path(".claude/projects/x/" + claudeID + ".json"), "");
    // Built but not written, so file() cannot supply the expected value and the row uses the path
    // itself.
    const QString missing = TestEnvironment::path(".claude/projects/x/cccccccc-4f89-11d3-9a0c-0305e82c3301.jsonl");

    // Rows run in order and share remembered locations. The uppercase id follows a successful
    // lookup of the same id in lowercase, so a memory that ignored case would show up there. The
    // row with ".." climbs from projects/x to .claude and ends in projects-old, the same place as
    // sibling, and must be refused likewise.
    const struct {
        std::optional<QString> reference;
        // Compared exactly: "path" works while "Path" is unsupported.
        std::optional<QString> kind;
        // Matched by a word inside it, ignoring case: "Claude Code" and "CODEX" both work.
        QString provider;
        QString expected;
    } cases[] = {
        {claudeID, "id", "claude", claude},
        {claudeID.toUpper(), "id", "claude", unavailable},  // file names compare exactly
        {claudeID, "id", "Claude Code", claude},
        {codexID, "id", "codex", codex},
        {codexID, "id", "claude-codex", codex},  // Codex wins when both words occur
        {claudePath(), "path", "claude", claude},
        {"~/.claude/projects/-work-p/" + claudeID + ".jsonl", "path", "claude", claude},
        {codexPath(), "path", "CODEX", codex},
        {missing, "path", "claude", "file " + missing},  // a missing file fails later, when read
        {bothID, "id", "codex", unavailable},
        {rolloutInClaude, "id", "claude", unavailable},
        {"dddddddd-4f89-11d3-9a0c-0305e82c3301", "id", "claude", unavailable},
        {"not-a-uuid", "id", "claude", unsupported},
        {claudePath(), "url", "claude", unsupported},
        {claudePath(), "Path", "claude", unsupported},
        {claudeID, "id", "gemini", notLinked},
        {std::nullopt, "id", "claude", notLinked},
        {claudeID, std::nullopt, "claude", notLinked},
        {sibling, "path", "claude", outsideFolder},
        {json, "path", "claude", outsideFolder},
        {TestEnvironment::path(".claude/projects"), "path", "claude", outsideFolder},
        {TestEnvironment::path(".claude/projects/x/../../projects-old/x/" + claudeID + ".jsonl"), "path", "claude", outsideFolder},
        {claudePath(), "path", "codex", outsideFolder},
        {"relative/" + claudeID + ".jsonl", "path", "claude", outsideFolder},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(resolved(c.reference, c.kind, c.provider), c.expected)
            << c.reference.value_or("<none>").toStdString() << " " << c.kind.value_or("<none>").toStdString() << " "
            << c.provider.toStdString();
    }
}

TEST(AgentTranscript, SymbolicLinksAreFollowedBeforeTheFolderTest)
{
    // The expected answer for the link is its target, since file() returns the canonical path of
    // the real file.
    const QString inside = file(claudePath());
    const QString secret = TestEnvironment::writeFile(TestEnvironment::path("secret/notes.jsonl"), "{}\n");
    const QString links = TestEnvironment::path(".claude/projects/links/");
    QDir().mkpath(links);
    ASSERT_TRUE(QFile::link(claudePath(), links + "inside.jsonl"));
    ASSERT_TRUE(QFile::link(secret, links + "outside.jsonl"));
    // Links a whole folder, so the files reached through it are not links themselves and only
    // resolving the parent reveals that they lie outside.
    ASSERT_TRUE(QFile::link(TestEnvironment::path("secret"), links + "folder"));

    EXPECT_EQ(resolved(links + "inside.jsonl", "path", "claude"), inside);
    EXPECT_EQ(resolved(links + "outside.jsonl", "path", "claude"), outsideFolder);
    EXPECT_EQ(resolved(links + "folder/notes.jsonl", "path", "claude"), outsideFolder);
    // A missing file has no canonical path, yet a missing file inside the history folder is
    // accepted. The existing part of the path therefore has to be resolved on its own, or this one
    // would pass as being under projects.
    EXPECT_EQ(resolved(links + "folder/missing.jsonl", "path", "claude"), outsideFolder);

    // A history folder that is itself a link is used at its target.
    const QString elsewhere = TestEnvironment::path("elsewhere");
    // Creating a link does not create its parent folders, so both the target and .codex have to
    // exist first.
    QDir().mkpath(elsewhere + "/sessions/2026");
    QDir().mkpath(TestEnvironment::path(".codex"));
    ASSERT_TRUE(QFile::link(elsewhere + "/sessions", TestEnvironment::path(".codex/sessions")));
    // Written at the real location, so the expected path lies under "elsewhere". The id lookup and
    // the path through .codex must both arrive there.
    const QString linked = file(elsewhere + "/sessions/2026/rollout-x-" + codexID + ".jsonl");
    EXPECT_EQ(resolved(codexID, "id", "codex"), linked);
    EXPECT_EQ(resolved(TestEnvironment::path(".codex/sessions/2026/rollout-x-" + codexID + ".jsonl"), "path", "codex"),
              linked);
}

TEST(AgentTranscript, EmptyOrRelativeFoldersCountAsUnset)
{
    // Both files lie in the default folders under the test home, so finding them shows that the
    // variable was passed over.
    const QString claude = file(claudePath());
    const QString codex = file(codexPath());
    // "." is relative as well: accepting it would make the history folder depend on where the
    // program was started.
    for (const QString& value : {QString(""), QString("relative"), QString(".")}) {
        ScopedEnvironment environment;
        environment.set("CLAUDE_CONFIG_DIR", value);
        environment.set("CODEX_HOME", value);
        EXPECT_EQ(resolved(claudeID, "id", "claude"), claude) << value.toStdString();
        EXPECT_EQ(resolved(codexID, "id", "codex"), codex) << value.toStdString();
    }
    ScopedEnvironment environment;
    // An absolute folder does count. The rounds above left the location of claudeID remembered,
    // which is why the answer is outsideFolder and not the unavailable of an id that was never
    // found.
    environment.set("CLAUDE_CONFIG_DIR", TestEnvironment::path("other"));
    // The remembered location is tested against the folders of the moment too.
    EXPECT_EQ(resolved(claudeID, "id", "claude"), outsideFolder);
    // The same path resolved while the default folder was in force, so the verdict depends on the
    // environment at the time of the call.
    EXPECT_EQ(resolved(claudePath(), "path", "claude"), outsideFolder);
}

TEST(AgentTranscript, AFoundFileIsRememberedUntilItVanishes)
{
    // No other test here uses this id, so a location remembered elsewhere cannot answer for it.
    const QString id = "eeeeeeee-4f89-11d3-9a0c-0305e82c3301";
    const QString first = file(claudePath(id, "a"));
    EXPECT_EQ(resolved(id, "id", "claude"), first);
    // A second copy appears: the remembered one still answers.
    const QString second = file(claudePath(id, "b"));
    // A new search would meet two files with one id, the situation that makes bothID unavailable,
    // so this answer can only come from memory.
    EXPECT_EQ(resolved(id, "id", "claude"), first);
    // With the remembered file gone the search runs again, and copy "b" is now the single match.
    QFile::remove(claudePath(id, "a"));
    EXPECT_EQ(resolved(id, "id", "claude"), second);
}

TEST(AgentTranscript, ConsumesAMixedClaudeCodeFile)
{
    // Each record stands for one rule. The tool result, blank content and the array holding a
    // number yield no text and so no message; isMeta records are skipped; the second "a1" is
    // dropped as a repeated id. The empty line, the broken line and the array are passed over
    // without stopping the parse.
    const QByteArray lines = R"({"type":"queue-operation","operation":"enqueue","sessionId":"s"}
{"type":"user","gitBranch":"main","message":{"role":"user","content":"Fix the tests"},"uuid":"u1","timestamp":"2026-12-14T09:00:00.000Z"}
{"type":"assistant","message":{"model":"claude-opus-4","role":"assistant","content":[{"type":"text","text":"A\n"},{"type":"tool_use","id":"t","name":"Bash","input":{}},{"type":"text","text":"B"},{"text":"no type"}]},"uuid":"a1"}
{"type":"user","message":{"role":"user","content":[{"type":"tool_result","tool_use_id":"t","content":"ok"}]},"uuid":"u2"}
{"type":"attachment","attachment":{"type":"file"},"uuid":"x1"}
{"type":"system","subtype":"compact","content":"Compacted","uuid":"s1"}
{"type":"user","isMeta":true,"message":{"role":"user","content":"<command-name>/model</command-name>"},"uuid":"m1"}
{"type":"user","message":{"role":"user","content":" \n<system-reminder>Be brief</system-reminder>\n"},"uuid":"r1"}
{"type":"user","message":{"role":"user","content":"Note <system-reminder>x</system-reminder>"},"uuid":"r2"}
{"type":"user","message":{"role":"user","content":"<task-notification>done</task-notification>"},"uuid":"r3"}
{"type":"assistant","message":{"role":"assistant","content":"again"},"uuid":"a1"}
{"type":"user","message":{"role":"user","content":"  "},"uuid":"blank"}
{"type":"user","message":{"role":"user","content":[1]},"uuid":"numbers"}

not json
[1,2]
{"type":"user","message":{"role":"user","content":"no uuid"}}
{"type":"last-prompt","lastPrompt":"Fix the tests"}
{"type":"cost-state","costUSD":1.5})";
    const AgentTranscript::ParseState state = consumed(lines);
    // Text parts are joined by a blank line: "A\n", "\n\n" and "B" give "A\n\n\nB", while the tool
    // call and the part without a type add nothing. Text that is wholly a reminder or notification
    // gets the role "activity", but r2 has words before its reminder and stays "user". A record
    // without a uuid is named after its line, counted from 0.
    const QList<AgentTranscriptMessage> expected = {
        {"u1", "user", "Fix the tests", "2026-12-14T09:00:00.000Z"},
        {"a1", "assistant", "A\n\n\nB", std::nullopt},
        {"r1", "activity", " \n<system-reminder>Be brief</system-reminder>\n", std::nullopt},
        {"r2", "user", "Note <system-reminder>x</system-reminder>", std::nullopt},
        {"r3", "activity", "<task-notification>done</task-notification>", std::nullopt},
        {"line-16", "user", "no uuid", std::nullopt},
    };
    EXPECT_EQ(state.messages, expected);
    // Every line counts, including the empty and unreadable ones and the last, which has no
    // newline. Otherwise "line-16" would name a different line.
    EXPECT_EQ(state.lines, 19);
    EXPECT_EQ(state.details, (AgentSessionDetails{"main", "claude-opus-4", std::nullopt}));

    // A fresh parse numbers from 0; ids carry over between batches.
    AgentTranscript::ParseState next;
    AgentTranscript::consume(R"({"type":"user","message":{"role":"user","content":"first"}})", next);
    AgentTranscript::consume(R"({"type":"user","message":{"role":"user","content":"second"}})"
                             "\n"
                             R"({"type":"user","message":{"role":"user","content":"third"}})",
                             next);
    // If numbering restarted with each batch, "second" would become "line-0" again and be dropped
    // as seen, leaving two messages.
    ASSERT_EQ(next.messages.size(), 3);
    EXPECT_EQ(next.messages[0].id, "line-0");
    EXPECT_EQ(next.messages[2].id, "line-2");
}

// Only what was said: Claude Code's own bookkeeping records (a note written in the user's place, a reply
// it makes up) are no messages, and a long paste shows as the text pasted, without its marks.
TEST(AgentTranscript, ClaudeCodesBookkeepingIsLeftOutAndAPasteIsItsText)
{
    // h1 is left out because of its rowSource and s1 because of its model "<synthetic>"; neither
    // is recognised by its text.
    const QByteArray lines = R"({"type":"user","message":{"role":"user","content":"Fix the tests"},"uuid":"u1"}
{"type":"user","rowSource":"harness","message":{"role":"user","content":[{"type":"text","text":"[Request interrupted by user for tool use]"}]},"uuid":"h1"}
{"type":"assistant","message":{"model":"<synthetic>","role":"assistant","content":[{"type":"text","text":"No response requested."}]},"uuid":"s1"}
{"type":"user","message":{"role":"user","content":"Look at this:\n<pasted_content id=\"1a2b\">\nline one\nline two\n</pasted_content id=\"1a2b\">\nand that: <pasted_content id=\"c3d4\">x</pasted_content id=\"c3d4\">"},"uuid":"p1"}
{"type":"assistant","message":{"model":"claude-opus-4","role":"assistant","content":"Quoting <pasted_content id=\"1a2b\">"},"uuid":"a1"})";
    const AgentTranscript::ParseState state = consumed(lines);
    // The line break just inside each paste mark goes with the mark, so the pasted lines follow
    // "Look at this:" without blank lines. Marks are removed only from user text: the assistant's
    // quotation of one stays.
    const QList<AgentTranscriptMessage> expected = {
        {"u1", "user", "Fix the tests", std::nullopt},
        {"p1", "user", "Look at this:\nline one\nline two\nand that: x", std::nullopt},
        {"a1", "assistant", "Quoting <pasted_content id=\"1a2b\">", std::nullopt},
    };
    EXPECT_EQ(state.messages, expected);
    EXPECT_EQ(state.details.model, "claude-opus-4");
}

// Only Claude Code's "user" and "assistant" records are messages; its other records may hold a message
// object too (the request it sent repeats the prompt after its reminders), whose details still count.
TEST(AgentTranscript, OnlyUserAndAssistantRecordsOfClaudeCodeAreMessages)
{
    const struct {
        const char* type;
        // Whether the record becomes a message; its details are expected in either case.
        bool message;
    } cases[] = {
        {"user", true},
        {"assistant", true},
        {"api-request-blob", false},
        {"api-request-shape", false},
        {"attachment", false},
        {"system", false},
        {nullptr, false},
    };
    for (const auto& c : cases) {
        // The record is the same in each row, so the type alone decides the outcome.
        QJsonObject record{{"uuid", "r1"},
                           {"message", QJsonObject{{"role", "user"},
                                                   {"model", "claude-opus-4"},
                                                   {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", "<system-reminder>date</system-reminder>"}},
                                                                          QJsonObject{{"type", "text"}, {"text", "Fix the tests"}}}}}}};
        // The null row leaves the key out altogether, which differs from an empty type.
        if (c.type) {
            record.insert("type", c.type);
        }
        const AgentTranscript::ParseState state = consumed(QJsonDocument(record).toJson(QJsonDocument::Compact));
        EXPECT_EQ(state.messages.size(), c.message ? 1 : 0) << (c.type ? c.type : "no type");
        // The model is read even from records that yield no message, so details must be collected
        // before the type filter rejects a record.
        EXPECT_EQ(state.details.model, "claude-opus-4") << (c.type ? c.type : "no type");
    }
}

TEST(AgentTranscript, ConsumesACodexFile)
{
    // The event_msg repeats the reply that follows as a response_item; reading both would show
    // "hi" twice. The last record has its message outside the payload, where it does not count for
    // a response_item.
    const QByteArray lines = R"({"timestamp":"t0","type":"session_meta","payload":{"id":"x","cwd":"/w","git":{"branch":"feature"}}}
{"timestamp":"t1","type":"turn_context","payload":{"model":"gpt-5-codex","effort":"high"}}
{"timestamp":"t2","type":"response_item","payload":{"type":"message","role":"developer","content":[{"type":"input_text","text":"rules"}]}}
{"timestamp":"t3","type":"response_item","payload":{"type":"message","role":"user","content":[{"type":"input_text","text":"hello"}]}}
{"timestamp":"t4","type":"response_item","payload":{"type":"reasoning","summary":[]}}
{"timestamp":"t5","type":"event_msg","payload":{"type":"agent_message","message":"hi"}}
{"timestamp":"t6","type":"response_item","payload":{"type":"message","role":"assistant","content":[{"type":"output_text","text":"hi"}]},"uuid":"c1"}
{"timestamp":"t7","type":"response_item","payload":{}}
{"timestamp":"t8","type":"response_item","message":{"role":"user","content":"not a payload"}})";
    const AgentTranscript::ParseState state = consumed(lines);
    // Only payloads of type "message" with the role user or assistant remain. "hello" has no uuid
    // and sits on the fourth line, hence "line-3".
    const QList<AgentTranscriptMessage> expected = {
        {"line-3", "user", "hello", "t3"},
        {"c1", "assistant", "hi", "t6"},
    };
    EXPECT_EQ(state.messages, expected);
    // The branch comes from session_meta, the model and effort from turn_context.
    EXPECT_EQ(state.details, (AgentSessionDetails{"feature", "gpt-5-codex", "high"}));
}

TEST(AgentTranscript, KeepsTheLast100Messages)
{
    QByteArray lines;
    // Of the messages 0 to 149 the oldest 50 fall away, so the list runs from 50 to 149.
    for (int i = 0; i < 150; ++i) {
        lines += claudeMessage("id" + QString::number(i), "user", "message " + QString::number(i));
    }
    AgentTranscript::ParseState state = consumed(lines);
    ASSERT_EQ(state.messages.size(), 100);
    EXPECT_EQ(state.messages.first().text, "message 50");
    EXPECT_EQ(state.messages.last().text, "message 149");
    // Dropped messages stay seen.
    AgentTranscript::consume(claudeMessage("id0", "user", "again"), state);
    // "id0" left the list long ago, but its id is still known; if it were forgotten together with
    // the message, "again" would now be last.
    EXPECT_EQ(state.messages.last().text, "message 149");
}

TEST(AgentTranscript, DetailsRules)
{
    // Later lines override earlier ones, and model and effort move as a pair: a valid model
    // without an effort resets the effort, while an empty model or one starting with "<" leaves
    // both alone. An empty gitBranch means no branch, but session_meta stores the empty string,
    // and the comparison tells the two apart.
    const struct {
        const char* name;
        QByteArray lines;
        AgentSessionDetails expected;
    } cases[] = {
        {"empty gitBranch clears", R"({"gitBranch":"main"}
{"gitBranch":""})",
         {}},
        {"model beginning with < is ignored", R"({"message":{"model":"opus","effort":"high"}}
{"message":{"model":"<synthetic>"}})",
         {std::nullopt, "opus", "high"}},
        {"model without effort clears effort", R"({"message":{"model":"opus","effort":"high"}}
{"message":{"model":"opus"}})",
         {std::nullopt, "opus", std::nullopt}},
        {"reasoning_effort", R"({"type":"turn_context","payload":{"model":"gpt-5","reasoning_effort":"low"}})",
         {std::nullopt, "gpt-5", "low"}},
        {"empty model is not a model", R"({"message":{"model":"opus","effort":"high"}}
{"message":{"model":""}})",
         {std::nullopt, "opus", "high"}},
        {"turn_context ignores message", R"({"type":"turn_context","payload":{},"message":{"model":"opus"}})", {}},
        {"session_meta keeps an empty branch", R"({"gitBranch":"main"}
{"type":"session_meta","payload":{"git":{"branch":""}}})",
         {QString(""), std::nullopt, std::nullopt}},
        {"meta records still count", R"({"isMeta":true,"gitBranch":"dev","message":{"model":"haiku"}})",
         {"dev", "haiku", std::nullopt}},
        {"a cut-off line is ignored", R"({"gitBranch":"main"}
{"gitBranch":"ma)",
         {"main", std::nullopt, std::nullopt}},
    };
    for (const auto& c : cases) {
        // details() reads the bytes without building a message list, so each row is also run
        // through consume() to hold both to the same rules.
        EXPECT_EQ(AgentTranscript::details(c.lines), c.expected) << c.name;
        EXPECT_EQ(consumed(c.lines).details, c.expected) << c.name;
    }
}

TEST(AgentTranscript, InvalidUtf8IsReplaced)
{
    // An ordinary literal, because a raw string would keep "\xff" as four characters. The byte
    // 0xff never occurs in valid UTF-8.
    const QByteArray lines = "{\"type\":\"user\",\"message\":{\"role\":\"user\",\"content\":\"caf\xff\"},\"uuid\":\"u\"}";
    const AgentTranscript::ParseState state = consumed(lines);
    ASSERT_EQ(state.messages.size(), 1);
    // The bad byte becomes U+FFFD and the rest of the line survives, so one damaged character does
    // not cost the message.
    EXPECT_EQ(state.messages.first().text, QString("caf") + QChar(0xfffd));
}
