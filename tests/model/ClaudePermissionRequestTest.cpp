#include "model/ClaudePermissionAnswer.h"
#include "model/ClaudePermissionRequest.h"
#include "support/ManualClock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

const QByteArray session = "6f9619ff-8b86-4011-b42d-00c04fc964ff";

ClaudePermissionRequest parsed(const QByteArray& tool, const QByteArray& input, const QByteArray& extra = {})
{
    const QByteArray line = R"j({"session_id": ")j" + session + R"j(", "hook_event_name": "PermissionRequest", "tool_name": ")j" + tool
                          + R"j(", "tool_input": )j" + input + extra + "}\n";
    const std::optional<ClaudePermissionRequest> request = ClaudePermissionRequest::parse(line);
    EXPECT_TRUE(request.has_value()) << line.constData();
    return request.value_or(ClaudePermissionRequest{});
}

std::string compact(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString(); }

std::string decisionOf(const ClaudePermissionRequest& request, const ClaudePermissionAnswer& answer)
{
    return compact(answer.output(request).value("hookSpecificOutput").toObject().value("decision").toObject());
}

} // namespace

TEST(ClaudePermissionRequest, TitleAndDetailByTool)
{
    struct Case {
        const char* tool;
        const char* input;
        const char* title;
        const char* detail;
    };
    const Case cases[] = {
        {"Bash", R"j({"command": "npm test", "description": "Run the tests"})j", "Run the tests", "npm test"},
        {"Bash", R"j({"command": "ls", "description": ""})j", "Run a command", "ls"},
        {"Bash", R"j({"command": 7})j", "Run a command", ""},
        {"Edit", R"j({"file_path": "/src/a.cpp"})j", "Edit a file", "/src/a.cpp"},
        {"MultiEdit", R"j({"file_path": "/src/b.cpp"})j", "Edit a file", "/src/b.cpp"},
        {"Write", R"j({"content": "x"})j", "Write a file", ""},
        {"NotebookEdit", R"j({"notebook_path": "/n.ipynb"})j", "Edit a notebook", "/n.ipynb"},
        {"Read", R"j({"file_path": "/etc/hosts"})j", "Read a file", "/etc/hosts"},
        {"WebFetch", R"j({"url": "https://example.org/a"})j", "Open a web page", "https://example.org/a"},
        {"WebSearch", R"j({"query": "qt sockets"})j", "Search the web", "qt sockets"},
        {"ExitPlanMode", R"j({"plan": "1. Do it"})j", "Approve the plan and start", "1. Do it"},
        {"mcp__github__create_issue", "{}", "Use github · create_issue", "{\n}"},
        {"mcp__my_server__run", "{}", "Use my · server_run", "{\n}"},
        {"mcp__x", "{}", "Use mcp__x", "{\n}"},
        {"Glob", R"j({"pattern": "*.h", "path": "/src"})j", "Use Glob", "{\n    \"path\": \"/src\",\n    \"pattern\": \"*.h\"\n}"},
        {"bash", R"j({"command": "ls"})j", "Use bash", "{\n    \"command\": \"ls\"\n}"},
        {"Read", "[1]", "Read a file", ""},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(std::string(row.tool) + " " + row.input);
        const ClaudePermissionRequest request = parsed(row.tool, row.input);
        EXPECT_EQ(request.title, QString::fromUtf8(row.title));
        EXPECT_EQ(request.detail, QString::fromUtf8(row.detail));
        EXPECT_EQ(request.sessionID, QString::fromLatin1(session));
        EXPECT_EQ(request.tool, QString::fromUtf8(row.tool));
    }
}

TEST(ClaudePermissionRequest, RefusesLinesWithoutTheRequiredKeys)
{
    for (const char* line : {"", "\n", "not json\n", "[]\n", R"j({"session_id": "s"})j", R"j({"tool_name": "Bash"})j",
                             R"j({"session_id": 1, "tool_name": "Bash"})j", R"j({"session_id": "s", "tool_name": null})j",
                             "{\"session_id\": \"s\", \"tool_name\": \"Bash\"}\n{}"}) {
        EXPECT_FALSE(ClaudePermissionRequest::parse(line).has_value()) << line;
    }
    const auto minimal = ClaudePermissionRequest::parse(R"j({"session_id": "s", "tool_name": "Bash", "tool_input": "x"})j");
    ASSERT_TRUE(minimal.has_value());
    EXPECT_EQ(minimal->input, QByteArray("{}"));
    EXPECT_FALSE(minimal->suggestions.has_value());
}

TEST(ClaudePermissionRequest, EachRequestIsNewAndStampedByTheClock)
{
    ManualClock clock;
    const ClaudePermissionRequest first = parsed("Bash", "{}");
    const ClaudePermissionRequest second = parsed("Bash", "{}");
    EXPECT_NE(first.id, second.id);
    EXPECT_FALSE(first == second);
    EXPECT_EQ(first.arrived, clock.now());
}

TEST(ClaudePermissionRequest, AlwaysRulesFromAllowSuggestionsOnly)
{
    const ClaudePermissionRequest request = parsed("Bash", R"j({"command": "npm test"})j", R"j(, "permission_suggestions": [
        {"type": "addRules", "behavior": "allow", "destination": "localSettings",
         "rules": [{"toolName": "Bash", "ruleContent": "npm test"}, {"toolName": "Read"}, {"ruleContent": "x"}, {"toolName": 3}]},
        {"type": "addRules", "behavior": "deny", "rules": [{"toolName": "Write"}]},
        {"type": "setMode", "mode": "acceptEdits"},
        {"type": "addRules", "behavior": "allow", "rules": "odd"}])j");
    EXPECT_EQ(request.alwaysRules, QStringList({"Bash(npm test)", "Read"}));
    ASSERT_TRUE(request.suggestions.has_value());
    const QJsonArray kept = QJsonDocument::fromJson(*request.suggestions).array();
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(kept.at(0).toObject().value("destination").toString(), "localSettings");

    // One element that is not an object makes the whole list count as empty.
    const ClaudePermissionRequest odd = parsed("Bash", "{}", R"j(, "permission_suggestions": [1, {"type": "addRules", "behavior": "allow", "rules": [{"toolName": "Bash"}]}])j");
    EXPECT_TRUE(odd.alwaysRules.isEmpty());
    EXPECT_FALSE(odd.suggestions.has_value());
}

TEST(ClaudePermissionRequest, QuestionsOfAskUserQuestion)
{
    const QByteArray input = R"j({"questions": [
        {"question": "Which database?", "header": "DB", "multiSelect": false,
         "options": [{"label": "Postgres", "description": "relational"}, {"label": "Redis"}, {"description": "no label"}]},
        {"header": "no question"},
        {"question": "Which features?", "multiSelect": true, "options": [{"label": "Auth"}, {"label": "Search"}]}]})j";
    const ClaudePermissionRequest request = parsed("AskUserQuestion", input);
    EXPECT_EQ(request.title, "Answer a question");
    EXPECT_EQ(request.detail, "");
    using Question = ClaudePermissionRequest::Question;
    const QList<Question> expected = {
        {"Which database?", "DB", {{"Postgres", "relational"}, {"Redis", ""}}, false},
        {"Which features?", "", {{"Auth", ""}, {"Search", ""}}, true},
    };
    EXPECT_EQ(request.questions, expected);
    EXPECT_TRUE(parsed("Bash", input).questions.isEmpty()) << "questions only for AskUserQuestion";
    EXPECT_TRUE(parsed("AskUserQuestion", R"j({"questions": [{"question": 1}]})j").questions.isEmpty());
}

// A request may carry any number of questions and options, each a row in the card: only as many as a person
// can answer are kept, and how many were left out, so the card can send the user to the terminal for them.
TEST(ClaudePermissionRequest, QuestionsAndOptionsAreCappedAndCounted)
{
    QJsonArray many;
    for (int i = 0; i < 20000; ++i) {
        many.append(QJsonObject{{"label", QStringLiteral("Option %1").arg(i)}});
    }
    many.append(QJsonObject{{"description", "no label, not counted"}});
    QJsonArray questions;
    for (int i = 0; i < ClaudePermissionRequest::mostQuestions + 3; ++i) {
        questions.append(QJsonObject{{"question", QStringLiteral("Question %1?").arg(i)}, {"options", many}});
    }
    const ClaudePermissionRequest request =
        parsed("AskUserQuestion", QJsonDocument(QJsonObject{{"questions", questions}}).toJson(QJsonDocument::Compact));
    ASSERT_EQ(request.questions.size(), ClaudePermissionRequest::mostQuestions);
    EXPECT_EQ(request.moreQuestions, 3);
    const ClaudePermissionRequest::Question& first = request.questions.front();
    ASSERT_EQ(first.options.size(), ClaudePermissionRequest::mostOptions);
    EXPECT_EQ(first.options.back().label, QStringLiteral("Option %1").arg(ClaudePermissionRequest::mostOptions - 1));
    EXPECT_EQ(first.moreOptions, 20000 - ClaudePermissionRequest::mostOptions);

    const ClaudePermissionRequest few = parsed("AskUserQuestion", R"j({"questions": [{"question": "Q?", "options": [{"label": "A"}]}]})j");
    EXPECT_EQ(few.moreQuestions, 0);
    EXPECT_EQ(few.questions.front().moreOptions, 0);
}

TEST(ClaudePermissionRequest, DecisionOfEachAnswer)
{
    const ClaudePermissionRequest bash = parsed("Bash", R"j({"command": "npm test"})j",
                                                R"j(, "permission_suggestions": [{"type": "addRules", "behavior": "allow", "rules": [{"toolName": "Bash", "ruleContent": "npm test"}]}])j");
    const ClaudePermissionRequest plain = parsed("Bash", R"j({"command": "ls"})j");
    const ClaudePermissionRequest questions = parsed("AskUserQuestion", R"j({"answers": {"old": "x"}, "questions": [
        {"question": "Which database?", "options": [{"label": "Postgres"}, {"label": "Redis"}]},
        {"question": "Which features?", "multiSelect": true, "options": [{"label": "Auth"}, {"label": "Search"}]},
        {"question": "Unanswered?", "options": [{"label": "Yes"}]},
        {"question": "Empty?", "options": [{"label": "Yes"}]}]})j");
    using Answer = ClaudePermissionAnswer;
    struct Case {
        const char* name;
        const ClaudePermissionRequest& request;
        Answer answer;
        const char* decision;
        const char* analytics;
    };
    const Case cases[] = {
        {"deny", bash, Answer::deny(), R"j({"behavior":"deny","interrupt":true,"message":"The user declined this in Skelbrune."})j", "deny"},
        {"deny with a message", bash, Answer::deny("Use yarn"), R"j({"behavior":"deny","interrupt":false,"message":"Use yarn"})j", "redirect"},
        {"allow", bash, Answer::allow(), R"j({"behavior":"allow"})j", "allow"},
        {"allow always", bash, Answer::allowAlways(),
         R"j({"behavior":"allow","updatedPermissions":[{"behavior":"allow","rules":[{"ruleContent":"npm test","toolName":"Bash"}],"type":"addRules"}]})j",
         "allow_always"},
        {"allow always without rules", plain, Answer::allowAlways(), R"j({"behavior":"allow"})j", "allow_always"},
        {"answers", questions,
         Answer::chosen({{"Which database?", {"Redis", "Postgres"}}, {"Which features?", {"Auth", "Search"}}, {"Empty?", {}}, {"Unknown", {"x"}}}),
         R"j({"behavior":"allow","updatedInput":{"answers":{"Which database?":"Redis","Which features?":["Auth","Search"]},"questions":[{"options":[{"label":"Postgres"},{"label":"Redis"}],"question":"Which database?"},{"multiSelect":true,"options":[{"label":"Auth"},{"label":"Search"}],"question":"Which features?"},{"options":[{"label":"Yes"}],"question":"Unanswered?"},{"options":[{"label":"Yes"}],"question":"Empty?"}]}})j",
         "question"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(decisionOf(row.request, row.answer), row.decision);
        EXPECT_EQ(row.answer.analyticsName(), row.analytics);
        const QJsonObject output = row.answer.output(row.request).value("hookSpecificOutput").toObject();
        EXPECT_EQ(output.value("hookEventName").toString(), "PermissionRequest");
    }
}
