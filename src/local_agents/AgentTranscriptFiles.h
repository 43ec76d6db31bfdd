#pragma once

#include "local_agents/AgentTranscript.h"
#include "model/AgentTranscriptSnapshot.h"
#include "platform/ReadOnlyFile.h"
#include "platform/Result.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The transcript reader's memory: the parse state of the 20 files read last and the resolved file of
// recent references, so that an unchanged file costs one stat and a grown one only its new bytes.
// Not thread-safe: one thread at a time (the reader's worker).
class AgentTranscriptFiles final {
public:
    // Whether the request has been cancelled. Asked at the start of a load, at the start of a read and
    // once the bytes are in, before anything is parsed or stored.
    using Cancelled = std::function<bool()>;

    static constexpr qint64 readLimit = 8'000'000;  // most bytes read at once; larger files from the tail
    static constexpr qint64 headLimit = 64'000;     // head of a larger file, read for its session details
    static constexpr qsizetype entryLimit = 20;
    static constexpr qsizetype referenceLimit = 40;

    // The conversation that the reference names (see AgentTranscript::resolve): its last 100 messages
    // and its details. Fails with the resolve sentence, a file sentence, or cancelledFailure().
    [[nodiscard]] Result<AgentTranscriptSnapshot> load(const std::optional<QString>& reference,
                                                       const std::optional<QString>& kind, const QString& provider,
                                                       const Cancelled& cancelled = {});

    // The conversation in the resolved file `path`.
    [[nodiscard]] Result<AgentTranscriptSnapshot> read(const QString& path, const Cancelled& cancelled = {});

    // The Codex conversation id to ask the app server for when a Codex conversation file cannot be read:
    // the reference of kind "id", else the last 36 characters of the file name without its extension;
    // none unless that is a UUID and the provider is a Codex one. Pure.
    [[nodiscard]] static std::optional<QString> codexFallbackID(const std::optional<QString>& reference,
                                                                const std::optional<QString>& kind,
                                                                const QString& provider);

private:
    struct Entry {
        platform::FileStamp stamp;
        qint64 consumed = 0;  // offset just past the last complete line parsed
        AgentTranscript::ParseState state;
        // The file's first bytes and the bytes just before `consumed`, as parsed. A file truncated and
        // written again past `consumed` keeps its number and grows, but not these bytes.
        QByteArray head;
        QByteArray edge;
    };
    static constexpr qint64 markBytes = 256;

    // Whether `file` still holds the bytes `entry` was parsed from, so reading on from `consumed` is sound.
    static bool stillHolds(const platform::ReadOnlyFile& file, const Entry& entry);

    Result<AgentTranscriptSnapshot> read(const QString& path, const Result<platform::FileStamp>& stamp,
                                         const Cancelled& cancelled);
    void touch(const QString& path);

    QHash<QString, Entry> m_entries;
    QHash<QString, QString> m_paths;  // reference key -> resolved file
    QStringList m_recency;            // least recently read first
};
