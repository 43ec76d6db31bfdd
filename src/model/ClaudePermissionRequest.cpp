/*
 * Turns one line of hook JSON into a request that a card can show and that an answer can later be
 * built from. parse() checks the two required fields, then fills the request in steps: identity,
 * tool input, questions, title and detail, and last the permission rules on offer. The input and
 * the accepted suggestions are also kept as JSON bytes, because ClaudePermissionAnswer::output()
 * sends them back. Optional fields of the wrong type are treated as absent, so they do not make
 * the whole line fail.
 */
#include "model/ClaudePermissionRequest.h"

#include "platform/Clock.h"
#include "platform/JsonWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace {

// The value under `key` when it is a non-empty text.
QString textOf(const QJsonObject& object, const QString& key)
{
    // A missing key and a value of another type both give an empty string, so callers cannot tell
    // them apart from empty text.
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : QString();
}

// The elements of `value` when it is an array of objects only; anything else counts as empty.
QList<QJsonObject> objectsOf(const QJsonValue& value)
{
    QList<QJsonObject> objects;
    if (!value.isArray()) {
        return objects;
    }
    for (const QJsonValue& element : value.toArray()) {
        if (!element.isObject()) {
            // One element that is not an object discards the whole list, including those already
            // collected.
            return {};
        }
        objects.append(element.toObject());
    }
    return objects;
}

// The questions, as many as a card shows; the count of those left out goes to `more`.
QList<ClaudePermissionRequest::Question> questionsOf(const QJsonObject& input, int& more)
{
    QList<ClaudePermissionRequest::Question> questions;
    more = 0;
    for (const QJsonObject& object : objectsOf(input.value(QStringLiteral("questions")))) {
        // An entry without a text question is dropped before the limit is tested, so it neither
        // takes a place nor counts in `more`.
        if (!object.value(QStringLiteral("question")).isString()) {
            continue;
        }
        // From here on entries are only counted, so a card can say how many it leaves out. With
        // two more valid questions than the limit, `more` ends at 2.
        if (questions.size() == ClaudePermissionRequest::mostQuestions) {
            ++more;
            continue;
        }
        ClaudePermissionRequest::Question question;
        question.question = object.value(QStringLiteral("question")).toString();
        question.header = textOf(object, QStringLiteral("header"));
        question.multiSelect = object.value(QStringLiteral("multiSelect")).toBool(false);
        for (const QJsonObject& option : objectsOf(object.value(QStringLiteral("options")))) {
            if (!option.value(QStringLiteral("label")).isString()) {
                continue;
            }
            // The same scheme per question: options without a label are ignored, and those past
            // the limit raise `moreOptions`.
            if (question.options.size() == ClaudePermissionRequest::mostOptions) {
                ++question.moreOptions;
                continue;
            }
            question.options.append({option.value(QStringLiteral("label")).toString(), textOf(option, QStringLiteral("description"))});
        }
        questions.append(question);
    }
    return questions;
}

QString otherToolTitle(const QString& tool)
{
    // Skipping empty parts swallows the double underscores: "mcp__files__read_text" splits into
    // "mcp", "files", "read", "text" and becomes "Use files · read_text". Joining from the third
    // piece on restores the underscore in the tool's name.
    const QStringList pieces = tool.split(QLatin1Char('_'), Qt::SkipEmptyParts);
    // With fewer than three pieces there is no tool name to show apart, so "mcp__files" keeps its
    // full name in the title.
    if (tool.startsWith(QLatin1String("mcp__")) && pieces.size() >= 3) {
        return QStringLiteral("Use ") + pieces.at(1) + QStringLiteral(" · ") + pieces.mid(2).join(QLatin1Char('_'));
    }
    return QStringLiteral("Use ") + tool;
}

// Sets the card's title and detail from `request.tool`, which must be filled in before the call.
void describe(ClaudePermissionRequest& request, const QJsonObject& input)
{
    struct Known {
        const char* tool;
        const char* title;
        const char* detailKey;
    };
    // Each row names the tool, its title and the input key whose text becomes the detail.
    static const Known known[] = {
        {"Edit", "Edit a file", "file_path"},       {"MultiEdit", "Edit a file", "file_path"},
        {"Write", "Write a file", "file_path"},      {"NotebookEdit", "Edit a notebook", "notebook_path"},
        {"Read", "Read a file", "file_path"},        {"WebFetch", "Open a web page", "url"},
        {"WebSearch", "Search the web", "query"},    {"ExitPlanMode", "Approve the plan and start", "plan"},
    };
    if (request.tool == QLatin1String("Bash")) {
        const QString description = textOf(input, QStringLiteral("description"));
        // The agent's own description serves as the title when there is one; the command itself
        // goes to the detail either way.
        request.title = description.isEmpty() ? QStringLiteral("Run a command") : description;
        request.detail = textOf(input, QStringLiteral("command"));
        return;
    }
    // The detail is left alone here, since the questions are carried in `request.questions`.
    if (request.tool == QLatin1String("AskUserQuestion")) {
        request.title = QStringLiteral("Answer a question");
        return;
    }
    for (const Known& entry : known) {
        if (request.tool == QLatin1String(entry.tool)) {
            request.title = QString::fromLatin1(entry.title);
            request.detail = textOf(input, QString::fromLatin1(entry.detailKey));
            return;
        }
    }
    request.title = otherToolTitle(request.tool);
    // For a tool not in the table no key is known to matter, so the whole input is shown as
    // indented JSON.
    request.detail = QString::fromUtf8(QJsonDocument(input).toJson(QJsonDocument::Indented)).trimmed();
}

// Collects the offers that "allow always" can accept, once as JSON to send back and once as
// readable rules for display.
void takeSuggestions(ClaudePermissionRequest& request, const QJsonObject& line)
{
    QJsonArray taken;
    for (const QJsonObject& suggestion : objectsOf(line.value(QStringLiteral("permission_suggestions")))) {
        // Both conditions must hold: suggestions of another type, or that add rules with another
        // behaviour, are neither shown nor returned.
        if (suggestion.value(QStringLiteral("type")).toString() != QLatin1String("addRules")
            || suggestion.value(QStringLiteral("behavior")).toString() != QLatin1String("allow")) {
            continue;
        }
        taken.append(suggestion);
        for (const QJsonObject& rule : objectsOf(suggestion.value(QStringLiteral("rules")))) {
            const QJsonValue toolName = rule.value(QStringLiteral("toolName"));
            if (!toolName.isString()) {
                continue;
            }
            const QJsonValue content = rule.value(QStringLiteral("ruleContent"));
            // Tool "Bash" with content "npm test" reads "Bash(npm test)"; without text content it
            // is just "Bash".
            request.alwaysRules.append(content.isString()
                                           ? toolName.toString() + '(' + content.toString() + ')'
                                           : toolName.toString());
        }
    }
    // With nothing taken, `suggestions` stays unset, and output() then adds no
    // "updatedPermissions".
    if (!taken.isEmpty()) {
        request.suggestions = platform::JsonWriter::write(taken);
    }
}

} // namespace

std::optional<ClaudePermissionRequest> ClaudePermissionRequest::parse(const QByteArray& line)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    // Valid JSON is not enough: an array at the top level is rejected too.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    const QJsonValue session = object.value(QStringLiteral("session_id"));
    const QJsonValue tool = object.value(QStringLiteral("tool_name"));
    // Without a session and a tool name there is no request to build; this and the check above are
    // the only ways parsing fails.
    if (!session.isString() || !tool.isString()) {
        return std::nullopt;
    }
    ClaudePermissionRequest request;
    // The id is made here and not read from the line, so parsing the same line twice gives two
    // distinct requests.
    request.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    request.arrived = platform::now();
    request.sessionID = session.toString();
    request.tool = tool.toString();
    // A missing or non-object "tool_input" becomes an empty object, so the steps below need no
    // check of their own.
    const QJsonObject input = object.value(QStringLiteral("tool_input")).toObject();
    request.input = platform::JsonWriter::write(input);
    if (request.tool == QLatin1String("AskUserQuestion")) {
        // Other tools may have a "questions" field of their own, which is not read as questions
        // for the user.
        request.questions = questionsOf(input, request.moreQuestions);
    }
    describe(request, input);
    takeSuggestions(request, object);
    return request;
}
