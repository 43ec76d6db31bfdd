#include "services/NoteFile.h"

#include "hub/HubTask.h"
#include "platform/ApplicationSupport.h"
#include "platform/AtomicFile.h"
#include "platform/Background.h"
#include "platform/FileWatcher.h"
#include "platform/PrivateFolder.h"
#include "platform/RegularFile.h"
#include "platform/SetAside.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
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

NoteFile::~NoteFile()
{
    dropLook();
    if (m_lookDue) {
        platform::Clock::shared().cancel(*m_lookDue);
    }
}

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

struct NoteFile::Seen {
    platform::RegularFile::Outcome outcome = platform::RegularFile::Outcome::failed;
    QByteArray stamp;
    qint64 bytes = 0;
    std::optional<QString> text;  // read, and at most `loadBytes`
    bool undecodable = false;     // those bytes are not UTF-8
};

// Off the main thread: the file is read, stamped and, when small enough to show, decoded.
NoteFile::Seen NoteFile::lookAt(QString path)
{
    const platform::RegularFile::Contents now = platform::RegularFile::read(path, maxBytes);
    Seen seen{now.outcome, stampOf(now), now.bytes.size(), std::nullopt, false};
    if (now.ok() && now.bytes.size() <= loadBytes) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        seen.text = decoder.decode(now.bytes);
        seen.undecodable = decoder.hasError();
    }
    return seen;
}

void NoteFile::changedNow()
{
    if (m_lookDue) {
        return;  // taken with the events already waiting
    }
    m_lookDue = platform::Clock::shared().schedule(mergeWithin, this, [this] {
        m_lookDue.reset();
        lookNow();
    });
}

void NoteFile::lookNow()
{
    if (m_looking) {
        m_lookAgain = true;
        return;
    }
    m_looking = true;
    auto looking = look(HubTask(*this, m_look));
    Q_UNUSED(looking) // runs on by itself; a write or the file's end makes it stale
}

QCoro::Task<> NoteFile::look(HubTask task)
{
    const QString path = task.owner<NoteFile>().m_path;
    const Seen seen = co_await platform::inBackground(&NoteFile::lookAt, path);
    if (task.stale()) {
        co_return;
    }
    task.owner<NoteFile>().looked(seen);
}

void NoteFile::dropLook()
{
    m_look.cancel();
    m_look = platform::TaskHandle();
    m_looking = false;
}

// What the look found against what the note came from, as it stands now.
void NoteFile::looked(const Seen& seen)
{
    m_looking = false;
    if (m_lookAgain) {
        m_lookAgain = false;
        changedNow();
    }
    Change change;
    const bool shown = seen.outcome == platform::RegularFile::Outcome::read
                       || seen.outcome == platform::RegularFile::Outcome::missing;
    // Nothing a page could show (not a regular file, too large, unreadable just now): told at the next
    // look, or met by the next write.
    if (!m_outOfReach && !m_base.isEmpty() && shown && seen.stamp != m_base) {
        change.outside = seen.stamp == "none" ? Outside::removed : Outside::changed;
        change.bytes = seen.bytes;
    }
    if (change.outside == Outside::changed && seen.text) {
        change.text = seen.undecodable ? QString() : *seen.text;
    }
    if (m_changed && m_changed(change) && change.text) {
        m_base = seen.stamp;
        m_unreadable = seen.undecodable;
    }
}

std::optional<QString> NoteFile::reload()
{
    dropLook();
    const platform::RegularFile::Contents now = platform::RegularFile::readRetrying(m_path, maxBytes);
    if (now.outcome == platform::RegularFile::Outcome::failed) {
        return std::nullopt;
    }
    return take(now);
}

void NoteFile::watch(std::function<bool(const Change&)> changed)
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
        changedNow();
    };
    if (!m_folderWatch) {
        m_folderWatch = platform::FileWatcher::open(QFileInfo(m_path).absolutePath(), changed);
    }
    m_fileWatch = platform::FileWatcher::open(m_path, [this](platform::FileWatcher::Events) { changedNow(); });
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
        const QByteArray base = m_readUnsaved ? m_copyBase : m_base;
        const Start start = m_readUnsaved ? Start::lastCopy : Start::shown;
        // Another program may save at any moment: the note takes the file's place in one step, and what it
        // took out is compared, so a save that landed just before is kept too.
        const Result<platform::AtomicFile::Swapped> swapped = platform::AtomicFile::swap(m_path, text.toUtf8());
        if (!swapped) {
            return swapped.failure();
        }
        if (swapped->swapped) {
            return keepSwappedOut(*swapped, base, start);
        }
        // A file system that cannot swap: compared first, then replaced.
        const Status moved = moveAsideChanged(base, start);
        if (!moved) {
            return moved;
        }
        return platform::AtomicFile::write(m_path, text.toUtf8());
    }();
    // What a look under way read no longer says what the note comes from; the write's own event looks again.
    dropLook();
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

// As `moveAsideChanged`, after the swap: the file taken out is removed when it holds what the note came
// from, else kept beside as "Notes (earlier).md". One that cannot be read, or kept, goes back in its place.
Status NoteFile::keepSwappedOut(const platform::AtomicFile::Swapped& swapped, const QByteArray& base, Start start)
{
    if (!swapped.previous) {
        m_wroteBack = start == Start::shown && !base.isEmpty() && base != "none";
        return Done{};
    }
    const platform::RegularFile::Contents was = platform::RegularFile::readRetrying(*swapped.previous, maxBytes);
    if (was.outcome == platform::RegularFile::Outcome::failed) {
        (void)platform::AtomicFile::swapBack(swapped);
        // A last copy's file unknown is never written this run; the page's next save looks again.
        m_outOfReach = start == Start::lastCopy;
        return noteFailure(QStringLiteral("Its file can't be read."));
    }
    if (!base.isEmpty() && stampOf(was) == base) {
        QFile::remove(*swapped.previous);
        return Done{};
    }
    const std::optional<QString> target = platform::SetAside::moveTo(*swapped.previous, m_path, QStringLiteral("earlier"));
    if (!target) {
        (void)platform::AtomicFile::swapBack(swapped);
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
