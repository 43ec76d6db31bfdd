/*
 * Checks what the preferences store does with damaged and sound INI files on disk. Sound bytes are
 * made once through QSettings, then cut, altered or extended into damaged ones. Each case writes
 * such bytes to a domain's path, opens a store on it, reads, and compares the files afterwards.
 * Damage must lead to a moved file with its bytes unchanged; sound files must stay untouched.
 */
#include "hub/DraftStore.h"
#include "preferences/PreferencesStore.h"
#include "preferences/SkelbrunePreferences.h"
#include "support/TestEnvironment.h"
#include "support/DraftKeys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <gtest/gtest.h>

namespace {

const QString draftsKey = "skelbrune.messageDrafts";
const QVariantMap drafts{{"7:default3", "half a reply"}, {"8:default1", "- fix the tests first"}};

// A file that cannot be opened reads as empty, the same as an empty one.
QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file as the store writes it: a text, a Boolean, a list and the drafts of earlier versions.
QByteArray soundFile()
{
    const QString path = TestEnvironment::path("sound.ini");
    {
        // The block ends the QSettings object, which writes its values to the file, before the
        // bytes are read.
        QSettings settings(path, QSettings::IniFormat);
        settings.setValue("herdrExecutable", "/usr/bin/herdr");
        settings.setValue("settings.notifyDone", true);
        // The leading "@" and the ";" and "," have a meaning in the INI format, so this text only
        // survives if it is escaped and read back correctly.
        settings.setValue("agentTitle.7:default3", "@home; a, b");
        settings.setValue(draftsKey, drafts);
    }
    const QByteArray bytes = bytesOf(path);
    QFile::remove(path);
    return bytes;
}

// Keeps the first half of the drafts' value and drops the rest of its line: with the value at 100
// and the line's end at 180, bytes 140 to 179 go. The closing bracket is put back on request, so
// the value looks complete. Latin-1 maps each byte to one character, so toLatin1() gives back the
// same bytes.
QString cutDrafts(const QByteArray& bytes, bool closed)
{
    const qsizetype start = bytes.indexOf("@Variant(");
    const qsizetype end = bytes.indexOf('\n', start);
    QByteArray cut = bytes.left(start + (end - start) / 2);
    if (closed) {
        cut += ')';
    }
    return QString::fromLatin1(cut + bytes.mid(end));
}

// The drafts' entry count made larger than what follows it.
QByteArray wrongCount(const QByteArray& bytes)
{
    // The two drafts' count as QSettings escapes it, a big-endian 32-bit 2, with the zero byte
    // that follows it. The change claims nine entries.
    const QByteArray count = "\\0\\0\\0\\x2\\0";
    QByteArray changed = bytes;
    const qsizetype at = changed.indexOf(count);
    // Empty when the count is not found, which the test's check for empty bytes turns into a
    // failure.
    return at < 0 ? QByteArray() : changed.replace(at, count.size(), "\\0\\0\\0\\x9\\0");
}

QString domainPath(const QString& name) { return PreferencesStore::pathFor(name); }

} // namespace

// Files QSettings reads leniently without a word: each is moved aside before the first write, the values
// read intact carry over, and the damaged ones read as absent.
TEST(PreferencesFile, DamagedFileIsMovedAsideBeforeTheFirstWrite)
{
    const QByteArray sound = soundFile();
    // The place just after the first line break, so an inserted text becomes the second line.
    const qsizetype firstLine = sound.indexOf('\n') + 1;
    const struct {
        const char* name;
        QByteArray bytes;
        bool draftsIntact;
    } cases[] = {
        {"a line without \"=\"", QByteArray(sound).insert(firstLine, "herdrReconnect true\n"), true},
        {"a section without \"]\"", "[General\nx=1\n" + sound, true},
        {"a \"#\" comment, which QSettings does not take", QByteArray(sound).insert(firstLine, "# mine\n"), true},
        {"bytes that are not UTF-8", sound + "herdrSessionOverride=w\xff\xfe\n", true},
        {"drafts cut, the line closed", cutDrafts(sound, true).toLatin1(), false},
        {"drafts cut, the line open", cutDrafts(sound, false).toLatin1(), false},
        {"drafts with a wrong count", wrongCount(sound), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.isEmpty());
        const QString domain = QStringLiteral("damaged");
        const QString path = TestEnvironment::writeFile(domainPath(domain), c.bytes);
        // Takes the first name for a moved file, so the store has to go on to "(damaged 2)".
        const QString earlier = TestEnvironment::writeFile(domainPath("damaged (damaged)"), "another file");

        PreferencesStore store(domain);
        EXPECT_EQ(store.stringValue("herdrExecutable"), "/usr/bin/herdr");
        EXPECT_TRUE(store.boolValue("settings.notifyDone"));
        EXPECT_EQ(store.stringValue("agentTitle.7:default3"), "@home; a, b");
        EXPECT_EQ(store.value(draftsKey), c.draftsIntact ? QVariant(drafts) : QVariant());
        EXPECT_EQ(bytesOf(path), c.bytes) << "reading writes nothing";

        // The first write is what moves the damaged file.
        ASSERT_TRUE(store.setValue("onboarding.done", true));
        const QString aside = domainPath("damaged (damaged 2)");
        EXPECT_EQ(store.setAside(), aside);
        EXPECT_EQ(bytesOf(aside), c.bytes) << "the damaged file keeps its bytes";
        EXPECT_EQ(bytesOf(earlier), "another file") << "nothing is replaced";

        // A second store reads from disk, so these values are not just the first one's memory.
        const PreferencesStore reread(domain);
        EXPECT_EQ(reread.setAside(), "") << "the new file reads back whole";
        EXPECT_EQ(reread.stringValue("herdrExecutable"), "/usr/bin/herdr");
        EXPECT_TRUE(reread.boolValue("onboarding.done"));
        EXPECT_EQ(reread.value(draftsKey), c.draftsIntact ? QVariant(drafts) : QVariant());

        // All three names must be free again, or the next case would get another number.
        for (const QString& file : {path, earlier, aside}) {
            QFile::remove(file);
        }
    }
}

// Files that read back as written stay where they are and as they are until a write.
TEST(PreferencesFile, SoundFilesAreKept)
{
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"written by the store", soundFile()},
        {"by hand, with comments, blank lines and a list", "; mine\n\n[General]\n; also mine\nlist=a,b\nx = 1\n"},
        {"empty", ""},
        {"a text that begins with @", "[General]\nx=@@home\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = TestEnvironment::writeFile(domainPath("sound"), c.bytes);
        PreferencesStore store("sound");
        EXPECT_TRUE(store.sync());
        EXPECT_EQ(store.setAside(), "");
        EXPECT_EQ(bytesOf(path), c.bytes);
        // The folder holds this one file: no moved copy and nothing left over from the sync.
        EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files), QStringList{"sound.ini"});
        QFile::remove(path);
    }
}

// What the app does at launch: a damaged file stays on disk byte for byte, and the drafts it still holds
// intact reach the composer.
TEST(PreferencesFile, LaunchWithADamagedFileKeepsItsBytes)
{
    const QByteArray sound = soundFile();
    const struct {
        const char* name;
        QByteArray bytes;
        QHash<QString, QString> drafts;
    } cases[] = {
        {"damaged elsewhere", sound + "garbage\n", {{"7:default3", "half a reply"}, {"8:default1", "- fix the tests first"}}},
        {"drafts cut", cutDrafts(sound, true).toLatin1(), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SkelbrunePreferences::reset();
        const QString path = TestEnvironment::writeFile(domainPath(SkelbrunePreferences::bundleDomain()), c.bytes);
        SkelbrunePreferences::migrate();
        {
            DraftStore store(DraftStore::Persistence::saved);
            EXPECT_EQ(DraftKeys::all(store), c.drafts);
        }
        const QString aside = domainPath(SkelbrunePreferences::bundleDomain() + " (damaged)");
        // migrate() stores its flags even with nothing to copy, and that write sets the damaged
        // file aside.
        EXPECT_EQ(bytesOf(aside), c.bytes);
        EXPECT_EQ(SkelbrunePreferences::shared().stringValue("herdrExecutable"), "/usr/bin/herdr");
        SkelbrunePreferences::reset();
        QFile::remove(aside);
        QFile::remove(path);
    }
}
