#include "services/NoteFile.h"

#include "platform/ApplicationSupport.h"
#include "platform/AtomicFile.h"
#include "platform/FileWatcher.h"
#include "platform/PrivateFolder.h"
#include "platform/RegularFile.h"
#include "platform/SetAside.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

namespace {

Failure noteFailure(const QString& why) { return Failure{QStringLiteral("Skelbrune.Notes"), 1, why}; }

QByteArray stampOf(const QByteArray& bytes)
{
    return "sha256:" + QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// What a reading found the file to hold, to tell later whether it changed: "none" for no file, empty
// when that is unknown.
QByteArray stampOf(const platform::RegularFile::Contents& contents)
{
    if (contents.outcome == platform::RegularFile::Outcome::missing) {
        return "none";
    }
    return contents.ok() ? stampOf(contents.bytes) : QByteArray();
}

const QString copyName = QStringLiteral("Notes (unsaved).md");
const QString copyBaseName = QStringLiteral("Notes (unsaved).base");

// The runtime folder, checked (`make` also creates it and makes it private): its files are reached through
// it alone, so a folder or link put in its place meanwhile is never written, read or emptied.
Result<platform::PrivateFolder> runtimeCopies(bool make)
{
    const QString runtime = platform::runtimeFolder();
    if (runtime.isEmpty()) {
        return Failure{QStringLiteral("Skelbrune.Notes"), 1, QStringLiteral("There is no runtime folder.")};
    }
    return make ? platform::PrivateFolder::make(runtime, platform::FolderLink::refused)
                : platform::PrivateFolder::open(runtime, platform::FolderLink::refused);
}

} // namespace

NoteFile::NoteFile() : NoteFile(platform::applicationSupportPath(QStringLiteral("Notes.md"))) {}

NoteFile::NoteFile(QString path) : m_path(std::move(path)) {}

NoteFile::~NoteFile() = default;

QString NoteFile::lastCopyPath()
{
    const QString runtime = platform::runtimeFolder();
    return runtime.isEmpty() ? QString() : runtime + QLatin1Char('/') + copyName;
}

QString NoteFile::lastCopyBasePath()
{
    const QString runtime = platform::runtimeFolder();
    return runtime.isEmpty() ? QString() : runtime + QLatin1Char('/') + copyBaseName;
}

QString NoteFile::read()
{
    m_readUnsaved = false;
    // Kept by a run that could not store it: newer than the file.
    // Only the user's own copy, in a folder nobody else can have put one in.
    if (const Result<platform::PrivateFolder> folder = runtimeCopies(false)) {
        const platform::RegularFile::Contents kept = folder->read(copyName, maxBytes);
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = kept.ok() ? decoder.decode(kept.bytes) : QString();
        if (kept.ok() && !decoder.hasError()) {
            // A copy without one (an earlier version's) started from a file unknown.
            const platform::RegularFile::Contents base = folder->read(copyBaseName, 256);
            m_copyBase = base.ok() ? base.bytes.trimmed() : QByteArray();
            // The file's own state still decides how it may be written.
            (void)readStored();
            m_readUnsaved = true;
            return text;
        }
    }
    return readStored();
}

QString NoteFile::storeLastCopy()
{
    const QString text = read();
    if (m_readUnsaved) {
        (void)write(text);
    }
    return m_setAsideChanged;
}

QString NoteFile::readStored()
{
    const platform::RegularFile::Contents contents = platform::RegularFile::readRetrying(m_path, maxBytes);
    m_outOfReach = contents.outcome == platform::RegularFile::Outcome::failed;
    if (m_outOfReach) {
        qWarning("The note %s could not be read, so it is left as it is this run.", qUtf8Printable(m_path));
    }
    return take(contents);
}

QString NoteFile::take(const platform::RegularFile::Contents& contents)
{
    m_base = stampOf(contents);
    m_unreadable = contents.outcome != platform::RegularFile::Outcome::failed
                   && contents.outcome != platform::RegularFile::Outcome::missing && !contents.ok();
    if (!contents.ok()) {
        return {};
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(contents.bytes);
    if (decoder.hasError()) {
        m_unreadable = true;
        return {};
    }
    return text;
}

NoteFile::Outside NoteFile::outside() const
{
    if (m_outOfReach || m_base.isEmpty()) {
        return Outside::unchanged;
    }
    const platform::RegularFile::Contents now = platform::RegularFile::read(m_path, maxBytes);
    if (now.outcome != platform::RegularFile::Outcome::read && now.outcome != platform::RegularFile::Outcome::missing) {
        // Nothing a page could show: told at the next look, or met by the next write.
        return Outside::unchanged;
    }
    const QByteArray stamp = stampOf(now);
    if (stamp == m_base) {
        return Outside::unchanged;
    }
    return stamp == "none" ? Outside::removed : Outside::changed;
}

std::optional<QString> NoteFile::reload()
{
    const platform::RegularFile::Contents now = platform::RegularFile::readRetrying(m_path, maxBytes);
    if (now.outcome == platform::RegularFile::Outcome::failed) {
        return std::nullopt;
    }
    return take(now);
}

void NoteFile::watch(std::function<void()> changed)
{
    m_changed = std::move(changed);
    rewatch();
}

// The folder's watch sees the file replaced, added or removed; the file's own sees it written in place. A
// file replaced is a new one, watched afresh at each turn.
void NoteFile::rewatch()
{
    if (!m_changed) {
        return;
    }
    const auto changed = [this](platform::FileWatcher::Events events) {
        if (events & (platform::FileWatcher::Event::deleted | platform::FileWatcher::Event::renamed)) {
            m_folderWatch.reset();  // the folder went: watched again once a write makes it
        }
        rewatch();
        m_changed();
    };
    if (!m_folderWatch) {
        m_folderWatch = platform::FileWatcher::open(QFileInfo(m_path).absolutePath(), changed);
    }
    m_fileWatch = platform::FileWatcher::open(m_path, [this](platform::FileWatcher::Events) { m_changed(); });
}

Status NoteFile::write(const QString& text)
{
    m_wroteBack = false;
    const Status written = [&]() -> Status {
        if (m_outOfReach) {
            return noteFailure(QStringLiteral("Its file can't be read."));
        }
        QDir().mkpath(QFileInfo(m_path).absolutePath());
        if (m_unreadable) {
            if (!moveAside()) {
                return noteFailure(QStringLiteral("Its unreadable file can't be set aside."));
            }
            m_base = "none";
        }
        // A last copy started from what its run read; the note shown here, from what this run read or wrote.
        const Status moved = m_readUnsaved ? moveAsideChanged(m_copyBase, Start::lastCopy)
                                           : moveAsideChanged(m_base, Start::shown);
        if (!moved) {
            return moved;
        }
        return platform::AtomicFile::write(m_path, text.toUtf8());
    }();
    if (written) {
        // A copy lies only where it is read back: in the folder that is the user's alone.
        if (const Result<platform::PrivateFolder> folder = runtimeCopies(false)) {
            folder->remove(copyName);
            folder->remove(copyBaseName);
        }
        m_readUnsaved = false;
        // Its own write comes back through the watch as this.
        m_base = stampOf(text.toUtf8());
        rewatch();
    } else {
        (void)keepLastCopy(text);
    }
    return written;
}

// The copy takes the place of the file at the next launch only while the file still holds what the
// note started from, so that is kept with it; first, so that a copy never claims another's start.
bool NoteFile::keepLastCopy(const QString& text) const
{
    const Result<platform::PrivateFolder> folder = runtimeCopies(true);
    if (!folder) {
        return false;
    }
    const QByteArray base = m_readUnsaved ? m_copyBase : m_base;
    if (base.isEmpty() || !folder->write(copyBaseName, base)) {
        folder->remove(copyBaseName);
    }
    return folder->write(copyName, text.toUtf8()).ok();
}

// Before a note takes the file's place: a file that changed since the note was read (or that nothing says
// did not) holds notes the page never showed, so it is moved aside, never replaced. A file removed since
// is simply written again, and said so.
Status NoteFile::moveAsideChanged(const QByteArray& base, Start start)
{
    const platform::RegularFile::Contents now = platform::RegularFile::readRetrying(m_path, maxBytes);
    if (now.outcome == platform::RegularFile::Outcome::missing) {
        m_wroteBack = start == Start::shown && !base.isEmpty() && base != "none";
        return Done{};
    }
    if (now.outcome == platform::RegularFile::Outcome::failed) {
        // A last copy's file unknown is never written this run; the page's next save looks again.
        m_outOfReach = start == Start::lastCopy;
        return noteFailure(QStringLiteral("Its file can't be read."));
    }
    if (start == Start::shown && now.outcome == platform::RegularFile::Outcome::notRegular) {
        return Done{};  // no notes of anyone's (a folder in its place): the write meets it and says so
    }
    if (!base.isEmpty() && stampOf(now) == base) {
        return Done{};
    }
    const std::optional<QString> target = platform::SetAside::move(m_path, QStringLiteral("earlier"));
    if (!target) {
        return noteFailure(QStringLiteral("Its file changed meanwhile and can't be set aside."));
    }
    m_setAsideChanged = *target;
    m_base = "none";
    return Done{};
}

std::optional<QString> NoteFile::keepUnsaved(const QString& text) const
{
    const QString label = QStringLiteral("unsaved");
    const QByteArray bytes = text.toUtf8();
    if (auto kept = platform::SetAside::create(m_path, label, bytes)) {
        return kept;
    }
    if (auto kept = platform::SetAside::create(QDir::homePath() + QStringLiteral("/Skelbrune Notes.md"), label, bytes)) {
        return kept;
    }
    if (keepLastCopy(text)) {
        return lastCopyPath();
    }
    return std::nullopt;
}

// "Notes (unreadable).md", else the first free "Notes (unreadable N).md"; a rename never replaces a file.
bool NoteFile::moveAside()
{
    if (!QFileInfo::exists(m_path) && !QFileInfo(m_path).isSymLink()) {
        m_unreadable = false;
        return true;
    }
    const std::optional<QString> target = platform::SetAside::move(m_path, QStringLiteral("unreadable"));
    if (!target) {
        return false;
    }
    m_unreadable = false;
    m_setAside = *target;
    return true;
}
