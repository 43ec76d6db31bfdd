/*
 * Keeps the preferences of one domain in an INI file and holds in memory whatever has not yet
 * reached the disk. A read looks at these pending changes first, then at the file, then at the
 * registered defaults. A write adds its change to the pending ones and flushes them together;
 * after a failed flush they stay for the next write or sync. One mutex guards this state, and
 * changed is emitted only after it is released, so a slot can read the store again.
 */
#include "hub/PreferencesStore.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QStandardPaths>

namespace {
QString configHome()
{
    const QByteArray xdg = qgetenv("XDG_CONFIG_HOME");
    // An empty variable counts as unset; otherwise the path would start at the file system root.
    if (!xdg.isEmpty()) {
        return QString::fromLocal8Bit(xdg);
    }
    return QDir::homePath() + "/.config";
}
} // namespace

PreferencesStore::PreferencesStore(const QString& domain, QObject* parent) : QObject(parent), m_domain(domain)
{
    openSettings();
}

bool PreferencesStore::eventFilter(QObject* watched, QEvent* event)
{
    // QSettings answers a write from another thread with a deferred flush posted to its own thread;
    // run that flush under the lock like every other access.
    if (watched == m_settings.get() && event->type() == QEvent::UpdateRequest) {
        const QMutexLocker locker(&m_lock);
        m_settings->sync();
        // Returning true keeps the event from QSettings itself, which would sync a second time
        // without the lock.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

QString PreferencesStore::pathFor(const QString& domain) { return configHome() + "/Skelbrune/" + domain + ".ini"; }

QString PreferencesStore::fileName() const
{
    const QMutexLocker locker(&m_lock);
    return m_settings->fileName();
}

QVariant PreferencesStore::value(const QString& key, const QVariant& fallback) const
{
    const QMutexLocker locker(&m_lock);
    // An invalid kept value marks a removal: the read skips the file, which may still hold the old
    // value, and goes on to the defaults.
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
    // A bool read back from an INI file comes as text. Only the exact text "true" counts as true.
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

// The caller holds m_lock. Registered defaults do not count as contained.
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
        // Taking the key out first lists a changed key once and leaves a removed one out.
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
        // Readers already see this value from memory, so a repeated write emits no signal.
        if (kept != m_unsaved.constEnd() && *kept == value) {
            return writeLocked();  // not on disk yet: this write tries again
        }
        // The file's value counts only while nothing is pending for the key, since a pending
        // change overrides it.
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
        // The invalid value stays until a flush succeeds, so the removed key does not reappear
        // from the file.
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
    // The caller holds m_lock.
    if (m_writeFailed) {
        openSettings();
    }
    // All pending changes are replayed, because a newly opened QSettings knows nothing of the
    // earlier attempts.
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
    // The filter belongs to one QSettings object, so each replacement needs it again for its
    // deferred flushes to run under the lock.
    m_settings->installEventFilter(this);
}

void PreferencesStore::registerDefaults(const QVariantMap& defaults)
{
    const QMutexLocker locker(&m_lock);
    // Merges into the earlier defaults; a key registered again takes the later value. Defaults are
    // never written to the file.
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
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}
