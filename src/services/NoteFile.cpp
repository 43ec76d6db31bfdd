#include "services/NoteFile.h"

#include "platform/ApplicationSupport.h"
#include "platform/AtomicFile.h"
#include "platform/RegularFile.h"
#include "platform/SetAside.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

NoteFile::NoteFile() : NoteFile(platform::applicationSupportPath(QStringLiteral("Notes.md"))) {}

NoteFile::NoteFile(QString path) : m_path(std::move(path)) {}

QString NoteFile::lastCopyPath()
{
    const QString runtime = platform::runtimeFolder();
    return runtime.isEmpty() ? QString() : runtime + QStringLiteral("/Notes (unsaved).md");
}

QString NoteFile::read()
{
    m_readUnsaved = false;
    // Kept by a run that could not store it: newer than the file.
    // Only the user's own copy, in a folder nobody else can have put one in.
    if (const QString copy = lastCopyPath(); !copy.isEmpty() && platform::checkPrivateFolder(platform::runtimeFolder())) {
        const platform::RegularFile::Contents kept = platform::RegularFile::readOwn(copy, maxBytes);
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = kept.ok() ? decoder.decode(kept.bytes) : QString();
        if (kept.ok() && !decoder.hasError()) {
            // The file's own state still decides how it may be written.
            (void)readStored();
            m_readUnsaved = true;
            return text;
        }
    }
    return readStored();
}

void NoteFile::storeLastCopy()
{
    const QString text = read();
    if (m_readUnsaved) {
        (void)write(text);
    }
}

QString NoteFile::readStored()
{
    const platform::RegularFile::Contents contents = platform::RegularFile::readRetrying(m_path, maxBytes);
    m_outOfReach = contents.outcome == platform::RegularFile::Outcome::failed;
    m_unreadable = !m_outOfReach && contents.outcome != platform::RegularFile::Outcome::missing && !contents.ok();
    if (m_outOfReach) {
        qWarning("The note %s could not be read, so it is left as it is this run.", qUtf8Printable(m_path));
    }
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

Status NoteFile::write(const QString& text)
{
    const Status written = [&]() -> Status {
        if (m_outOfReach) {
            return Failure{QStringLiteral("Skelbrune.Notes"), 1, QStringLiteral("Its file can't be read.")};
        }
        QDir().mkpath(QFileInfo(m_path).absolutePath());
        if (m_unreadable && !moveAside()) {
            return Failure{QStringLiteral("Skelbrune.Notes"), 1, QStringLiteral("Its unreadable file can't be set aside.")};
        }
        return platform::AtomicFile::write(m_path, text.toUtf8());
    }();
    if (written) {
        if (const QString copy = lastCopyPath(); !copy.isEmpty()) {
            QFile::remove(copy);
        }
        m_readUnsaved = false;
    } else {
        (void)keepLastCopy(text);
    }
    return written;
}

bool NoteFile::keepLastCopy(const QString& text) const
{
    const QString copy = lastCopyPath();
    return !copy.isEmpty() && platform::makePrivateFolder(platform::runtimeFolder())
        && platform::AtomicFile::write(copy, text.toUtf8(), platform::AtomicFile::Access::ownerOnly);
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
