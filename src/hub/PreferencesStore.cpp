#include "hub/PreferencesStore.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QStandardPaths>

namespace {
QString configHome()
{
    const QByteArray xdg = qgetenv("XDG_CONFIG_HOME");
    if (!xdg.isEmpty()) {
        return QString::fromLocal8Bit(xdg);
    }
    return QDir::homePath() + "/.config";
}
} // namespace

PreferencesStore::PreferencesStore(const QString& domain, QObject* parent)
    : QObject(parent), m_domain(domain), m_settings(std::make_unique<QSettings>(pathFor(domain), QSettings::IniFormat))
{
    m_settings->installEventFilter(this);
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

QString PreferencesStore::pathFor(const QString& domain) { return configHome() + "/Skelbrune/" + domain + ".ini"; }

QString PreferencesStore::fileName() const
{
    const QMutexLocker locker(&m_lock);
    return m_settings->fileName();
}

QVariant PreferencesStore::value(const QString& key, const QVariant& fallback) const
{
    const QMutexLocker locker(&m_lock);
    if (m_settings->contains(key)) {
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
    return m_settings->contains(key);
}

QStringList PreferencesStore::keys() const
{
    const QMutexLocker locker(&m_lock);
    return m_settings->allKeys();
}

void PreferencesStore::setValue(const QString& key, const QVariant& value)
{
    {
        const QMutexLocker locker(&m_lock);
        if (m_settings->contains(key) && m_settings->value(key) == value) {
            return;
        }
        m_settings->setValue(key, value);
        m_settings->sync();
    }
    emit changed(key);
}

void PreferencesStore::remove(const QString& key)
{
    {
        const QMutexLocker locker(&m_lock);
        if (!m_settings->contains(key)) {
            return;
        }
        m_settings->remove(key);
        m_settings->sync();
    }
    emit changed(key);
}

void PreferencesStore::registerDefaults(const QVariantMap& defaults)
{
    const QMutexLocker locker(&m_lock);
    for (auto it = defaults.constBegin(); it != defaults.constEnd(); ++it) {
        m_defaults.insert(it.key(), it.value());
    }
}

void PreferencesStore::sync()
{
    const QMutexLocker locker(&m_lock);
    m_settings->sync();
}
