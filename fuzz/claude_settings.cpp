// Claude Code's settings.json through the hook editor, turned on and off. Every key of the input file
// must survive unchanged, apart from our own hooks in "hooks"/"PermissionRequest".
#include "FuzzInput.h"

#include "bridges/ClaudePermissions.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

const QString hooksKey = QStringLiteral("hooks");
const QString eventKey = QStringLiteral("PermissionRequest");

// Everything of `input` but the permission entries is in `edited` unchanged, and so is every permission
// entry holding no hook of ours, in order. A "hooks" value that is no object cannot hold our entry: once
// the hook has been turned on (`replaced`) it is an object.
void checkKept(const QJsonObject& input, const QJsonObject& edited, bool replaced)
{
    for (auto it = input.begin(); it != input.end(); ++it) {
        if (it.key() != hooksKey || (!it.value().isObject() && !replaced)) {
            FUZZ_CHECK(edited.value(it.key()) == it.value());
        }
    }
    if (!input.value(hooksKey).isObject()) {
        return;
    }
    const QJsonObject hooks = input.value(hooksKey).toObject();
    const QJsonObject editedHooks = edited.value(hooksKey).toObject();
    for (auto it = hooks.begin(); it != hooks.end(); ++it) {
        if (it.key() != eventKey) {
            FUZZ_CHECK(editedHooks.value(it.key()) == it.value());
        }
    }
    if (!hooks.value(eventKey).isArray()) {
        return;
    }
    const QJsonArray after = editedHooks.value(eventKey).toArray();
    qsizetype next = 0;
    for (const QJsonValue& entry : hooks.value(eventKey).toArray()) {
        if (entry.isObject() && ClaudePermissions::isOurs(entry.toObject())) {
            continue;
        }
        while (next < after.size() && after.at(next) != entry) {
            ++next;
        }
        FUZZ_CHECK(next < after.size());
        ++next;
    }
}

qsizetype oursIn(const QJsonObject& settings)
{
    qsizetype count = 0;
    for (const QJsonValue& entry : settings.value(hooksKey).toObject().value(eventKey).toArray()) {
        count += entry.isObject() && ClaudePermissions::isOurs(entry.toObject()) ? 1 : 0;
    }
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QJsonDocument document = QJsonDocument::fromJson(fuzzBytes(data, size));
    if (!document.isObject()) {
        return 0;
    }
    const QJsonObject input = document.object();
    const QString command = ClaudePermissions::hookCommand(QStringLiteral("/opt/Skel brune's/skelbrune"));
    const QJsonObject on = ClaudePermissions::withHook(input, command);
    const QJsonObject off = ClaudePermissions::withHook(input, std::nullopt);
    const QJsonObject onThenOff = ClaudePermissions::withHook(on, std::nullopt);
    checkKept(input, on, true);
    checkKept(input, off, false);
    checkKept(input, onThenOff, true);
    FUZZ_CHECK(oursIn(on) == 1);
    FUZZ_CHECK(oursIn(off) == 0);
    FUZZ_CHECK(oursIn(onThenOff) == 0);
    // Without a hook of ours, turning it off changes nothing at all.
    if (oursIn(input) == 0) {
        FUZZ_CHECK(off == input);
    }
    // Doing either twice is doing it once.
    FUZZ_CHECK(ClaudePermissions::withHook(off, std::nullopt) == off);
    FUZZ_CHECK(ClaudePermissions::withHook(on, command) == on);
    // The file written reads back as the same settings.
    FUZZ_CHECK(QJsonDocument::fromJson(QJsonDocument(on).toJson(QJsonDocument::Indented)).object() == on);
    return 0;
}
