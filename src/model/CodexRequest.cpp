/*
 * Turns one message into a request value, then works out from that value what a card can show: a
 * title and the ready answers. Parsing keeps the id and the params as JSON bytes, and the title
 * and the choices decode the params again on each call, picking a branch by the method text. Each
 * choice carries its finished result bytes, so whoever sends it needs no knowledge of the method
 * it answers. Nothing here changes after parsing, so calls may come in any order.
 */
#include "model/CodexRequest.h"

#include "model/ConversationReference.h"
#include "platform/JsonWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>
#include <array>

namespace {

// Methods are compared with these texts exactly, letter case included. A new one needs a place in
// the array of `isRecognised` and a branch in both `title` and `choices`; without the branches it
// gets the general title and no ready answers.
const QString commandApproval = QStringLiteral("item/commandExecution/requestApproval");
const QString fileChangeApproval = QStringLiteral("item/fileChange/requestApproval");
const QString permissionsApproval = QStringLiteral("item/permissions/requestApproval");
const QString userInput = QStringLiteral("item/tool/requestUserInput");
const QString elicitation = QStringLiteral("mcpServer/elicitation/request");
const QString olderCommandApproval = QStringLiteral("execCommandApproval");
const QString olderPatchApproval = QStringLiteral("applyPatchApproval");

bool isRecognised(const QString& method)
{
    static const std::array<QString, 7> methods{commandApproval, fileChangeApproval, permissionsApproval, userInput,
                                               elicitation,     olderCommandApproval, olderPatchApproval};
    return std::find(methods.cbegin(), methods.cend(), method) != methods.cend();
}

// Bytes that are not a JSON object give an empty object, so callers see absent keys rather than an
// error.
QJsonObject payloadObject(const QByteArray& payload) { return QJsonDocument::fromJson(payload).object(); }

CodexRequest::Choice choice(const QString& title, const QJsonValue& result)
{
    // Values decoded from JSON or literals: writing them cannot fail.
    const QByteArray bytes = platform::JsonWriter::writeFragment(result).value_or(QByteArray("null"));
    // The id comes from the result alone, so repeated calls for the same request give the same
    // ids, and two choices with equal results would share one. Base64 is plain ASCII, which makes
    // the Latin-1 conversion lossless.
    return {QString::fromLatin1(bytes.toBase64()), title, bytes};
}

// First letter of each word upper case, the rest lower case; words are separated by white space.
QString capitalised(const QString& text)
{
    // Only white space starts a new word: "DENY all" becomes "Deny All", but "read-only" becomes
    // "Read-only".
    QString result = text.toLower();
    bool wordStart = true;
    for (QChar& c : result) {
        if (c.isSpace()) {
            wordStart = true;
        } else if (wordStart) {
            c = c.toUpper();
            wordStart = false;
        }
    }
    return result;
}

// Nothing means the decision has no known wording; `currentApprovalChoices` then leaves out its
// button instead of showing one nobody can explain.
std::optional<QString> decisionTitle(const QJsonValue& entry)
{
    if (entry.isString()) {
        const QString decision = entry.toString();
        if (decision == QLatin1String("accept")) {
            return QStringLiteral("Allow once");
        }
        if (decision == QLatin1String("acceptForSession")) {
            return QStringLiteral("Allow for this session");
        }
        if (decision == QLatin1String("decline")) {
            return QStringLiteral("Deny");
        }
        if (decision == QLatin1String("cancel")) {
            return QStringLiteral("Cancel action");
        }
        return std::nullopt;
    }
    // An entry that is not an object becomes an empty one here, so both lookups below find nothing
    // and it ends as unknown.
    const QJsonObject object = entry.toObject();
    const QJsonValue execpolicy =
        object.value(QLatin1String("acceptWithExecpolicyAmendment")).toObject().value(QLatin1String("execpolicy_amendment"));
    if (execpolicy.isArray()) {
        const QJsonArray words = execpolicy.toArray();
        // A word that is not text would turn into an empty string and the title would misstate the
        // rule, so one such word rejects the form. ["git", "status"] gives "Always allow: git
        // status".
        if (std::all_of(words.begin(), words.end(), [](const QJsonValue& word) { return word.isString(); })) {
            QStringList texts;
            for (const QJsonValue& word : words) {
                texts.append(word.toString());
            }
            return QStringLiteral("Always allow: ") + texts.join(QLatin1Char(' '));
        }
    }
    const QJsonValue network = object.value(QLatin1String("applyNetworkPolicyAmendment"))
                                   .toObject()
                                   .value(QLatin1String("network_policy_amendment"));
    const QJsonValue host = network.toObject().value(QLatin1String("host"));
    const QJsonValue action = network.toObject().value(QLatin1String("action"));
    // Host "db1" with action "allow" reads "Allow future access to db1".
    if (network.isObject() && host.isString() && action.isString()) {
        return capitalised(action.toString()) + QStringLiteral(" future access to ") + host.toString();
    }
    return std::nullopt;
}

QList<CodexRequest::Choice> currentApprovalChoices(const QJsonObject& payload)
{
    // The four standard decisions stand in only when no array is given. An empty array is taken at
    // its word and yields no choices.
    const QJsonValue available = payload.value(QLatin1String("availableDecisions"));
    const QJsonArray entries = available.isArray()
        ? available.toArray()
        : QJsonArray{QStringLiteral("accept"), QStringLiteral("acceptForSession"), QStringLiteral("decline"),
                     QStringLiteral("cancel")};
    QList<CodexRequest::Choice> choices;
    for (const QJsonValue& entry : entries) {
        if (const auto title = decisionTitle(entry)) {
            // The entry goes back whole, so an amendment is returned just as it was proposed.
            // Buttons keep the order of the entries.
            choices.append(choice(*title, QJsonObject{{QStringLiteral("decision"), entry}}));
        }
    }
    return choices;
}

// The older methods have their own decision words, "approved" and "abort", and a denial is an
// object holding the rejection text. The payload has no influence on these answers.
QList<CodexRequest::Choice> olderApprovalChoices()
{
    static const QJsonObject rejection{{QStringLiteral("rejection"), QStringLiteral("Denied by user in Skelbrune")}};
    return {
        choice(QStringLiteral("Allow once"), QJsonObject{{QStringLiteral("decision"), QStringLiteral("approved")}}),
        choice(QStringLiteral("Deny"),
               QJsonObject{{QStringLiteral("decision"), QJsonObject{{QStringLiteral("denied"), rejection}}}}),
        choice(QStringLiteral("Cancel action"), QJsonObject{{QStringLiteral("decision"), QStringLiteral("abort")}}),
    };
}

QList<CodexRequest::Choice> permissionChoices(const QJsonObject& payload)
{
    const QJsonValue permissions = payload.value(QLatin1String("permissions"));
    // Without a permissions object there is nothing to grant or refuse, so not even "Deny" is
    // offered.
    if (!permissions.isObject()) {
        return {};
    }
    // Only these two keys can be granted, and null counts as not asked for: {"network": {…},
    // "fileSystem": null, "other": 1} grants the network part alone.
    QJsonObject allowed;
    for (const char* key : {"network", "fileSystem"}) {
        const QJsonValue value = permissions.toObject().value(QLatin1String(key));
        if (!value.isUndefined() && !value.isNull()) {
            allowed.insert(QLatin1String(key), value);
        }
    }
    // Both answers have the same shape and scope; the denial is simply a grant of an empty
    // permissions object.
    const QString turn = QStringLiteral("turn");
    return {
        choice(QStringLiteral("Allow for this turn"),
               QJsonObject{{QStringLiteral("permissions"), allowed}, {QStringLiteral("scope"), turn}}),
        choice(QStringLiteral("Deny"), QJsonObject{{QStringLiteral("permissions"), QJsonObject{}}, {QStringLiteral("scope"), turn}}),
    };
}

// Neither answer accepts the form, so both send null content.
QList<CodexRequest::Choice> elicitationChoices()
{
    const auto answer = [](const char* action) {
        return QJsonObject{{QStringLiteral("_meta"), QJsonValue::Null},
                           {QStringLiteral("action"), QLatin1String(action)},
                           {QStringLiteral("content"), QJsonValue::Null}};
    };
    return {choice(QStringLiteral("Decline"), answer("decline")), choice(QStringLiteral("Cancel"), answer("cancel"))};
}

} // namespace

std::optional<CodexRequest> CodexRequest::parse(const QByteArray& message, const QUuid& epoch)
{
    const QJsonDocument document = QJsonDocument::fromJson(message);
    if (!document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    const QJsonValue method = object.value(QLatin1String("method"));
    if (!method.isString() || !isRecognised(method.toString())) {
        return std::nullopt;
    }
    const QJsonValue id = object.value(QLatin1String("id"));
    const QJsonValue params = object.value(QLatin1String("params"));
    // The id must be text or a number, because the answer has to name it; a notification, which
    // has none, stops here.
    if ((!id.isString() && !id.isDouble()) || !params.isObject()) {
        return std::nullopt;
    }
    // The second key is tried when the first is absent and also when it is present but not text.
    QJsonValue thread = params.toObject().value(QLatin1String("threadId"));
    if (!thread.isString()) {
        thread = params.toObject().value(QLatin1String("conversationId"));
    }
    if (!thread.isString() || !ConversationReference::isUUID(thread.toString())) {
        return std::nullopt;
    }
    // Writing the id as JSON keeps its type: the number 7 and the text "7" give different bytes
    // and therefore different keys.
    const std::optional<QByteArray> wireID = platform::JsonWriter::writeFragment(id);
    const std::optional<QByteArray> payload = platform::JsonWriter::writeFragment(params);
    if (!wireID || !payload) {
        return std::nullopt;
    }
    return CodexRequest{epoch, *wireID, thread.toString(), method.toString(), *payload};
}

QString CodexRequest::key(const QUuid& epoch, const QByteArray& wireID)
{
    // The epoch keeps equal wire ids from two connections apart. Neither part can contain a colon,
    // so the key splits in one way only; wire id bytes 7 end it with ":Nw==".
    return epoch.toString(QUuid::WithoutBraces).toUpper() + QLatin1Char(':') + QString::fromLatin1(wireID.toBase64());
}

// The payload is read only where the answer depends on it: a request's questions may run to megabytes.
QString CodexRequest::title() const
{
    if (method == commandApproval || method == olderCommandApproval) {
        // The key's presence decides, whatever its value, even null.
        return payloadObject(payload).contains(QLatin1String("networkApprovalContext")) ? QStringLiteral("Allow network access?")
                                                                                        : QStringLiteral("Allow this command?");
    }
    if (method == fileChangeApproval || method == olderPatchApproval) {
        return QStringLiteral("Allow these file changes?");
    }
    if (method == permissionsApproval) {
        return QStringLiteral("Allow additional access?");
    }
    if (method == userInput) {
        return QStringLiteral("Your answer is needed");
    }
    if (method == elicitation) {
        const QJsonValue server = payloadObject(payload).value(QLatin1String("serverName"));
        return server.isString() ? server.toString() : QStringLiteral("Connected app request");
    }
    // `parse` lets through only methods handled above, so this is for a value built some other
    // way.
    return QStringLiteral("Codex needs a response");
}

QList<CodexRequest::Choice> CodexRequest::choices() const
{
    if (method == commandApproval || method == fileChangeApproval) {
        return currentApprovalChoices(payloadObject(payload));
    }
    if (method == olderCommandApproval || method == olderPatchApproval) {
        return olderApprovalChoices();
    }
    if (method == permissionsApproval) {
        return permissionChoices(payloadObject(payload));
    }
    if (method == elicitation) {
        return elicitationChoices();
    }
    // `userInput` ends here: its questions have no ready answer.
    return {};
}
