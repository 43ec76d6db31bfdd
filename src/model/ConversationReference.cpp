/*
 * Reduces the ways of naming a conversation to one lower-case UUID, so that references differing
 * in form or letter case compare equal. A reference that is itself a UUID is tried first; anything
 * else is treated as a path and judged by its last component, without touching the disk.
 */
#include "model/ConversationReference.h"

namespace ConversationReference {

namespace {

constexpr qsizetype uuidLength = 36;

} // namespace

bool isUUID(QStringView text)
{
    if (text.size() != uuidLength) {
        return false;
    }
    for (qsizetype i = 0; i < uuidLength; ++i) {
        const char16_t c = text[i].unicode();
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (hyphen ? c != u'-' : !hex) {
            return false;
        }
    }
    return true;
}

namespace {

// Claude Code names a conversation file by its UUID, Codex by "rollout-<date and time>-<UUID>".
std::optional<QString> fromPath(const QString& path)
{
    const QString component = path.section(QLatin1Char('/'), -1);
    const qsizetype dot = component.lastIndexOf(QLatin1Char('.'));
    // `dot` is -1 without a dot and 0 for a bare ".jsonl"; both are refused. The suffix must be in
    // lower case.
    if (dot <= 0 || QStringView(component).sliced(dot + 1) != QLatin1String("jsonl")) {
        return std::nullopt;
    }
    const QStringView name = QStringView(component).first(dot);
    if (name.size() < uuidLength || !isUUID(name.last(uuidLength))) {
        return std::nullopt;
    }
    // Text before the UUID is accepted only when it begins with "rollout-", so
    // "notes-<UUID>.jsonl" names nothing.
    if (name.size() != uuidLength && !name.startsWith(QLatin1String("rollout-"))) {
        return std::nullopt;
    }
    return name.last(uuidLength).toString().toLower();
}

} // namespace

std::optional<QString> id(const std::optional<QString>& reference)
{
    if (!reference) {
        return std::nullopt;
    }
    if (isUUID(*reference)) {
        return reference->toLower();
    }
    return fromPath(*reference);
}

} // namespace ConversationReference
