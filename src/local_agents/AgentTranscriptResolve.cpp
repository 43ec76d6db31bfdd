/*
 * Turns a reference into a canonical path below the provider's history folders, or into a sentence
 * for the user. `resolve` picks the program and its folders, then takes a candidate from the path
 * itself or, for an id, from `candidateByID`, which asks a locked, process-wide cache before it
 * searches the folders. Either way the candidate must pass `isInside`. That test compares text, so
 * it relies on candidate and folders both having gone through `resolvedPath`.
 */
#include "local_agents/AgentTranscript.h"

#include "model/AgentProvider.h"
#include "model/ConversationReference.h"
#include "model/HerdrProtocol.h"
#include "platform/ConfigFolders.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

// Where conversation files live, and the one check that a reference names a file inside them.

namespace AgentTranscript {

namespace {

const QString notLinked =
    QStringLiteral("Conversation history isn’t linked for this agent yet. Terminal output is available below.");
const QString unsupported = QStringLiteral("Unsupported conversation reference. Use terminal output for now.");
const QString unavailable = QStringLiteral("The linked conversation file isn’t available. Use terminal output for now.");
const QString outside = QStringLiteral("Conversation path is outside the supported local history folder.");

enum class Program { Codex, Claude };

// Resolving may run on several threads, so `paths` is touched only with `lock` held.
struct Locations {
    QMutex lock;
    QHash<QString, QString> paths;  // provider text as passed, ":" and the id -> canonical file path
};

Locations& locations()
{
    static Locations shared;
    return shared;
}

// The path with its symbolic links resolved. The part that does not exist yet is kept as written after
// the resolved part that does, so a missing file still gets the folder test.
QString resolvedPath(const QString& path)
{
    // Removes ".." first; otherwise one could survive in the part kept as written and lead out of
    // a folder whose prefix matches.
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    QString head = clean;
    QString rest;
    while (true) {
        // Empty for a path that does not exist; the loop then moves the last name from `head` to
        // `rest`. If just "/a" exists and links to "/x", "/a/b/c.jsonl" becomes "/x/b/c.jsonl".
        QString canonical = QFileInfo(head).canonicalFilePath();
        if (!canonical.isEmpty()) {
            // The root is the one canonical path ending in a slash, and `rest` brings its own.
            if (canonical.endsWith(QLatin1Char('/'))) {
                canonical.chop(1);
            }
            return canonical + rest;
        }
        const qsizetype slash = head.lastIndexOf(QLatin1Char('/'));
        // Not even the topmost name exists, so there is no link to resolve.
        if (slash <= 0) {
            return clean;
        }
        rest.prepend(head.sliced(slash));
        head.truncate(slash);
    }
}

QStringList historyFolders(Program program)
{
    QStringList folders;
    if (program == Program::Codex) {
        const QString base = platform::ConfigFolders::codex();
        folders = {base + QStringLiteral("/sessions"), base + QStringLiteral("/archived_sessions")};
    } else {
        folders = {platform::ConfigFolders::claude() + QStringLiteral("/projects")};
    }
    // A history folder may itself be reached through a link; left unresolved, it would not be a
    // prefix of the canonical candidates.
    for (QString& folder : folders) {
        folder = resolvedPath(folder);
    }
    return folders;
}

bool isInside(const QString& candidate, const QStringList& folders)
{
    const QString name = candidate.section(QLatin1Char('/'), -1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Refuses names without an extension and the bare name ".jsonl"; the comparison is
    // case-sensitive.
    if (dot <= 0 || QStringView(name).sliced(dot + 1) != QLatin1String("jsonl")) {
        return false;
    }
    for (const QString& folder : folders) {
        // The added slash keeps "/h/sessions2/a.jsonl" from counting as inside "/h/sessions".
        if (candidate.startsWith(folder + QLatin1Char('/'))) {
            return true;
        }
    }
    return false;
}

std::optional<QString> cachedLocation(const QString& key)
{
    auto& cache = locations();
    const QMutexLocker locker(&cache.lock);
    const auto found = cache.paths.constFind(key);
    if (found == cache.paths.constEnd()) {
        return std::nullopt;
    }
    // A file that was moved or deleted loses its entry, so the caller searches again.
    if (!QFileInfo::exists(*found)) {
        cache.paths.erase(found);
        return std::nullopt;
    }
    return *found;
}

// Every file below the folders named "<id>.jsonl", for Codex also "<anything>-<id>.jsonl". Hidden
// entries are passed over, and so are folders that cannot be listed.
QStringList search(const QStringList& folders, const QString& id, Program program)
{
    const QString exact = id + QStringLiteral(".jsonl");
    const QString suffix = QLatin1Char('-') + exact;
    QStringList found;
    for (const QString& folder : folders) {
        // Without the FollowSymlinks flag the walk does not enter linked folders.
        QDirIterator walk(folder, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (walk.hasNext()) {
            walk.next();
            const QString name = walk.fileName();
            if (name == exact || (program == Program::Codex && name.endsWith(suffix))) {
                found.append(walk.filePath());
            }
        }
    }
    return found;
}

Result<QString> candidateByID(const QString& id, const QString& provider, const QStringList& folders, Program program)
{
    const QString key = provider + QLatin1Char(':') + id;
    if (const auto cached = cachedLocation(key)) {
        return *cached;
    }
    const QStringList found = search(folders, id, program);
    // Two files with the same id fail just as none does, since nothing tells which one is meant.
    if (found.size() != 1) {
        return HerdrProtocol::failure(unavailable);
    }
    const QString candidate = resolvedPath(found.first());
    auto& cache = locations();
    const QMutexLocker locker(&cache.lock);
    // Stored before the folder test, which `resolve` applies to cached and new results alike.
    cache.paths.insert(key, candidate);
    return candidate;
}

QString expandHome(const QString& path)
{
    if (path == QLatin1String("~")) {
        return QDir::homePath();
    }
    if (path.startsWith(QLatin1String("~/"))) {
        // `sliced(1)` keeps the slash: "~/x" gives the home folder plus "/x". A form such as
        // "~name" is returned unchanged.
        return QDir::homePath() + path.sliced(1);
    }
    return path;
}

} // namespace

Result<QString> resolve(const std::optional<QString>& reference, const std::optional<QString>& kind,
                        const QString& provider)
{
    // A provider text that mentions both programs is treated as Codex.
    const bool codex = mentionsProvider(provider, AgentProvider::codex);
    if ((!codex && !mentionsProvider(provider, AgentProvider::claude)) || !reference || !kind) {
        return HerdrProtocol::failure(notLinked);
    }
    const Program program = codex ? Program::Codex : Program::Claude;
    const QStringList folders = historyFolders(program);
    QString candidate;
    if (*kind == QLatin1String("path")) {
        candidate = resolvedPath(expandHome(*reference));
    } else if (*kind == QLatin1String("id") && ConversationReference::isUUID(*reference)) {
        const Result<QString> found = candidateByID(*reference, provider, folders, program);
        if (!found) {
            return found;
        }
        candidate = *found;
    } else {
        return HerdrProtocol::failure(unsupported);
    }
    if (!isInside(candidate, folders)) {
        return HerdrProtocol::failure(outside);
    }
    return candidate;
}

} // namespace AgentTranscript
