#include "services/NoteFile.h"

#include "platform/ApplicationSupport.h"
#include "support/InjectedFileFaults.h"
#include "support/SwappedRuntimeFolder.h"
#include "support/TestEnvironment.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <optional>

namespace {

using Call = SwappedRuntimeFolder::Call;

// Where others may write to the shared runtime folder, "Skelbrune" there can be swapped for a link to a
// folder of the user's own after it was checked, and a link can be put in it under a copy's name. The
// note's copies are written, read and removed in the folder that was checked; nothing goes through a link.
TEST(NoteFile, ItsCopiesStayInTheFolderThatWasChecked)
{
    const QString notes = platform::applicationSupportPath("Notes.md");
    const QString copy = "Notes (unsaved).md";
    const QString base = "Notes (unsaved).base";
    // A copy an earlier run kept, typed over "old notes".
    const auto keptCopy = [&](const SwappedRuntimeFolder& runtime) {
        ASSERT_TRUE(platform::makePrivateFolder(runtime.folder));
        TestEnvironment::writeFile(runtime.folder + '/' + copy, "typed before");
        TestEnvironment::writeFile(runtime.mine + '/' + copy, "planted");
    };
    const struct {
        const char* name;
        std::function<void(const SwappedRuntimeFolder&)> setUp;
        std::optional<std::pair<Call, QString>> swapAt;  // a file in the runtime folder
        QString read;                                    // what the note reads first
        QString typed;                                   // then written, while Notes.md cannot be
        QString keptIn;                                  // the folder that holds the copy then ("moved" or "folder")
        QStringList mine;                                // what the user's own folder holds at the end
    } cases[] = {
        {"swapped as a copy is made", {}, std::pair{Call::write, base}, "old notes", "typed", "moved", {"keep.txt"}},
        {"swapped as a copy is read", keptCopy, std::pair{Call::open, copy}, "typed before", {}, "moved", {copy, "keep.txt"}},
        {"a link under the copy's name",
         [&](const SwappedRuntimeFolder& runtime) {
             ASSERT_TRUE(platform::makePrivateFolder(runtime.folder));
             ASSERT_TRUE(QFile::link(runtime.mine + "/keep.txt", runtime.folder + '/' + copy));
         },
         std::nullopt, "old notes", "typed", "folder", {"keep.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SwappedRuntimeFolder runtime;
        TestEnvironment::writeFile(notes, "old notes");
        if (c.setUp) {
            c.setUp(runtime);
        }
        const QString keptIn = c.keptIn == "moved" ? runtime.moved : runtime.folder;
        {
            const auto fullDisk = InjectedFileFaults::failing(Call::write, notes, ENOSPC);
            const InjectedFileFaults faults(
                c.swapAt ? runtime.swappingAt(c.swapAt->first, runtime.folder + '/' + c.swapAt->second, fullDisk) : fullDisk);
            NoteFile note;
            EXPECT_EQ(note.read(), c.read);
            if (!c.typed.isEmpty()) {
                EXPECT_FALSE(note.write(c.typed));
            }
        }
        EXPECT_EQ(runtime.mineHolds(), c.mine);
        EXPECT_EQ(TestEnvironment::readFile(runtime.mine + "/keep.txt"), "the user's own");
        if (c.mine.contains(copy)) {
            EXPECT_EQ(TestEnvironment::readFile(runtime.mine + '/' + copy), "planted") << "neither read nor removed";
        }
        const QString kept = keptIn + '/' + copy;
        EXPECT_FALSE(QFileInfo(kept).isSymLink());
        EXPECT_EQ(TestEnvironment::readFile(kept), c.typed.isEmpty() ? QByteArray("typed before") : c.typed.toUtf8());
        if (!c.typed.isEmpty()) {
            EXPECT_EQ(TestEnvironment::readFile(keptIn + '/' + base),
                      "sha256:" + QCryptographicHash::hash("old notes", QCryptographicHash::Sha256).toHex());
        }
    }
}

} // namespace
