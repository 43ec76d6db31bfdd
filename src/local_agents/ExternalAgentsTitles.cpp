/*
 * Finds a title for a conversation in its line-by-line JSON transcript. linkedTitle() resolves the
 * reference to a file, reads at most its tail and passes the bytes to conversationTitle(), which
 * prefers a custom title, then an automatic one, then the first prompt. Records are filtered by a
 * cheap marker test before parsing and must carry the wanted session id. Results go into a cache
 * shared by all callers and guarded by its mutex, which is not held while a file is read.
 */
#include "local_agents/ExternalAgents.h"

#include "local_agents/AgentTranscript.h"
#include "model/AgentProvider.h"
#include "model/ConversationReference.h"
#include "platform/Clock.h"
#include "platform/ReadOnlyFile.h"
#include "platform/TextBlanks.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <chrono>

// Titles of Claude Code conversations, for outside agents and the resume list.

namespace ExternalAgents {

namespace {

using namespace std::chrono_literals;

constexpr qsizetype promptLimit = 48;
constexpr qsizetype titleLimit = 300;
// Counted in bytes, while the two limits above count user-perceived characters.
constexpr qint64 tailLimit = 2'000'000;
constexpr auto rereadAfter = 30s;

// Tested on the raw line before any JSON is parsed.
constexpr QByteArrayView userMarker("\"type\":\"user\"");
// The ending shared by the "custom-title" and "ai-title" record types, so one pass over the data
// finds both.
constexpr QByteArrayView titleMarker("-title\"");

struct CachedTitle {
    std::optional<platform::FileStamp> stamp;
    // Empty when the file was read but gave no title; that result is cached too, so the file is
    // not read again at once.
    std::optional<QString> title;
    QDateTime read;
};

struct TitleCache {
    QMutex lock;
    QHash<QString, CachedTitle> titles;  // by resolved file path
};

TitleCache& titleCache()
{
    static TitleCache shared;
    return shared;
}

// Each non-empty piece between line feeds that holds `marker`, as a JSON object of conversation `sessionID`.
template <typename Visit>
void eachRecord(QByteArrayView data, QByteArrayView marker, const QString& sessionID, Visit&& visit)
{
    qsizetype start = 0;
    while (start < data.size()) {
        qsizetype end = data.indexOf('\n', start);
        if (end < 0) {
            end = data.size();
        }
        const QByteArrayView line = data.sliced(start, end - start);
        start = end + 1;
        if (line.isEmpty() || !line.contains(marker)) {
            continue;
        }
        // fromRawData does not copy, so `data` must stay alive and unchanged while the line is
        // parsed.
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromRawData(line.data(), line.size()));
        const QJsonObject record = document.object();
        const QJsonValue session = record.value(QLatin1String("sessionId"));
        if (!document.isObject() || !session.isString() || session.toString() != sessionID) {
            continue;
        }
        // True ends the walk. firstPrompt() stops at its first match, while conversationTitle()
        // goes through to the end to find the latest titles.
        if (visit(record)) {
            return;
        }
    }
}

// The position after the first `count` user-perceived characters, or -1 when the text has no more.
qsizetype afterCharacters(const QString& text, qsizetype count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype position = 0;
    for (qsizetype taken = 0; taken < count; ++taken) {
        position = finder.toNextBoundary();
        if (position < 0) {
            return -1;
        }
    }
    // A text of exactly `count` characters also gives -1: "abc" gives -1 for 3 and position 2 for
    // 2. Callers thus read any other result as "longer than the limit".
    return position < text.size() ? position : -1;
}

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0a && u <= 0x0d) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

std::optional<QString> promptText(const QJsonObject& message)
{
    const QJsonValue content = message.value(QLatin1String("content"));
    if (content.isString()) {
        return content.toString();
    }
    for (const QJsonValue& part : content.toArray()) {
        const QJsonObject object = part.toObject();
        // The first part of type "text" decides, even when its text is not a string. Content that
        // is neither a string nor an array yields an empty array and so no prompt.
        if (object.value(QLatin1String("type")) == QLatin1String("text")) {
            const QJsonValue text = object.value(QLatin1String("text"));
            return text.isString() ? std::optional<QString>(text.toString()) : std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<QString> usableTitle(const QJsonValue& value)
{
    if (!value.isString()) {
        return std::nullopt;
    }
    const QString title = value.toString().trimmed();
    // A title that is too long is refused, not shortened: 300 characters pass, 301 do not.
    if (title.isEmpty() || afterCharacters(title, titleLimit) >= 0) {
        return std::nullopt;
    }
    for (const QChar c : title) {
        // The format category includes the zero width joiner, so a title with a joined emoji is
        // refused as well.
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) {
            return std::nullopt;
        }
    }
    return title;
}

// The last 2,000,000 bytes of the file, or none when it cannot be read or is empty.
std::optional<QByteArray> tail(const QString& path)
{
    const auto file = platform::ReadOnlyFile::open(path);
    if (!file) {
        return std::nullopt;
    }
    const auto stamp = file->stamp();
    if (!stamp) {
        return std::nullopt;
    }
    // A file of 2,500,000 bytes is read from 500,000, one of up to 2,000,000 from the start. The
    // cut may fall inside a line; what is left of it is skipped by eachRecord() when it does not
    // parse as an object.
    const qint64 start = stamp->size > tailLimit - 1 ? stamp->size - tailLimit : 0;
    auto bytes = file->read(start, tailLimit);
    if (!bytes || bytes->isEmpty()) {
        return std::nullopt;
    }
    return std::move(bytes).value();
}

} // namespace

std::optional<QString> firstPrompt(QByteArrayView data, const QString& sessionID)
{
    std::optional<QString> found;
    eachRecord(data, userMarker, sessionID, [&](const QJsonObject& record) {
        // The marker may sit deeper in a record of another type (the request Claude Code sent).
        if (record.value(QLatin1String("type")) != QLatin1String("user")
            || record.value(QLatin1String("isMeta")) == QJsonValue(true)) {
            return false;
        }
        const QJsonValue message = record.value(QLatin1String("message"));
        const auto text = message.isObject() ? promptText(message.toObject()) : std::nullopt;
        const QString prompt = text ? text->trimmed() : QString();
        // Text that begins with "<" or "/" is passed over and the search goes on to the next user
        // record.
        if (prompt.isEmpty() || prompt.startsWith(QLatin1Char('<')) || prompt.startsWith(QLatin1Char('/'))) {
            return false;
        }
        const auto lineBreak = std::find_if(prompt.cbegin(), prompt.cend(), isLineBreak);
        const QString line = prompt.first(lineBreak - prompt.cbegin());
        const qsizetype cut = afterCharacters(line, promptLimit);
        // A line of 48 characters stays whole; one of 49 or more becomes its first 47, trimmed at
        // the ends, plus an ellipsis. The inner call cannot give -1, because `cut` has already
        // shown that the line is longer.
        found = cut < 0
            ? line
            : TextBlanks::trimmed(QStringView(line).first(afterCharacters(line, promptLimit - 1))).toString()
                + QChar(0x2026);
        return true;
    });
    return found;
}

std::optional<QString> conversationTitle(QByteArrayView data, const QString& sessionID)
{
    std::optional<QString> custom;
    std::optional<QString> automatic;
    eachRecord(data, titleMarker, sessionID, [&](const QJsonObject& record) {
        const QJsonValue type = record.value(QLatin1String("type"));
        if (type == QLatin1String("custom-title")) {
            if (auto title = usableTitle(record.value(QLatin1String("customTitle")))) {
                // Later records overwrite earlier ones, so the last usable title wins, and an
                // unusable one leaves the previous title in place. A custom title beats an
                // automatic one wherever they stand in the file.
                custom = std::move(title);
            }
        } else if (type == QLatin1String("ai-title")) {
            if (auto title = usableTitle(record.value(QLatin1String("aiTitle")))) {
                automatic = std::move(title);
            }
        }
        return false;
    });
    if (custom) {
        return custom;
    }
    return automatic ? automatic : firstPrompt(data, sessionID);
}

std::optional<QString> linkedTitle(const std::optional<QString>& reference, const std::optional<QString>& kind,
                                   const QString& provider)
{
    if (providerOfProgram(provider) != AgentProvider::claude) {
        return std::nullopt;
    }
    const auto key = ConversationReference::id(reference);
    if (!key) {
        return std::nullopt;
    }
    const Result<QString> file = AgentTranscript::resolve(reference, kind, provider);
    if (!file) {
        return std::nullopt;
    }
    // The stamp is taken before the file is read. If the file grows in between, the cached stamp
    // is the older one and a later call sees the difference.
    const Result<platform::FileStamp> stamped = platform::fileStamp(*file);
    const auto stamp = stamped ? std::optional<platform::FileStamp>(*stamped) : std::nullopt;
    auto& cache = titleCache();
    {
        const QMutexLocker locker(&cache.lock);
        const auto cached = cache.titles.constFind(*file);
        // A changed file is still answered from the cache until the entry is 30 seconds old, so a
        // transcript under constant writing is not read on every call.
        if (cached != cache.titles.constEnd()
            && (cached->stamp == stamp || cached->read.msecsTo(platform::now()) < std::chrono::milliseconds(rereadAfter).count())) {
            return cached->title;
        }
    }
    const auto bytes = tail(*file);
    // A failed read is not cached, so the next call tries again.
    if (!bytes) {
        return std::nullopt;
    }
    auto title = conversationTitle(*bytes, *key);
    const QMutexLocker locker(&cache.lock);
    cache.titles.insert(*file, CachedTitle{stamp, title, platform::now()});
    return title;
}

} // namespace ExternalAgents
