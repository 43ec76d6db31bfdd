#include "services/NoteFile.h"

#include "platform/ApplicationSupport.h"
#include "platform/AtomicFile.h"
#include "platform/RegularFile.h"
#include "platform/SetAside.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

NoteFile::NoteFile() : NoteFile(platform::applicationSupportPath(QStringLiteral("Notes.md"))) {}

NoteFile::NoteFile(QString path) : m_path(std::move(path)) {}

QString NoteFile::read()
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

bool NoteFile::write(const QString& text)
{
    if (m_outOfReach) {
        return false;
    }
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    if (m_unreadable && !moveAside()) {
        return false;
    }
    return platform::AtomicFile::write(m_path, text.toUtf8()).ok();
}

std::optional<QString> NoteFile::keepUnsaved(const QString& text) const
{
    const QString label = QStringLiteral("unsaved");
    const QByteArray bytes = text.toUtf8();
    if (auto kept = platform::SetAside::create(m_path, label, bytes)) {
        return kept;
    }
    return platform::SetAside::create(QDir::homePath() + QStringLiteral("/Skelbrune Notes.md"), label, bytes);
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
