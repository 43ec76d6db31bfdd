/*
 * Loads and stores one text file, carrying from read() to write() whether its contents could be
 * taken in. read() sets m_unreadable afresh and write() acts on it, so the file on disk is
 * protected only if it was read first.
 */
#include "pages/NoteFile.h"

#include "platform/ApplicationSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

NoteFile::NoteFile() : NoteFile(platform::applicationSupportPath(QStringLiteral("Notes.md"))) {}

NoteFile::NoteFile(QString path) : m_path(std::move(path)) {}

QString NoteFile::read()
{
    m_unreadable = false;
    QFile file(m_path);
    if (!file.exists()) {
        return {};
    }
    if (!file.open(QIODevice::ReadOnly)) {
        m_unreadable = true;
        return {};
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        m_unreadable = true;
        return {};
    }
    // Stateless makes a character cut off at the end of the file an error, not a remainder held
    // for another call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        m_unreadable = true;
        return {};
    }
    return text;
}

bool NoteFile::write(const QString& text)
{
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    if (m_unreadable && !moveAside()) {
        return false;
    }
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    // A failed write needs no check here: QSaveFile remembers it, and commit() then returns false
    // and leaves the old file in place.
    file.write(text.toUtf8());
    return file.commit();
}

// "Notes (unreadable).md", else the first free "Notes (unreadable N).md"; a rename never replaces a file.
bool NoteFile::moveAside()
{
    // Gone since it was read, so nothing is left to protect.
    if (!QFileInfo::exists(m_path)) {
        m_unreadable = false;
        return true;
    }
    const QFileInfo info(m_path);
    constexpr int attempts = 100;
    for (int n = 1; n <= attempts; ++n) {
        const QString suffix = n == 1 ? QStringLiteral(" (unreadable)") : QStringLiteral(" (unreadable %1)").arg(n);
        const QString target = info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + suffix +
                               (info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix());
        if (QFileInfo::exists(target)) {
            continue;
        }
        if (QFile::rename(m_path, target)) {
            m_unreadable = false;
            m_setAside = target;
            return true;
        }
        return false;
    }
    // With all 100 names taken the flag stays set, so the next write() tries again.
    return false;
}
