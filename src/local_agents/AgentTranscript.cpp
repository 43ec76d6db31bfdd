#include "local_agents/AgentTranscript.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>

// The record parser. Both programs write one JSON object per line; everything not understood is skipped.

namespace AgentTranscript {

namespace {

const QString userRole = QStringLiteral("user");
const QString assistantRole = QStringLiteral("assistant");

std::optional<QString> text(const QJsonObject& object, QLatin1String key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

QJsonObject object(const QJsonObject& from, QLatin1String key) { return from.value(key).toObject(); }

// One line as a JSON object, or none. Invalid UTF-8 is replaced rather than rejected.
std::optional<QJsonObject> parse(QByteArrayView line)
{
    QJsonParseError error{};
    QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromRawData(line.data(), line.size()), &error);
    if (error.error == QJsonParseError::IllegalUTF8String) {
        document = QJsonDocument::fromJson(QString::fromUtf8(line).toUtf8(), &error);
    }
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

// Calls `visit` with every piece between line feeds: n separated lines give n pieces, blank ones too.
template <typename Visit>
void eachLine(QByteArrayView lines, Visit&& visit)
{
    qsizetype start = 0;
    while (true) {
        const qsizetype end = lines.indexOf('\n', start);
        if (end < 0) {
            visit(lines.sliced(start));
            return;
        }
        visit(lines.sliced(start, end - start));
        start = end + 1;
    }
}

void applyDetails(const QJsonObject& record, AgentSessionDetails& details)
{
    if (const auto branch = text(record, QLatin1String("gitBranch"))) {
        details.branch = branch->isEmpty() ? std::nullopt : branch;
    }
    const QJsonObject payload = object(record, QLatin1String("payload"));
    const QJsonValue type = record.value(QLatin1String("type"));
    if (type == QLatin1String("session_meta")) {
        const QJsonValue git = payload.value(QLatin1String("git"));
        if (git.isObject()) {
            if (const auto branch = text(git.toObject(), QLatin1String("branch"))) {
                details.branch = branch;
            }
        }
    }
    const QJsonObject source = type == QLatin1String("turn_context") ? payload : object(record, QLatin1String("message"));
    const auto model = text(source, QLatin1String("model"));
    if (!model || model->isEmpty() || model->startsWith(QLatin1Char('<'))) {
        return;
    }
    details.model = model;
    details.effort = text(source, QLatin1String("effort"));
    if (!details.effort) {
        details.effort = text(source, QLatin1String("reasoning_effort"));
    }
}

// What a program wrote into the conversation in the user's place, one whole element with nothing around
// it: Claude Code's runtime notices, and what Codex adds to a turn (its working folder and shell, a turn the
// user interrupted, the project's AGENTS.md instructions).
bool isInjected(const QString& part)
{
    static const QLatin1String tags[] = {QLatin1String("task-notification"), QLatin1String("system-reminder"),
                                         QLatin1String("environment_context"), QLatin1String("turn_aborted")};
    const QString trimmed = part.trimmed();
    for (const QLatin1String tag : tags) {
        if (trimmed.startsWith(QLatin1Char('<') + tag + QLatin1Char('>'))
            && trimmed.endsWith(QLatin1String("</") + tag + QLatin1Char('>'))) {
            return true;
        }
    }
    return trimmed.startsWith(QLatin1String("# AGENTS.md instructions for "))
        && trimmed.endsWith(QLatin1String("</INSTRUCTIONS>"));
}

// A user message every text part of which was injected (Codex writes its instructions and context as two
// parts of one message).
bool isRuntimeNotification(const QStringList& parts, const QString& role)
{
    if (role != userRole) {
        return false;
    }
    return std::all_of(parts.cbegin(), parts.cend(),
                       [](const QString& part) { return part.trimmed().isEmpty() || isInjected(part); });
}

// The message object of a record: a Codex "response_item" payload of type "message", else the "message"
// of a Claude Code "user" or "assistant" record. Claude Code's other records may carry a message too (the
// request it sent, repeating the prompt after its own reminders), which is not part of the conversation.
// A message the user typed while Claude Code worked reaches its turn as a "queued_command" attachment, the
// prompt as typed (its "queue-operation" lines only track the queue and are no message).
std::optional<QJsonObject> messageObject(const QJsonObject& record)
{
    const QJsonValue type = record.value(QLatin1String("type"));
    if (type == QLatin1String("attachment")) {
        const QJsonObject attachment = object(record, QLatin1String("attachment"));
        if (attachment.value(QLatin1String("type")) != QLatin1String("queued_command")) {
            return std::nullopt;
        }
        return QJsonObject{{QStringLiteral("role"), userRole}, {QStringLiteral("content"), attachment.value(QLatin1String("prompt"))}};
    }
    if (type == QLatin1String("response_item")) {
        const QJsonObject payload = object(record, QLatin1String("payload"));
        if (payload.isEmpty() || payload.value(QLatin1String("type")) != QLatin1String("message")) {
            return std::nullopt;
        }
        return payload;
    }
    if (type != userRole && type != assistantRole) {
        return std::nullopt;
    }
    return object(record, QLatin1String("message"));
}

// The text parts of a content value, in order; none when the content has no usable shape.
std::optional<QStringList> contentParts(const QJsonValue& content)
{
    if (content.isString()) {
        return QStringList{content.toString()};
    }
    if (!content.isArray()) {
        return std::nullopt;
    }
    QStringList parts;
    for (const QJsonValue& part : content.toArray()) {
        if (!part.isObject()) {
            return std::nullopt;
        }
        const QJsonObject object = part.toObject();
        const QJsonValue type = object.value(QLatin1String("type"));
        if (type != QLatin1String("text") && type != QLatin1String("input_text") && type != QLatin1String("output_text")) {
            continue;
        }
        if (const auto partText = text(object, QLatin1String("text"))) {
            parts.append(*partText);
        }
    }
    return parts;
}

// Claude Code's own bookkeeping, which its screen never shows: a note it writes in the user's place
// ("[Request interrupted by user for tool use]") and a reply it makes up itself ("No response requested.").
bool isBookkeeping(const QJsonObject& record, const QJsonObject& message)
{
    return record.value(QLatin1String("rowSource")) == QLatin1String("harness")
        || message.value(QLatin1String("model")) == QLatin1String("<synthetic>");
}

// Claude Code wraps a long paste in `<pasted_content id="…">` and `</pasted_content id="…">` lines; the
// user pasted the text between them.
QString withoutPasteMarks(const QString& text)
{
    if (!text.contains(QLatin1String("pasted_content id=\""))) {
        return text;
    }
    static const QRegularExpression marks(QStringLiteral("</?pasted_content id=\"\\w+\">\\n?"));
    return QString(text).remove(marks);
}

void consumeRecord(const QJsonObject& record, qint64 line, ParseState& state)
{
    applyDetails(record, state.details);
    if (record.value(QLatin1String("isMeta")) == QJsonValue(true)) {
        return;
    }
    const auto message = messageObject(record);
    if (!message) {
        return;
    }
    QString role = text(*message, QLatin1String("role")).value_or(text(record, QLatin1String("type")).value_or(QString()));
    if ((role != userRole && role != assistantRole) || isBookkeeping(record, *message)) {
        return;
    }
    const auto parts = contentParts(message->value(QLatin1String("content")));
    if (!parts) {
        return;
    }
    QString body = parts->join(QLatin1String("\n\n"));
    if (role == userRole) {
        body = withoutPasteMarks(body);
    }
    if (body.trimmed().isEmpty()) {
        return;
    }
    const QString id = text(record, QLatin1String("uuid")).value_or(QStringLiteral("line-%1").arg(line));
    if (state.seen.contains(id)) {
        return;
    }
    state.seen.insert(id);
    if (isRuntimeNotification(*parts, role)) {
        role = QStringLiteral("activity");
    }
    state.messages.append({id, role, body, text(record, QLatin1String("timestamp"))});
}

} // namespace

AgentSessionDetails details(QByteArrayView lines)
{
    AgentSessionDetails found;
    eachLine(lines, [&](QByteArrayView line) {
        if (const auto record = parse(line)) {
            applyDetails(*record, found);
        }
    });
    return found;
}

void consume(QByteArrayView lines, ParseState& state)
{
    eachLine(lines, [&](QByteArrayView line) {
        const qint64 number = state.lines++;
        if (const auto record = parse(line)) {
            consumeRecord(*record, number, state);
        }
    });
    if (state.messages.size() > messageLimit) {
        state.messages.remove(0, state.messages.size() - messageLimit);
    }
}

} // namespace AgentTranscript
