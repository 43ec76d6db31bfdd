#include "model/CodexRequest.h"

#include "support/CodexThreadIds.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace CodexThreadIds;

namespace {
const QUuid epoch("{0f3e2a1b-0000-4000-8000-00000000abcd}");

QByteArray wireMessage(const QString& method, const QJsonValue& id, const QJsonObject& params)
{
    QJsonObject object{{"method", method}, {"params", params}};
    if (!id.isUndefined()) {
        object.insert("id", id);
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

CodexRequest request(const QString& method, const QJsonObject& extra = {})
{
    QJsonObject params{{"threadId", U1}, {"turnId", "t/1"}};
    for (auto it = extra.begin(); it != extra.end(); ++it) {
        params.insert(it.key(), it.value());
    }
    return *CodexRequest::parse(wireMessage(method, 7, params), epoch);
}

QStringList titles(const QList<CodexRequest::Choice>& choices)
{
    QStringList result;
    for (const auto& choice : choices) {
        result << choice.title;
    }
    return result;
}

QList<QByteArray> results(const QList<CodexRequest::Choice>& choices)
{
    QList<QByteArray> result;
    for (const auto& choice : choices) {
        result << choice.result;
    }
    return result;
}

TEST(CodexRequestParse, OnlyRecognisedRequestsOfAConversationParse)
{
    const QJsonObject params{{"threadId", U1}};
    const struct {
        const char* name;
        QByteArray bytes;
        bool parses;
    } cases[] = {
        {"command approval", wireMessage("item/commandExecution/requestApproval", 7, params), true},
        {"older patch approval, conversationId", wireMessage("applyPatchApproval", "a", {{"conversationId", U1}}), true},
        {"upper-case conversation", wireMessage("item/tool/requestUserInput", 1, {{"threadId", U1.toUpper()}}), true},
        {"threadId not a text falls back", wireMessage("execCommandApproval", 1, {{"threadId", 5}, {"conversationId", U1}}), true},
        {"notification", wireMessage("turn/completed", QJsonValue::Undefined, params), false},
        {"unknown method", wireMessage("item/future/requestSomething", 1, params), false},
        {"no id", wireMessage("item/commandExecution/requestApproval", QJsonValue::Undefined, params), false},
        {"null id", wireMessage("item/commandExecution/requestApproval", QJsonValue::Null, params), false},
        {"object id", wireMessage("item/commandExecution/requestApproval", QJsonObject{}, params), false},
        {"array id", wireMessage("item/commandExecution/requestApproval", QJsonArray{1}, params), false},
        {"conversation not a UUID", wireMessage("item/commandExecution/requestApproval", 1, {{"threadId", "thread-1"}}), false},
        {"no conversation", wireMessage("item/commandExecution/requestApproval", 1, {{"turnId", "t"}}), false},
        {"params not an object", R"({"id":1,"method":"item/tool/requestUserInput","params":[]})", false},
        {"not an object", R"([1])", false},
        {"not JSON", "{", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CodexRequest::parse(c.bytes, epoch).has_value(), c.parses);
    }
}

TEST(CodexRequestParse, WireIDPayloadAndKey)
{
    const auto numeric = CodexRequest::parse(wireMessage("item/commandExecution/requestApproval", 7, {{"threadId", U1}, {"cwd", "/w"}}), epoch);
    ASSERT_TRUE(numeric);
    EXPECT_EQ(numeric->wireID, "7");
    EXPECT_EQ(numeric->threadID, U1);
    EXPECT_EQ(numeric->payload, R"({"cwd":"\/w","threadId":")" + U1.toUtf8() + "\"}");
    EXPECT_EQ(numeric->id(), "0F3E2A1B-0000-4000-8000-00000000ABCD:Nw==");

    const auto text = CodexRequest::parse(wireMessage("item/tool/requestUserInput", "abc", {{"threadId", U1.toUpper()}}), epoch);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->wireID, "\"abc\"");
    EXPECT_EQ(text->threadID, U1.toUpper()) << "kept as given";
    EXPECT_EQ(text->id(), "0F3E2A1B-0000-4000-8000-00000000ABCD:ImFiYyI=");

    const auto other = CodexRequest::parse(wireMessage("item/commandExecution/requestApproval", 7, {{"threadId", U1}, {"cwd", "/w"}}),
                                           QUuid::createUuid());
    EXPECT_NE(other->id(), numeric->id()) << "the same id on another connection is another request";
}

TEST(CodexRequestParse, TitlesByMethod)
{
    const struct {
        CodexRequest request;
        QString title;
    } cases[] = {
        {request("item/commandExecution/requestApproval"), "Allow this command?"},
        {request("item/commandExecution/requestApproval", {{"networkApprovalContext", QJsonValue::Null}}), "Allow network access?"},
        {request("execCommandApproval", {{"networkApprovalContext", QJsonObject{}}}), "Allow network access?"},
        {request("execCommandApproval"), "Allow this command?"},
        {request("item/fileChange/requestApproval"), "Allow these file changes?"},
        {request("applyPatchApproval"), "Allow these file changes?"},
        {request("item/permissions/requestApproval"), "Allow additional access?"},
        {request("item/tool/requestUserInput"), "Your answer is needed"},
        {request("mcpServer/elicitation/request", {{"serverName", "Linear"}}), "Linear"},
        {request("mcpServer/elicitation/request", {{"serverName", ""}}), ""},
        {request("mcpServer/elicitation/request", {{"serverName", 3}}), "Connected app request"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request.method.toStdString());
        EXPECT_EQ(c.request.title(), c.title);
    }
}

TEST(CodexRequestChoices, ApprovalDecisions)
{
    const QJsonObject amendment{{"acceptWithExecpolicyAmendment", QJsonObject{{"execpolicy_amendment", QJsonArray{"npm", "test"}}}}};
    const QJsonObject emptyAmendment{{"acceptWithExecpolicyAmendment", QJsonObject{{"execpolicy_amendment", QJsonArray{}}}}};
    const QJsonObject network{{"applyNetworkPolicyAmendment",
                               QJsonObject{{"network_policy_amendment", QJsonObject{{"host", "example.org"}, {"action", "deny"}}}}}};
    const QJsonObject networkWords{{"applyNetworkPolicyAmendment",
                                    QJsonObject{{"network_policy_amendment", QJsonObject{{"host", "h"}, {"action", "aLLOW once"}}}}}};
    const struct {
        const char* name;
        QJsonObject params;
        QStringList titles;
    } cases[] = {
        {"no list: the defaults", {}, {"Allow once", "Allow for this session", "Deny", "Cancel action"}},
        {"a text: the defaults", {{"availableDecisions", "accept"}}, {"Allow once", "Allow for this session", "Deny", "Cancel action"}},
        {"an object: the defaults", {{"availableDecisions", QJsonObject{}}}, {"Allow once", "Allow for this session", "Deny", "Cancel action"}},
        {"an empty list", {{"availableDecisions", QJsonArray{}}}, {}},
        {"only unknown entries", {{"availableDecisions", QJsonArray{"later", 3, QJsonObject{}}}}, {}},
        {"amendments", {{"availableDecisions", QJsonArray{"decline", amendment, emptyAmendment, network, networkWords}}},
         {"Deny", "Always allow: npm test", "Always allow: ", "Deny future access to example.org", "Allow Once future access to h"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* method : {"item/commandExecution/requestApproval", "item/fileChange/requestApproval"}) {
            EXPECT_EQ(titles(request(method, c.params).choices()), c.titles) << method;
        }
    }
    const auto choices = request("item/commandExecution/requestApproval",
                                 {{"availableDecisions", QJsonArray{"acceptForSession", amendment}}})
                             .choices();
    ASSERT_EQ(choices.size(), 2);
    EXPECT_EQ(choices[0].result, R"({"decision":"acceptForSession"})");
    EXPECT_EQ(choices[1].result, R"({"decision":{"acceptWithExecpolicyAmendment":{"execpolicy_amendment":["npm","test"]}}})");
    EXPECT_EQ(choices[0].id, QString::fromLatin1(choices[0].result.toBase64()));
}

TEST(CodexRequestChoices, OlderApprovalsPermissionsFormsAndQuestions)
{
    const QList<QByteArray> older{R"({"decision":"approved"})",
                                  R"({"decision":{"denied":{"rejection":"Denied by user in Skelbrune"}}})",
                                  R"({"decision":"abort"})"};
    for (const char* method : {"execCommandApproval", "applyPatchApproval"}) {
        const auto choices = request(method, {{"availableDecisions", QJsonArray{}}}).choices();
        EXPECT_EQ(titles(choices), QStringList({"Allow once", "Deny", "Cancel action"}));
        EXPECT_EQ(results(choices), older);
    }

    const QJsonObject permissions{{"network", QJsonObject{{"enabled", true}}}, {"fileSystem", QJsonObject{{"write", QJsonArray{"/tmp"}}}},
                                  {"other", 1}};
    const auto access = request("item/permissions/requestApproval", {{"permissions", permissions}}).choices();
    EXPECT_EQ(titles(access), QStringList({"Allow for this turn", "Deny"}));
    EXPECT_EQ(results(access), QList<QByteArray>({R"({"permissions":{"fileSystem":{"write":["\/tmp"]},"network":{"enabled":true}},"scope":"turn"})",
                                                  R"({"permissions":{},"scope":"turn"})"}));
    const auto nullNetwork = request("item/permissions/requestApproval",
                                     {{"permissions", QJsonObject{{"network", QJsonValue::Null}, {"fileSystem", 1}}}})
                                 .choices();
    EXPECT_EQ(nullNetwork.first().result, R"({"permissions":{"fileSystem":1},"scope":"turn"})");
    EXPECT_TRUE(request("item/permissions/requestApproval").choices().isEmpty());

    const auto form = request("mcpServer/elicitation/request").choices();
    EXPECT_EQ(titles(form), QStringList({"Decline", "Cancel"}));
    EXPECT_EQ(results(form), QList<QByteArray>({R"({"_meta":null,"action":"decline","content":null})",
                                                R"({"_meta":null,"action":"cancel","content":null})"}));
    EXPECT_TRUE(request("item/tool/requestUserInput").choices().isEmpty());
}

} // namespace
