#include "hub/DraftStore.h"
#include "platform/ApplicationSupport.h"
#include "preferences/PreferencesStore.h"
#include "preferences/SkelbrunePreferences.h"
#include "services/NoteFile.h"
#include "support/InjectedFileFaults.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

namespace {

// Names beside `path` that a file counted as damaged is moved to.
QStringList setAsideBeside(const QString& path)
{
    const QFileInfo info(path);
    return info.absoluteDir().entryList({info.completeBaseName() + " (unreadable*", info.completeBaseName() + " (damaged*"},
                                        QDir::AllEntries | QDir::System | QDir::Hidden);
}

struct Store {
    const char* name;
    std::function<QString()> path;
    QByteArray bytes;
    // Opens the store on the file, checks what it read (all of it, or nothing when `read` is false), and
    // changes something; true when the change reached the file.
    std::function<bool(bool read)> use;
};

} // namespace

// A read error is no sign of damage: tried once more, a passing one costs nothing; a lasting one leaves
// the file as it is for the run, neither set aside nor written over.
TEST(ReadErrors, AFileThatCouldNotBeReadIsNeitherTakenForDamagedNorReplaced)
{
    (void)SkelbrunePreferences::shared();
    const Store stores[] = {
        {"the drafts", [] { return DraftStore::filePath(); }, "{\"id\":\"a\",\"text\":\"typed before\"}\n",
         [](bool read) {
             ManualClock clock;
             DraftStore store(DraftStore::Persistence::saved);
             EXPECT_EQ(store.draft("a"), read ? "typed before" : "");
             store.setDraft("b", "typed now");
             store.flush();
             EXPECT_EQ(store.recoveryPath().isEmpty(), read) << "kept elsewhere when not saved";
             return TestEnvironment::readFile(DraftStore::filePath()).contains("typed now");
         }},
        {"the preferences", [] { return PreferencesStore::pathFor("readable"); }, "[General]\nkept=yes\n",
         [](bool) {  // QSettings reads the file by itself
             PreferencesStore store("readable");
             const bool written = store.setValue("changed", "now");
             EXPECT_EQ(store.value("changed"), "now") << "kept in memory either way";
             EXPECT_TRUE(store.setAside().isEmpty());
             return written;
         }},
        {"the note", [] { return NoteFile().path(); }, "my note",
         [](bool read) {
             NoteFile note;
             EXPECT_EQ(note.read(), read ? "my note" : "");
             const bool written = note.write("new note").ok();
             EXPECT_TRUE(note.setAside().isEmpty());
             return written;
         }},
    };
    using Call = InjectedFileFaults::Call;
    const struct {
        const char* name;
        Call call;
        int failure;
        int times;
    } faults[] = {
        {"opening refused once", Call::open, EACCES, 1},
        {"reading failed once", Call::read, EIO, 1},
        {"opening always refused", Call::open, EACCES, -1},
        {"reading always failed", Call::read, EIO, -1},
    };
    for (const Store& store : stores) {
        for (const auto& fault : faults) {
            SCOPED_TRACE(std::string(store.name) + ", " + fault.name);
            const QString path = store.path();
            TestEnvironment::writeFile(path, store.bytes);
            const bool passes = fault.times > 0;
            bool written = false;
            {
                const InjectedFileFaults faults(InjectedFileFaults::failing(fault.call, path, fault.failure, fault.times));
                written = store.use(passes);
            }
            EXPECT_EQ(written, passes);
            EXPECT_EQ(setAsideBeside(path), QStringList());
            if (!passes) {
                EXPECT_EQ(TestEnvironment::readFile(path), store.bytes);
            }
            QDir(QFileInfo(path).absolutePath()).removeRecursively();
            // A note that could not be written waits there as its last copy, which the next run reads.
            QDir(platform::runtimeFolder()).removeRecursively();
        }
    }
}
