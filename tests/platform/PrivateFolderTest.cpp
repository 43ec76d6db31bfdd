#include "platform/PrivateFolder.h"
#include "support/SwappedRuntimeFolder.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

// Once checked, the folder's files are written, read, listed and removed through the folder as it was
// opened: neither a link swapped into the folder's place nor one put in it under a file's name is
// followed, and what the user's own folder behind such a link holds stays as it was.
TEST(PrivateFolder, ReachesItsFilesThroughTheFolderItChecked)
{
    using Contents = platform::RegularFile::Contents;
    using Outcome = platform::RegularFile::Outcome;
    const struct {
        const char* name;
        bool swapped;  // else a link to the user's file "keep.txt" lies under the name "copy"
        std::function<void(const platform::PrivateFolder&)> act;
        QByteArray copy;  // what "copy" holds after, in the folder that was checked ("<unreadable>": nothing; "<link>": the link)
    } cases[] = {
        {"writes, swapped", true, [](const auto& folder) { EXPECT_TRUE(folder.write("copy", "typed")); }, "typed"},
        {"reads, swapped", true,
         [](const auto& folder) {
             const Contents read = folder.read("copy", 100);
             EXPECT_EQ(read.outcome, Outcome::read);
             EXPECT_EQ(read.bytes, "kept");
         },
         "kept"},
        {"lists, swapped", true, [](const auto& folder) { EXPECT_EQ(folder.names(), QStringList{"copy"}); }, "kept"},
        {"removes, swapped", true, [](const auto& folder) { EXPECT_TRUE(folder.remove("copy")); }, "<unreadable>"},
        {"writes over a link", false, [](const auto& folder) { EXPECT_TRUE(folder.write("copy", "typed")); }, "typed"},
        {"reads no link", false, [](const auto& folder) { EXPECT_EQ(folder.read("copy", 100).outcome, Outcome::notRegular); },
         "<link>"},
        {"removes a link", false, [](const auto& folder) { EXPECT_TRUE(folder.remove("copy")); }, "<unreadable>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SwappedRuntimeFolder runtime;
        Result<platform::PrivateFolder> folder = platform::PrivateFolder::make(runtime.folder, platform::FolderLink::refused);
        ASSERT_TRUE(folder);
        if (c.swapped) {
            TestEnvironment::writeFile(runtime.folder + "/copy", "kept");
            TestEnvironment::writeFile(runtime.mine + "/copy", "planted");
            runtime.swap();
        } else {
            ASSERT_TRUE(QFile::link(runtime.mine + "/keep.txt", runtime.folder + "/copy"));
        }
        c.act(folder.value());
        const QString checked = c.swapped ? runtime.moved : runtime.folder;
        EXPECT_EQ(QFileInfo(checked + "/copy").isSymLink(), c.copy == "<link>");
        if (c.copy != "<link>") {
            EXPECT_EQ(TestEnvironment::readFile(checked + "/copy"), c.copy);
        }
        EXPECT_EQ(runtime.mineHolds(), c.swapped ? QStringList({"copy", "keep.txt"}) : QStringList({"keep.txt"}));
        EXPECT_EQ(TestEnvironment::readFile(runtime.mine + "/keep.txt"), "the user's own");
        if (c.swapped) {
            EXPECT_EQ(TestEnvironment::readFile(runtime.mine + "/copy"), "planted");
        }
    }
}
