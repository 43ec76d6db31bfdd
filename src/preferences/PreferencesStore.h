#pragma once

#include "preferences/PreferenceKeys.h"

#include <QMutex>
#include <QObject>
#include <QSettings>
#include <QStringList>
#include <QVariant>

#include <memory>

// One preferences domain: an INI file under the XDG config folder. Views bind to `changed`.
// Usable from any thread; `changed` is emitted on the writing thread.
// A file that cannot be read back exactly as written is never written over: it is moved aside under a new
// name before the first write, and the values it still holds intact are carried over. A file that could
// not be read at all is left alone: changes are kept in memory for the run.
class PreferencesStore final : public QObject {
    Q_OBJECT
public:
    // Opens the domain's file `${XDG_CONFIG_HOME:-~/.config}/Skelbrune/<domain>.ini`.
    explicit PreferencesStore(const QString& domain, QObject* parent = nullptr);

    [[nodiscard]] const QString& domain() const { return m_domain; }
    [[nodiscard]] QString fileName() const;

    [[nodiscard]] QVariant value(const QString& key, const QVariant& fallback = {}) const;
    [[nodiscard]] bool boolValue(const QString& key, bool fallback = false) const;
    // The switch `flag`: its stored value, else a registered default, else the table's default.
    [[nodiscard]] bool boolValue(const PreferenceKeys::Flag& flag) const { return boolValue(flag.key, flag.fallback); }
    [[nodiscard]] QString stringValue(const QString& key) const;
    [[nodiscard]] bool contains(const QString& key) const;
    [[nodiscard]] QStringList keys() const;

    // Writes and emits `changed(key)`; writing the value already stored emits nothing. False when the
    // file could not be written (a read-only or full folder): the value is still kept in memory, read
    // back by `value`, and written with the next write that succeeds.
    bool setValue(const QString& key, const QVariant& value);
    // Removes and emits `changed(key)` when the key was present. False as for setValue.
    bool remove(const QString& key);
    // Registered defaults answer `value` for keys that hold nothing; they are never written.
    void registerDefaults(const QVariantMap& defaults);
    // Writes pending changes to disk now; false when the file could not be written.
    bool sync();

    // Path of a domain's file, for callers that must look at or remove it without opening it.
    [[nodiscard]] static QString pathFor(const QString& domain);
    // Where a damaged file was moved; empty when none was.
    [[nodiscard]] QString setAside() const;

signals:
    void changed(const QString& key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] bool writeLocked();
    [[nodiscard]] bool containsLocked(const QString& key) const;
    void openSettings();
    void checkFile();
    [[nodiscard]] bool moveDamagedFileLocked();

    QString m_domain;
    std::unique_ptr<QSettings> m_settings;
    QVariantMap m_defaults;
    // Changes the file could not take yet; an invalid value is a removal.
    QVariantMap m_unsaved;
    bool m_writeFailed = false;
    // The file on disk is damaged: it must be moved aside before anything is written.
    bool m_damaged = false;
    // The file could not be read (not even a second time): nothing is written to it this run.
    bool m_unreadable = false;
    bool m_moveFailureLogged = false;
    QString m_setAside;
    mutable QMutex m_lock;
};
