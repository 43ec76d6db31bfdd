/*
 * Turns a conversation reference into a snapshot while reading as little of the file as it can.
 * `load` maps the reference to a path, kept in `m_paths`, and passes it with a fresh stamp to the
 * private `read`, which the public `read` also ends in. That returns the stored state for an equal
 * stamp, parses just the added lines of a file that grew, and otherwise starts anew from the whole
 * file or its tail. `touch` keeps the order of use by which old entries are dropped.
 */
#include "local_agents/AgentTranscriptFiles.h"

#include "model/AgentProvider.h"
#include "model/ConversationReference.h"
#include "model/HerdrProtocol.h"

namespace {

// A UUID written out: 32 hex digits and 4 hyphens.
constexpr qsizetype codexIDLength = 36;

bool isCancelledNow(const AgentTranscriptFiles::Cancelled& cancelled) { return cancelled && cancelled(); }

Failure fileFailure(const Failure& system)
{
    return HerdrProtocol::failure(QStringLiteral("The conversation file can’t be read (%1).").arg(system.message));
}

AgentTranscriptSnapshot snapshot(const AgentTranscript::ParseState& state) { return {state.messages, state.details}; }

} // namespace

std::optional<QString> AgentTranscriptFiles::codexFallbackID(const std::optional<QString>& reference,
                                                             const std::optional<QString>& kind,
                                                             const QString& provider)
{
    if (!reference || !mentionsProvider(provider, AgentProvider::codex)) {
        return std::nullopt;
    }
    QString id = *reference;
    // A missing kind is handled like a path. From "/s/a-<uuid>.jsonl" the name is cut to
    // "a-<uuid>", whose last 36 characters are the UUID.
    if (kind != QLatin1String("id")) {
        QString name = reference->section(QLatin1Char('/'), -1);
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot > 0) {
            name.truncate(dot);
        }
        id = name.right(codexIDLength);
    }
    return ConversationReference::isUUID(id) ? std::optional<QString>(id) : std::nullopt;
}

Result<AgentTranscriptSnapshot> AgentTranscriptFiles::load(const std::optional<QString>& reference,
                                                           const std::optional<QString>& kind, const QString& provider,
                                                           const Cancelled& cancelled)
{
    if (isCancelledNow(cancelled)) {
        return cancelledFailure();
    }
    // A control character between the parts keeps two different triples from joining into the same
    // key.
    const QChar separator(0x1f);
    const QString key = provider + separator + kind.value_or(QString()) + separator + reference.value_or(QString());
    // A remembered file costs the one stat that read() needs anyway.
    const auto known = m_paths.constFind(key);
    if (known != m_paths.constEnd()) {
        const QString path = *known;
        const Result<platform::FileStamp> stamp = platform::fileStamp(path);
        // When the remembered file can no longer be statted, control falls through to a new
        // resolve, whose result replaces the old path under the same key.
        if (stamp) {
            return read(path, stamp, cancelled);
        }
    }
    const Result<QString> resolved = AgentTranscript::resolve(reference, kind, provider);
    if (!resolved) {
        return resolved.failure();
    }
    m_paths.insert(key, *resolved);
    // No order of use is kept for references, so the 41st key empties the table down to itself.
    if (m_paths.size() > referenceLimit) {
        m_paths = {{key, *resolved}};
    }
    return read(*resolved, platform::fileStamp(*resolved), cancelled);
}

Result<AgentTranscriptSnapshot> AgentTranscriptFiles::read(const QString& path, const Cancelled& cancelled)
{
    if (isCancelledNow(cancelled)) {
        return cancelledFailure();
    }
    return read(path, platform::fileStamp(path), cancelled);
}

bool AgentTranscriptFiles::stillHolds(const platform::ReadOnlyFile& file, const Entry& entry)
{
    // Empty marks match without a read; a failed read counts as a mismatch, which leads to a full
    // parse.
    const auto holds = [&](qint64 offset, const QByteArray& bytes) {
        const Result<QByteArray> now = bytes.isEmpty() ? Result<QByteArray>(QByteArray()) : file.read(offset, bytes.size());
        return now && *now == bytes;
    };
    // With `consumed` 1000 and a 256-byte edge, the second test compares bytes 744 to 999.
    return holds(0, entry.head) && holds(entry.consumed - entry.edge.size(), entry.edge);
}

void AgentTranscriptFiles::touch(const QString& path)
{
    m_recency.removeAll(path);
    m_recency.append(path);
}

Result<AgentTranscriptSnapshot> AgentTranscriptFiles::read(const QString& path,
                                                           const Result<platform::FileStamp>& stamp,
                                                           const Cancelled& cancelled)
{
    if (isCancelledNow(cancelled)) {
        return cancelledFailure();
    }
    if (!stamp) {
        return fileFailure(stamp.failure());
    }
    const qint64 size = stamp->size;
    // Done before the cache test, so that a hit also counts as a use and delays eviction.
    touch(path);
    const auto cached = m_entries.constFind(path);
    const bool hasEntry = cached != m_entries.constEnd();
    if (hasEntry && cached->stamp == *stamp) {
        return snapshot(cached->state);
    }
    const Result<platform::ReadOnlyFile> file = platform::ReadOnlyFile::open(path);
    if (!file) {
        return fileFailure(file.failure());
    }

    AgentTranscript::ParseState state;
    qint64 start = 0;
    Result<QByteArray> bytes = QByteArray();
    QByteArrayView window;
    QByteArray head;  // the file's first bytes, when known before the window is parsed
    QByteArray edge;  // the parsed bytes just before `start`
    // Reading on needs the same inode, no shrinking below `consumed`, and an addition that fits
    // one read. The marks are compared last because that costs reads.
    if (hasEntry && cached->stamp.inode == stamp->inode && cached->consumed <= size
        && size - cached->consumed <= readLimit && stillHolds(*file, *cached)) {
        state = cached->state;
        head = cached->head;
        edge = cached->edge;
        start = cached->consumed;
        bytes = file->read(start, size - start);
        if (!bytes) {
            return fileFailure(bytes.failure());
        }
        window = *bytes;
    } else {
        if (size > readLimit) {
            const Result<QByteArray> firstBytes = file->read(0, headLimit);
            if (!firstBytes) {
                return fileFailure(firstBytes.failure());
            }
            // The tail may not hold the records at the file's start, so the details begin from the
            // head and parsing the tail continues from them.
            state.details = AgentTranscript::details(*firstBytes);
            head = firstBytes->left(markBytes);
            start = size - readLimit;
        }
        bytes = file->read(start, readLimit);
        if (!bytes) {
            return fileFailure(bytes.failure());
        }
        window = *bytes;
        // A tail starts inside a line: that piece is no record.
        const qsizetype firstBreak = window.indexOf('\n');
        if (size > readLimit && firstBreak >= 0) {
            // For a 10,000,000-byte file `start` is 2,000,000; with the first line feed at index
            // 99 it moves to 2,000,100, the start of a whole line.
            window = window.sliced(firstBreak + 1);
            start += firstBreak + 1;
        }
    }

    // The agent may still be writing the last line. Of "a\nb\nc" read from 0, "a\nb" is parsed and
    // `consumed` becomes 4, so "c" is read again next time.
    const qsizetype lastBreak = window.lastIndexOf('\n');
    const QByteArrayView complete = lastBreak >= 0 ? window.first(lastBreak) : QByteArrayView();
    const qint64 consumed = lastBreak >= 0 ? start + lastBreak + 1 : start;
    if (isCancelledNow(cancelled)) {
        return cancelledFailure();
    }
    if (!complete.isEmpty()) {
        AgentTranscript::consume(complete, state);
    }
    // Taken before `state` is moved into the entry below.
    AgentTranscriptSnapshot result = snapshot(state);
    // Kept from the bytes just parsed, not read again: the file may have changed since.
    const QByteArray parsed = window.first(consumed - start).toByteArray();
    // Later additions start past 0 and keep the head they were given.
    if (start == 0) {
        head = parsed.left(markBytes);
    }
    // Joined with the old edge because an addition can be shorter than a mark: 200 old and 100 new
    // bytes leave the last 256.
    edge = (edge + parsed).right(markBytes);
    m_entries.insert(path, Entry{*stamp, consumed, std::move(state), std::move(head), std::move(edge)});
    // A loop, since paths whose read failed are listed too and can push the list over the limit by
    // more than one; removing a path without an entry does nothing.
    while (m_recency.size() > entryLimit) {
        m_entries.remove(m_recency.takeFirst());
    }
    return result;
}
