/*
 * Chooses one preferences store per process on first use and fills it from older domains. The
 * launch arguments, or an override, decide between the bundle's domain and a per-process fixture
 * domain, and that choice is kept until it is reset. One mutex covers the choice, while the
 * migration works on the store outside it. In fixture mode nothing is migrated; the store's file
 * is deleted at exit instead.
 */
#include "preferences/SkelbrunePreferences.h"

#include "BuildConfig.h"
#include "preferences/PreferenceKeys.h"

#include <QCoreApplication>
#include <QFile>
#include <QMutex>

#include <cstdlib>
#include <memory>
#include <optional>

#include <unistd.h>

namespace SkelbrunePreferences {

namespace {

// Guards the lazy choices below, which any thread may make first.
QMutex g_lock;
std::unique_ptr<PreferencesStore> g_shared;
// Wins over `g_fixture`, the answer worked out from the arguments, until reset() clears both.
std::optional<bool> g_fixtureOverride;
std::optional<bool> g_fixture;
// Captured when the exit handler is registered, so a later change of the environment cannot redirect it.
QString g_fixturePath;

QStringList launchArguments()
{
    if (QCoreApplication::instance()) {
        return QCoreApplication::arguments();
    }
    // Before the application object exists, the arguments come from the kernel, each ended by a
    // NUL; splitting "app\0--snapshot\0" leaves an empty last piece, which is dropped.
    QFile cmdline(QStringLiteral("/proc/self/cmdline"));
    QStringList arguments;
    if (cmdline.open(QIODevice::ReadOnly)) {
        for (const QByteArray& piece : cmdline.readAll().split('\0')) {
            if (!piece.isEmpty()) {
                arguments << QString::fromLocal8Bit(piece);
            }
        }
    }
    return arguments;
}

const QStringList& movedPrefixes()
{
    // "herdr" has no dot, so it covers keys such as "herdrReconnect".
    static const QStringList prefixes{QStringLiteral("herdr"), QStringLiteral("skelbrune."),
                                      PreferenceKeys::agentTitle.prefix, PreferenceKeys::transcriptLink.prefix};
    return prefixes;
}

bool hasMovedPrefix(const QString& key)
{
    for (const QString& prefix : movedPrefixes()) {
        if (key.startsWith(prefix)) {
            return true;
        }
    }
    return false;
}

void removeFixtureStore()
{
    // Opening the store would recreate the file; remove the file alone.
    QFile::remove(g_fixturePath);
}

// The caller holds `g_lock`. It is not recursive, so shared() must call this and not isFixture().
bool fixtureLocked()
{
    if (g_fixtureOverride) {
        return *g_fixtureOverride;
    }
    if (!g_fixture) {
        g_fixture = isFixture(launchArguments());
    }
    return *g_fixture;
}

} // namespace

bool isFixture(const QStringList& arguments)
{
    for (const QString& argument : arguments) {
        if (argument.startsWith(QLatin1String("--check-")) || argument.startsWith(QLatin1String("--snapshot"))) {
            return true;
        }
    }
    return false;
}

bool isFixture()
{
    const QMutexLocker locker(&g_lock);
    return fixtureLocked();
}

QString bundleDomain() { return QString::fromLatin1(BuildConfig::bundleIdentifier); }

// The process id keeps fixture runs going on at the same time out of each other's files.
QString fixtureDomain() { return bundleDomain() + ".fixture." + QString::number(::getpid()); }

// The reference dangles once reset() or overrideFixture() destroys the store.
PreferencesStore& shared()
{
    const QMutexLocker locker(&g_lock);
    if (!g_shared) {
        g_shared = std::make_unique<PreferencesStore>(fixtureLocked() ? fixtureDomain() : bundleDomain());
    }
    return *g_shared;
}

void migrate()
{
    if (isFixture()) {
        g_fixturePath = shared().fileName();
        std::atexit(removeFixtureStore);
        return;
    }
    PreferencesStore& store = shared();
    const QString movedFlag = PreferenceKeys::movedFromPreviousDomain.key;
    if (!store.boolValue(PreferenceKeys::movedFromPreviousDomain)) {
        const PreferencesStore previous(QString::fromLatin1(BuildConfig::prototypeDomain));
        for (const QString& key : previous.keys()) {
            // Values already in the store win. The flag is set after the loop, so an interrupted
            // copy starts again without overwriting what it already brought over.
            if (!store.contains(key)) {
                store.setValue(key, previous.value(key));
            }
        }
        store.setValue(movedFlag, true);
    }
    const QString sharedFlag = PreferenceKeys::sharedPreferencesMigrated.key;
    if (!store.boolValue(PreferenceKeys::sharedPreferencesMigrated)) {
        const PreferencesStore bare(QStringLiteral("Skelbrune"));
        // Listed after the first migration, so keys brought over by it also win over the bare
        // domain's.
        const QStringList present = store.keys();
        for (const QString& key : bare.keys()) {
            if (hasMovedPrefix(key) && !present.contains(key)) {
                store.setValue(key, bare.value(key));
            }
        }
        store.setValue(sharedFlag, true);
    }
    store.sync();
}

void reset()
{
    const QMutexLocker locker(&g_lock);
    g_shared.reset();
    g_fixture.reset();
    g_fixtureOverride.reset();
}

void overrideFixture(bool fixture)
{
    const QMutexLocker locker(&g_lock);
    g_shared.reset();
    g_fixtureOverride = fixture;
}

} // namespace SkelbrunePreferences
