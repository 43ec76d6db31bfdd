/*
 * Checks how a title is drawn from a conversation's JSON lines, from raw bytes and through
 * linkedTitle, which finds the file itself. The helpers prompt and title each build one record
 * line, for a shared session unless told otherwise, and tests join such lines into file contents.
 * linkedTitle keeps what it read for a while, so its tests move a ManualClock by hand.
 */
#include "local_agents/ExternalAgents.h"

#include "ConversationFixtures.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace ConversationFixtures;
using namespace std::chrono_literals;

namespace {

const QString session = claudeID;

QByteArray prompt(const QString& text, const QString& sessionID = session, const QString& extra = "")
{
    QJsonObject message{{"role", "user"}, {"content", text}};
    QJsonObject record{{"type", "user"}, {"sessionId", sessionID}, {"message", message}};
    // Compact form is required: a record with a blank after the colon of its type is not taken as
    // a prompt, as a case below shows.
    QByteArray line = QJsonDocument(record).toJson(QJsonDocument::Compact);
    if (!extra.isEmpty()) {
        // Position 1 is just behind the opening brace, so extra is a raw JSON member that needs
        // only a comma after it.
        line.insert(1, extra.toUtf8() + ",");
    }
    return line + "\n";
}

QByteArray title(const QString& type, const QString& value, const QString& sessionID = session)
{
    const QString key = type == "custom-title" ? "customTitle" : "aiTitle";
    return QJsonDocument(QJsonObject{{"type", type}, {key, value}, {"sessionId", sessionID}}).toJson(QJsonDocument::Compact)
        + "\n";
}

} // namespace

TEST(ExternalAgentsTitles, FirstPrompt)
{
    const QString fortyEight = QString("a").repeated(46) + " b";
    // 47 + 2 = 49 characters, one too many: the first 47 stay and the ellipsis brings the title
    // back to 48.
    const QString fortyNine = QString("a").repeated(47) + "bc";
    // 46 + 2 + 2 = 50 characters. The cut at 47 ends on a blank, which is trimmed, so 46 letters
    // and the ellipsis remain.
    const QString fortySevenThenBlank = QString("a").repeated(46) + "  bc";
    // In the emoji case one visible character is two code points and four UTF-16 units. The 48 of
    // them take 192 units and still stay whole, so a limit on QString::size() would fail here.
    const struct {
        const char* name;
        QByteArray data;
        std::optional<QString> expected;
    } cases[] = {
        {"48 characters stay whole", prompt(fortyEight), fortyEight},
        {"49 become 47 and an ellipsis", prompt(fortyNine), QString("a").repeated(47) + QChar(0x2026)},
        {"the cut is trimmed", prompt(fortySevenThenBlank), QString("a").repeated(46) + QChar(0x2026)},
        {"characters, not code units", prompt(QString("👍🏽").repeated(48)), QString("👍🏽").repeated(48)},
        {"first line only", prompt("  Fix it\nplease\n"), "Fix it"},
        {"< and / lines are passed over", prompt("<command-name>") + prompt("/clear") + prompt("Real one"), "Real one"},
        {"meta records are passed over", prompt("meta", session, R"("isMeta":true)") + prompt("Real"), "Real"},
        {"another conversation is passed over", prompt("other", "x") + prompt("Mine"), "Mine"},
        {"parts: the first text part",
         R"({"type":"user","sessionId":")" + session.toUtf8()
             + R"(","message":{"role":"user","content":[{"type":"image"},{"type":"text","text":"From parts"}]}})" "\n",
         "From parts"},
        {"needs the user marker without blanks",
         R"({"type": "user","sessionId":")" + session.toUtf8() + R"(","message":{"role":"user","content":"spaced"}})" "\n",
         std::nullopt},
        {"records of other types are passed over",
         R"({"type":"api-request-blob","sessionId":")" + session.toUtf8()
             + R"(","message":{"role":"user","content":"Sent copy"},"shape":{"type":"user"}})" "\n" + prompt("Real"),
         "Real"},
        {"blank prompts are passed over", prompt("   \n "), std::nullopt},
        {"nothing", "", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExternalAgents::firstPrompt(c.data, session), c.expected) << c.name;
    }
}

TEST(ExternalAgentsTitles, ConversationTitle)
{
    // The order is custom title, ai title, first prompt. A title that is blank, too long or holds
    // a control character counts as absent and lets the next kind through. In the last case mid(5)
    // takes off the start of the line, as happens when reading begins inside a file, and the
    // broken JSON is skipped.
    const struct {
        const char* name;
        QByteArray data;
        std::optional<QString> expected;
    } cases[] = {
        {"custom beats ai wherever it stands",
         title("custom-title", "Mine") + title("ai-title", "Made up") + prompt("Prompt"), "Mine"},
        {"the last of each kind wins", title("ai-title", "One") + title("ai-title", "Two"), "Two"},
        {"ai beats the prompt", prompt("Prompt") + title("ai-title", " Made up \n"), "Made up"},
        {"300 characters are fine", title("custom-title", QString("x").repeated(300)), QString("x").repeated(300)},
        {"301 characters are none", title("custom-title", QString("x").repeated(301)) + title("ai-title", "Short"),
         "Short"},
        {"a tab is none", title("custom-title", "two\twords") + prompt("Prompt"), "Prompt"},
        {"a bidi control is none", title("custom-title", QString("a") + QChar(0x202e) + "b"), std::nullopt},
        {"blank is none", title("custom-title", "  ") + title("ai-title", "Auto"), "Auto"},
        {"another conversation's title", title("custom-title", "Theirs", "x") + prompt("Mine"), "Mine"},
        {"a cut first line is skipped", title("custom-title", "Cut").mid(5) + title("ai-title", "Whole"), "Whole"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExternalAgents::conversationTitle(c.data, session), c.expected) << c.name;
    }
}

TEST(ExternalAgentsTitles, LinkedTitleIsCachedPerFile)
{
    ManualClock clock;
    const QString path = TestEnvironment::writeFile(claudePath(), title("ai-title", "First"));
    const auto linked = [&] { return ExternalAgents::linkedTitle(path, "path", "claude"); };
    EXPECT_EQ(linked(), "First");
    // The bare id leads to the same file as its path.
    EXPECT_EQ(ExternalAgents::linkedTitle(claudeID, "id", "claude"), "First");

    TestEnvironment::writeFile(path, title("ai-title", "Second"));
    // Ten seconds on, the old title is still served although the file has changed; at thirty the
    // new one is read. The time a title is kept lies between the two.
    clock.advance(10s);
    EXPECT_EQ(linked(), "First");
    clock.advance(20s);
    EXPECT_EQ(linked(), "Second");

    // Claude Code only, and only for a reference with a conversation key.
    for (const QString provider : {"codex", "gemini", "aider", "Claude"}) {
        // The same path gives a title for claude, so the provider alone explains the empty result.
        // The comparison minds case: Claude with a capital gets none.
        EXPECT_EQ(ExternalAgents::linkedTitle(path, "path", provider), std::nullopt) << provider.toStdString();
    }
    // The file holds a usable title, but its name carries no UUID.
    const QString unnamed = TestEnvironment::writeFile(TestEnvironment::path(".claude/projects/x/notes.jsonl"),
                                                       title("ai-title", "Unnamed"));
    EXPECT_EQ(ExternalAgents::linkedTitle(unnamed, "path", "claude"), std::nullopt);
}

TEST(ExternalAgentsTitles, LinkedTitleReadsTheLastTwoMillionBytes)
{
    ManualClock clock;
    const QByteArray early = title("custom-title", "Too early");
    const QByteArray late = title("ai-title", "In the tail");
    // The fill and the late title make exactly 2'000'000 bytes, so the early custom title, which
    // would otherwise win, lies just outside what is read. The line of x is not JSON and is passed
    // over.
    const QByteArray fill = QByteArray(2'000'000 - late.size() - 1, 'x') + "\n";
    TestEnvironment::writeFile(claudePath(), early + fill + late);
    EXPECT_EQ(ExternalAgents::linkedTitle(claudePath(), "path", "claude"), "In the tail");

    // One byte less and the custom title is in reach again.
    const QString other = "ffffffff-4f89-11d3-9a0c-0305e82c3301";
    // This whole file is exactly 2'000'000 bytes, so its first line is read in full and the custom
    // title wins. A second conversation id keeps the title cached for the first file out of it.
    QByteArray within = title("custom-title", "Reached", other);
    QByteArray lateOther = title("ai-title", "In the tail", other);
    TestEnvironment::writeFile(claudePath(other),
                               within + QByteArray(2'000'000 - within.size() - lateOther.size() - 1, 'x') + "\n" + lateOther);
    EXPECT_EQ(ExternalAgents::linkedTitle(claudePath(other), "path", "claude"), "Reached");
}
