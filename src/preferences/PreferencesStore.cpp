#include "preferences/PreferencesStore.h"

#include "platform/ConfigFolders.h"
#include "platform/RegularFile.h"
#include "platform/SetAside.h"
#include "preferences/PreferencesFileCheck.h"

#include <QEvent>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>

namespace {

// Far beyond any real preferences file; a larger one is not read on the caller's thread.
constexpr qsizetype maxFileBytes = 16 * 1024 * 1024;

} // namespace

PreferencesStore::PreferencesStore(const QString& domain, QObject* parent) : QObject(parent), m_domain(domain)
{
    checkFile();
}

// Reads the file once more, strictly, beside QSettings' lenient reading. A file QSettings cannot read at
// all (a folder, a FIFO that would block, a huge file) is moved aside at once; a damaged one when the
// first write comes, so a store opened only to read (an old domain) changes nothing.
void PreferencesStore::checkFile()
{
    const platform::RegularFile::Contents contents = platform::RegularFile::readRetrying(pathFor(m_domain), maxFileBytes);
    if (contents.outcome == platform::RegularFile::Outcome::missing) {
        openSettings();
        return;
    }
    if (contents.outcome == platform::RegularFile::Outcome::failed) {
        // Not damaged, only out of reach: what it holds may be fine, so it is neither moved nor replaced.
        m_unreadable = true;
        qWarning("Skelbrune's preferences file %s could not be read, so changes are kept in memory only.",
                 qUtf8Printable(pathFor(m_domain)));
        openSettings();
        return;
    }
    if (!contents.ok()) {
        m_damaged = true;
        (void)moveDamagedFileLocked();
        openSettings();
        return;
    }
    openSettings();
    const PreferencesFileCheck::Finding finding = PreferencesFileCheck::check(contents.bytes, *m_settings);
    if (!finding.damaged) {
        return;
    }
    m_damaged = true;
    // The new file gets every value read intact; the damaged ones read as absent and stay in the old file.
    m_unsaved = finding.soundValues;
    for (const QString& key : finding.damagedKeys) {
        m_unsaved.insert(key, QVariant());
    }
}

bool PreferencesStore::moveDamagedFileLocked()
{
    if (!m_damaged) {
        return true;
    }
    const QString path = pathFor(m_domain);
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0 && errno == ENOENT) {
        m_damaged = false;  // gone meanwhile: nothing to keep
        return true;
    }
    const std::optional<QString> aside = platform::SetAside::move(path, QStringLiteral("damaged"));
    if (!aside) {
        if (!m_moveFailureLogged) {
            qWarning("Skelbrune's preferences file %s could not be moved aside, so changes are kept in memory only.",
                     qUtf8Printable(path));
        }
        m_moveFailureLogged = true;
        return false;
    }
    m_damaged = false;
    m_setAside = *aside;
    qWarning("Skelbrune's preferences file could not be read as written; it was kept as %s.",
             qUtf8Printable(*aside));
    return true;
}

bool PreferencesStore::eventFilter(QObject* watched, QEvent* event)
{
    // QSettings answers a write from another thread with a deferred flush posted to its own thread;
    // run that flush under the lock like every other access.
    if (watched == m_settings.get() && event->type() == QEvent::UpdateRequest) {
        const QMutexLocker locker(&m_lock);
        m_settings->sync();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

QString PreferencesStore::pathFor(const QString& domain)
{
    return platform::ConfigFolders::configHome() + "/Skelbrune/" + domain + ".ini";
}

QString PreferencesStore::setAside() const
{
    const QMutexLocker locker(&m_lock);
    return m_setAside;
}

QString PreferencesStore::fileName() const
{
    const QMutexLocker locker(&m_lock);
    return m_settings->fileName();
}

QVariant PreferencesStore::value(const QString& key, const QVariant& fallback) const
{
    const QMutexLocker locker(&m_lock);
    if (const auto kept = m_unsaved.constFind(key); kept != m_unsaved.constEnd()) {
        if (kept->isValid()) {
            return *kept;
        }
    } else if (m_settings->contains(key)) {
        return m_settings->value(key);
    }
    const auto found = m_defaults.constFind(key);
    return found != m_defaults.constEnd() ? *found : fallback;
}

bool PreferencesStore::boolValue(const QString& key, bool fallback) const
{
    const QVariant stored = value(key);
    if (!stored.isValid()) {
        return fallback;
    }
    if (stored.typeId() == QMetaType::QString) {
        return stored.toString() == QLatin1String("true");
    }
    return stored.toBool();
}

QString PreferencesStore::stringValue(const QString& key) const
{
    const QVariant stored = value(key);
    return stored.typeId() == QMetaType::QString ? stored.toString() : QString();
}

bool PreferencesStore::contains(const QString& key) const
{
    const QMutexLocker locker(&m_lock);
    return containsLocked(key);
}

bool PreferencesStore::containsLocked(const QString& key) const
{
    if (const auto kept = m_unsaved.constFind(key); kept != m_unsaved.constEnd()) {
        return kept->isValid();
    }
    return m_settings->contains(key);
}

QStringList PreferencesStore::keys() const
{
    const QMutexLocker locker(&m_lock);
    QStringList keys = m_settings->allKeys();
    for (auto kept = m_unsaved.constBegin(); kept != m_unsaved.constEnd(); ++kept) {
        keys.removeAll(kept.key());
        if (kept->isValid()) {
            keys.append(kept.key());
        }
    }
    return keys;
}

bool PreferencesStore::setValue(const QString& key, const QVariant& value)
{
    bool written = true;
    {
        const QMutexLocker locker(&m_lock);
        const auto kept = m_unsaved.constFind(key);
        if (kept != m_unsaved.constEnd() && *kept == value) {
            return writeLocked();  // not on disk yet: this write tries again
        }
        if (kept == m_unsaved.constEnd() && m_settings->contains(key) && m_settings->value(key) == value) {
            return true;
        }
        m_unsaved.insert(key, value);
        written = writeLocked();
    }
    emit changed(key);
    return written;
}

bool PreferencesStore::remove(const QString& key)
{
    bool written = true;
    {
        const QMutexLocker locker(&m_lock);
        if (!containsLocked(key)) {
            return true;
        }
        m_unsaved.insert(key, QVariant());
        written = writeLocked();
    }
    emit changed(key);
    return written;
}

// Writes every change not yet on disk. QSettings keeps a failed write's status for good, so after a
// failure the changes stay here, in memory, and a fresh QSettings tries them again with the next write.
bool PreferencesStore::writeLocked()
{
    if (m_unreadable) {
        return false;
    }
    if (m_damaged) {
        // Nothing is written while the damaged file is still in the way.
        if (!moveDamagedFileLocked()) {
            return false;
        }
        openSettings();
    } else if (m_writeFailed) {
        openSettings();
    }
    for (auto kept = m_unsaved.constBegin(); kept != m_unsaved.constEnd(); ++kept) {
        if (kept->isValid()) {
            m_settings->setValue(kept.key(), *kept);
        } else {
            m_settings->remove(kept.key());
        }
    }
    m_settings->sync();
    m_writeFailed = m_settings->status() != QSettings::NoError;
    if (!m_writeFailed) {
        m_unsaved.clear();
    }
    return !m_writeFailed;
}

void PreferencesStore::openSettings()
{
    m_settings = std::make_unique<QSettings>(pathFor(m_domain), QSettings::IniFormat);
    m_settings->installEventFilter(this);
}

void PreferencesStore::registerDefaults(const QVariantMap& defaults)
{
    const QMutexLocker locker(&m_lock);
    for (auto it = defaults.constBegin(); it != defaults.constEnd(); ++it) {
        m_defaults.insert(it.key(), it.value());
    }
}

bool PreferencesStore::sync()
{
    const QMutexLocker locker(&m_lock);
    if (!m_unsaved.isEmpty()) {
        return writeLocked();
    }
    if (m_damaged || m_unreadable) {
        return false;
    }
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}
