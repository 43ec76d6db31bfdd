/*
 * Answers model requests with canned event streams, and writes the configuration that sends the
 * program to them. Both responders wrap one output item, a message or a function call, with
 * `stream`. They keep no state between requests: `escalating` reads from the request body how far
 * the turn has come.
 */
#include "support/CodexModelStandIn.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace RealCodex {

namespace {

// Wraps `item` in a complete reply: created, item done, completed. The empty line after each data
// line ends that event.
LocalHttpServer::Response stream(const QJsonObject& item)
{
    const QJsonObject events[] = {
        {{"type", "response.created"}, {"response", QJsonObject{{"id", "resp"}}}},
        {{"type", "response.output_item.done"}, {"item", item}},
        {{"type", "response.completed"},
         {"response", QJsonObject{{"id", "resp"},
                                  {"usage", QJsonObject{{"input_tokens", 1}, {"input_tokens_details", QJsonValue::Null},
                                                        {"output_tokens", 1}, {"output_tokens_details", QJsonValue::Null},
                                                        {"total_tokens", 2}}}}}},
    };
    QByteArray body;
    for (const QJsonObject& event : events) {
        body += "event: " + event.value("type").toString().toUtf8() + "\ndata: "
            + QJsonDocument(event).toJson(QJsonDocument::Compact) + "\n\n";
    }
    return {200, body, "text/event-stream"};
}

QJsonObject message(const QString& text)
{
    return {{"type", "message"}, {"role", "assistant"}, {"id", "msg_1"},
            {"content", QJsonArray{QJsonObject{{"type", "output_text"}, {"text", text}}}}};
}

} // namespace

LocalHttpServer::Response greeting(const LocalHttpServer::Request&)
{
    return stream(message("Hello from the mock model."));
}

LocalHttpServer::Response escalating(const LocalHttpServer::Request& request, const QString& command)
{
    // The output is looked for first, since a follow-up request may still carry the prompt;
    // otherwise the command would be called again and the turn would not end.
    const bool toolAnswered = request.body.contains("function_call_output") || !request.body.contains("Run the command");
    if (toolAnswered) {
        return stream(message("Finished."));
    }
    const QJsonObject arguments{{"cmd", command}, {"sandbox_permissions", "require_escalated"},
                                {"justification", "The test needs it."}};
    // The arguments travel as a string holding JSON, not as a nested object, so they are
    // serialised on their own first.
    return stream({{"type", "function_call"}, {"id", "fc_1"}, {"call_id", "call_1"}, {"name", "exec_command"},
                   {"arguments", QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact))}});
}

QByteArray offlineConfig(const QUrl& modelURL)
{
    // Order matters in TOML: keys after the table header belong to that table, so the general
    // settings come first. `model_provider` must match the table's name, "mock". "/v1" is appended
    // as is, so `modelURL` should not end in a slash.
    return "model = \"mock-model\"\n"
           "model_provider = \"mock\"\n"
           "approval_policy = \"on-request\"\n"
           "sandbox_mode = \"read-only\"\n"
           "check_for_update_on_startup = false\n"
           "\n"
           "[model_providers.mock]\n"
           "name = \"Mock\"\n"
           "base_url = \""
        + modelURL.toString().toUtf8()
        + "/v1\"\n"
          "wire_api = \"responses\"\n"
          "request_max_retries = 0\n"
          "stream_max_retries = 0\n";
}

} // namespace RealCodex
