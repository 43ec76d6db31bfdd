/*
 * Checks the arguments that make an agent program resume a saved conversation, which ids are
 * refused, and when a stored reference and an id mean the same conversation. The resume helper
 * turns success and refusal alike into a string list, so the tables need one comparison for both.
 * Claude and Codex are held to exact UUIDs, while the other programs that can resume take looser
 * text.
 */
#include "model/HerdrProtocol.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

const QString refused =
    QString::fromUtf8("Enter the exact conversation UUID for Codex/Claude, or the provider\u2019s saved ID or session path.");
const QString uuid = "0f8fad5b-d9cb-469f-a165-70867728950e";

// The arguments, or "refused: <sentence>".
QStringList resume(const QString& provider, const std::optional<QString>& id)
{
    const Result<QStringList> arguments = HerdrProtocol::resumeArguments(provider, id);
    return arguments ? *arguments : QStringList{"refused: " + arguments.error()};
}

} // namespace

// Without an id nothing is refused, even for an unknown provider; Codex still gets its
// "--no-daemon". Letta's id is split at the colon when an agent follows it, so "default:agent-7"
// gives "default" and "agent-7", but "default:" is passed whole. A space, as in "s 1", stays
// inside one argument.
TEST(ResumeArguments, EachProgramResumesItsOwnWay)
{
    const struct {
        QString provider;
        std::optional<QString> id;
        QStringList arguments;
    } cases[] = {
        {"codex", std::nullopt, {"--", "--no-daemon"}},
        {"claude", std::nullopt, {}},
        {"amp", std::nullopt, {}},
        {"nobody", std::nullopt, {}},
        {"codex", uuid, {"--", "resume", uuid, "--no-daemon"}},
        {"claude", uuid.toUpper(), {"--", "--resume", uuid.toUpper()}},
        {"copilot", "s 1", {"--", "--resume=s 1"}},
        {"omp", "abc", {"--", "--resume=abc"}},
        {"pi", "abc", {"--", "--session", "abc"}},
        {"kimi", "abc", {"--", "--session", "abc"}},
        {"opencode", "abc", {"--", "--session", "abc"}},
        {"kilo", "abc", {"--", "--session", "abc"}},
        {"mastracode", "abc", {"--", "--thread", "abc"}},
        {"agy", "abc", {"--", "--conversation", "abc"}},
        {"letta", "default:", {"--", "--conversation", "default:"}},
        {"letta", "default:agent-7", {"--", "--conversation", "default", "--agent", "agent-7"}},
        {"letta", "conv-1", {"--", "--conversation", "conv-1"}},
        // Found through its integration name, but the table compares the text itself.
        {"antigravity-cli", "abc", {"--", "--resume", "abc"}},
        {"cursor", "/home/me/s.jsonl", {"--", "--resume", "/home/me/s.jsonl"}},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(resume(entry.provider, entry.id), entry.arguments)
            << entry.provider.toStdString() << " " << entry.id.value_or("<none>").toStdString();
    }
}

TEST(ResumeArguments, UnsafeOrInexactIdsAreRefused)
{
    // The limit is 4,096 bytes of UTF-8, not characters: this string just fits, while the next one
    // ends in a two-byte letter and goes one over.
    const QString longest(4096, QLatin1Char('a'));
    EXPECT_EQ(resume("pi", longest), QStringList({"--", "--session", longest}));
    EXPECT_EQ(resume("pi", QString(4095, QLatin1Char('a')) + QString::fromUtf8("\u00e9")),
              QStringList{"refused: " + refused})
        << "4,097 bytes in 4,096 characters";

    // A leading dash could be read as an option, even where the length is right, as with the UUID
    // whose first digit is replaced. Control characters, the invisible joiner U+200D and half a
    // surrogate pair are refused too. For amp and nobody any id is refused, though both accept
    // having none.
    const struct {
        QString provider;
        QString id;
    } cases[] = {
        {"pi", QString(4097, QLatin1Char('a'))},
        {"pi", ""},
        {"pi", "-rf"},
        {"pi", "a\tb"},
        {"pi", "a\nb"},
        {"pi", QString::fromUtf8("a\u200db")},
        {"pi", QString(QChar(0xD800)) + "x"},
        {"amp", "abc"},
        {"nobody", "abc"},
        {"claude", ""},
        {"claude", "-" + uuid.mid(1)},
        {"claude", "/home/me/.claude/projects/p/" + uuid + ".jsonl"},
        {"claude", QString(uuid).remove('-')},
        {"claude", " " + uuid + " "},
        {"codex", "rollout-" + uuid},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(resume(entry.provider, entry.id), QStringList{"refused: " + refused})
            << entry.provider.toStdString() << " " << entry.id.left(40).toStdString();
    }
}

// For Claude and Codex the UUID inside the file name is compared, whatever its letter case. Other
// providers compare the whole text exactly, so the same Claude file doesn't match its UUID under
// "pi".
TEST(ResumeArguments, SameConversation)
{
    const QString claudeFile = "/home/me/.claude/projects/p/" + uuid + ".jsonl";
    // The time stamp has dashes too, so cutting the name at its first dash would not yield the
    // UUID.
    const QString codexFile = "/home/me/.codex/sessions/2026/12/14/rollout-2026-12-14T09-00-00-" + uuid + ".jsonl";
    const struct {
        std::optional<QString> reference;
        QString id;
        QString provider;
        bool same;
    } cases[] = {
        {std::nullopt, "", "pi", false},
        {std::nullopt, uuid, "claude", false},
        {claudeFile, uuid.toUpper(), "claude", true},
        {codexFile, uuid, "codex", true},
        {codexFile, "1f8fad5b-d9cb-469f-a165-70867728950e", "codex", false},
        {"/tmp/notes.txt", "other", "claude", true},  // neither names a conversation
        {"/tmp/notes.txt", uuid, "claude", false},
        {"Session-A", "session-a", "pi", false},
        {"session-a", "session-a", "pi", true},
        {claudeFile, uuid, "pi", false},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(HerdrProtocol::sameConversation(entry.reference, entry.id, entry.provider), entry.same)
            << entry.reference.value_or("<none>").toStdString() << " / " << entry.id.toStdString();
    }
}
