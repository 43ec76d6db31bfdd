/*
 * Turns Herdr's JSON replies into session names, terminal text and agent records, or into a
 * Failure carrying a sentence for the user. The readers of sessions, output and agents first hand
 * the raw bytes to result(), which parses them, turns a reported error into a failure and unwraps
 * the payload; each then checks the shape it needs. Lists are all or nothing: one bad record fails
 * the whole reply, so a caller never receives a partial list. No state is kept between calls.
 */
#include "model/HerdrProtocol.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSet>

#include <algorithm>
#include <initializer_list>

namespace HerdrProtocol {

namespace {

const QString unsupportedOutput = QStringLiteral("This Herdr version has an unsupported output format.");

// The first of `keys` whose value in `object` is a text.
std::optional<QString> firstText(const QJsonObject& object, std::initializer_list<const char*> keys)
{
    // The order of the keys is the order of preference. A value of another type is passed over,
    // but an empty text counts as found: {"title": 5, "cwd": ""} read for title, then cwd gives
    // "".
    for (const char* key : keys) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isString()) {
            return value.toString();
        }
    }
    return std::nullopt;
}

std::optional<QString> text(const QJsonObject& object, const char* key) { return firstText(object, {key}); }

std::optional<QString> firstPresent(std::initializer_list<std::optional<QString>> candidates)
{
    // The candidates are all worked out before the call, so only their order decides. A present
    // but empty text still wins over later ones.
    for (const std::optional<QString>& candidate : candidates) {
        if (candidate) {
            return candidate;
        }
    }
    return std::nullopt;
}

// Lets look-ups go on without a check at each level: a missing or mistyped value becomes an empty
// object, in which every key is absent.
QJsonObject objectOrEmpty(const QJsonValue& value) { return value.isObject() ? value.toObject() : QJsonObject(); }

// "lines" joined by line feeds, or nothing when it is not an array of texts.
std::optional<QString> joinedLines(const QJsonValue& value)
{
    if (!value.isArray()) {
        return std::nullopt;
    }
    QStringList lines;
    for (const QJsonValue& line : value.toArray()) {
        // One line that is not a text rejects the whole array, since dropping it would silently
        // shift the output. An empty array is accepted and gives an empty text.
        if (!line.isString()) {
            return std::nullopt;
        }
        lines << line.toString();
    }
    return lines.join(QLatin1Char('\n'));
}

bool isValidSessionRecord(const QJsonObject& record)
{
    const std::optional<QString> name = text(record, "name");
    // "running" must be a real JSON boolean; 1 or "true" makes the record invalid.
    return !record.isEmpty() && record.value(QLatin1String("running")).isBool() && name && isSafeIdentifier(*name);
}

HerdrAgent agentFrom(const QJsonObject& entry, const QJsonObject& pane, const QString& paneID, const QString& session,
                     const std::optional<HerdrMachine>& machine)
{
    const QJsonObject presentation = objectOrEmpty(pane.value(QLatin1String("presentation")));
    const QJsonValue paneSession = pane.value(QLatin1String("agent_session"));
    // The pane's object replaces the entry's as a whole, even when empty, so "value" and "kind"
    // below always come from the same object.
    const QJsonObject agentSession = paneSession.isObject() ? paneSession.toObject()
                                                            : objectOrEmpty(entry.value(QLatin1String("agent_session")));

    HerdrAgent agent;
    agent.machine = machine;
    agent.paneID = paneID;
    agent.session = session;
    agent.transcriptReference = text(agentSession, "value");
    agent.transcriptKind = text(agentSession, "kind");
    agent.terminalID = text(pane, "terminal_id");
    // Falls back step by step to the pane id, which the caller has already checked, so a title is
    // always set.
    agent.title = firstPresent({text(presentation, "title"), firstText(pane, {"title", "terminal_title_stripped"}),
                                text(entry, "name")})
                      .value_or(paneID);
    agent.provider = firstPresent({text(pane, "agent"), text(entry, "agent")}).value_or(QStringLiteral("Agent"));
    agent.state = firstPresent({text(pane, "agent_status"), firstText(entry, {"agent_status", "status"})})
                      .value_or(QStringLiteral("unknown"));
    agent.context = firstText(pane, {"foreground_cwd", "cwd", "workspace_id"}).value_or(QStringLiteral("Local session"));
    return agent;
}

} // namespace

Failure failure(const QString& message, FailureKind kind)
{
    // The code is always 1, so callers can tell these failures apart only by message and kind.
    return Failure{QString::fromLatin1(errorDomain), 1, message, kind};
}

bool isSafeIdentifier(const QString& identifier)
{
    // A leading "-" could be read as an option on a command line: "-x" is refused, "a-b" is
    // accepted.
    return !identifier.isEmpty() && !identifier.startsWith(QLatin1Char('-'));
}

Failure unreadable(const QJsonParseError& error)
{
    // Qt's parser names the fault in a few words ("illegal value"); the user gets a sentence.
    return Failure{QStringLiteral("QJsonParseError"), static_cast<int>(error.error),
                   QStringLiteral("The reply could not be read as JSON (%1 at byte %2).")
                       .arg(error.errorString())
                       .arg(error.offset)};
}

Result<QJsonObject> result(const QByteArray& reply)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(reply, &error);
    if (error.error != QJsonParseError::NoError) {
        return unreadable(error);
    }
    if (!document.isObject()) {
        return failure(QStringLiteral("Herdr returned an unsupported response."));
    }
    const QJsonObject top = document.object();
    const QJsonValue replyError = top.value(QLatin1String("error"));
    // Tested before "result", so a reply holding both fails. An "error" that is not an object,
    // such as null, does not count as one.
    if (replyError.isObject()) {
        return failure(text(replyError.toObject(), "message").value_or(QStringLiteral("Herdr request failed.")));
    }
    const QJsonValue payload = top.value(QLatin1String("result"));
    // Without a "result" object the top level is the payload, so {"sessions": []} and {"result":
    // {"sessions": []}} read alike.
    return payload.isObject() ? payload.toObject() : top;
}

Result<QStringList> sessions(const QByteArray& reply)
{
    Result<QJsonObject> payload = result(reply);
    if (!payload) {
        return payload.failure();
    }
    const QJsonValue list = payload->value(QLatin1String("sessions"));
    const QJsonArray records = list.toArray();
    // toArray() gives an empty array for a value of another type, hence the separate isArray()
    // test; a list that is really empty succeeds.
    if (!list.isArray() || !std::all_of(records.begin(), records.end(), [](const QJsonValue& v) { return v.isObject(); })) {
        return failure(QStringLiteral("Unsupported Herdr session-list format."));
    }
    QSet<QString> running;
    for (const QJsonValue& value : records) {
        const QJsonObject record = value.toObject();
        if (!isValidSessionRecord(record)) {
            return failure(QStringLiteral("Invalid Herdr session record."));
        }
        // Stopped sessions are left out, but only after the check above, so a malformed one still
        // fails the reply.
        if (record.value(QLatin1String("running")).toBool()) {
            running.insert(record.value(QLatin1String("name")).toString());
        }
    }
    QStringList names(running.begin(), running.end());
    // The set drops repeated names but has no stable order; sorting gives the same list for the
    // same sessions.
    std::sort(names.begin(), names.end());
    return names;
}

Result<QString> output(const QByteArray& reply)
{
    Result<QJsonObject> payload = result(reply);
    if (!payload) {
        return payload.failure();
    }
    const QJsonValue read = payload->value(QLatin1String("read"));
    const QJsonObject source = read.isObject() ? read.toObject() : *payload;
    // A plain text wins over "lines", which is tried only when none of these three keys holds a
    // text.
    if (std::optional<QString> found = firstText(source, {"text", "content", "output"})) {
        return *found;
    }
    if (std::optional<QString> lines = joinedLines(source.value(QLatin1String("lines")))) {
        return *lines;
    }
    return failure(unsupportedOutput);
}

Result<QList<HerdrAgent>> agents(const QByteArray& reply, const QString& session,
                                 const std::optional<HerdrMachine>& machine)
{
    Result<QJsonObject> payload = result(reply);
    if (!payload) {
        return payload.failure();
    }
    const QJsonValue list = payload->value(QLatin1String("agents"));
    const QJsonArray entries = list.toArray();
    if (!list.isArray() || !std::all_of(entries.begin(), entries.end(), [](const QJsonValue& v) { return v.isObject(); })) {
        return failure(QStringLiteral("This Herdr version has an unsupported agent-list format. Check its CLI/API version."));
    }
    QSet<QString> seen;
    QList<HerdrAgent> agents;
    agents.reserve(entries.size());
    for (const QJsonValue& value : entries) {
        const QJsonObject entry = value.toObject();
        const QJsonValue paneValue = entry.value(QLatin1String("pane"));
        // An entry without a nested "pane" object serves as its own pane, so agentFrom may get the
        // same object twice.
        const QJsonObject pane = paneValue.isObject() ? paneValue.toObject() : entry;
        const std::optional<QString> paneID = text(pane, "pane_id");
        // The pane id must be unique within one reply: a second "p1" fails the whole list instead
        // of replacing the first.
        if (!paneID || !isSafeIdentifier(*paneID) || seen.contains(*paneID)) {
            return failure(QStringLiteral("Herdr returned a missing or duplicate pane identifier."));
        }
        seen.insert(*paneID);
        agents << agentFrom(entry, pane, *paneID, session, machine);
    }
    return agents;
}

} // namespace HerdrProtocol
