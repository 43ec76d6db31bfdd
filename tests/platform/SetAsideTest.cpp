/*
 * Runs platform::SetAside::move on a file or folder while chosen system calls are made to fail,
 * then compares the returned name and what is left on disk with the table row.
 */
#include "platform/SetAside.h"
#include "support/InjectedFileFaults.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>

// Where the file system refuses no-replace renames (NFS) or hard links, a file is still moved aside by
// the next way that never replaces one; a move no way can make is reported, and the file stays.
TEST(SetAside, MovesAsideWhereRenamesOrLinksAreRefused)
{
    using Call = InjectedFileFaults::Call;
    // A failure of 0 lets the call through. EINVAL and ENOSYS lead on to another way of moving,
    // while EACCES ends the attempt even though a link would have worked.
    const struct {
        const char* name;
        int renameFailure;
        int linkFailure;
        bool folder;
        bool moved;
    } cases[] = {
        {"no-replace renames refused", EINVAL, 0, false, true},
        {"no renameat2 at all", ENOSYS, 0, false, true},
        {"hard links refused too", EINVAL, EPERM, false, true},
        {"a folder where neither works", EINVAL, EPERM, true, false},
        {"a rename refused for want of rights", EACCES, 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = TestEnvironment::path("aside/Notes.md");
        // The plain name is already occupied, so a successful move has to land on "Notes (damaged
        // 2).md".
        const QString taken = TestEnvironment::writeFile(TestEnvironment::path("aside/Notes (damaged).md"), "earlier");
        if (c.folder) {
            ASSERT_TRUE(QDir().mkpath(path));
        } else {
            TestEnvironment::writeFile(path, "the damaged file");
        }
        const QByteArray from = QFile::encodeName(path);
        // Only calls on the source path fail, each with the row's error.
        const InjectedFileFaults faults([&](Call call, const QByteArray& on) {
            if (on != from) {
                return 0;
            }
            return call == Call::renameNoReplace ? c.renameFailure : call == Call::link ? c.linkFailure : 0;
        });

        const std::optional<QString> aside = platform::SetAside::move(path, "damaged");
        EXPECT_EQ(aside.has_value(), c.moved);
        EXPECT_EQ(QFileInfo::exists(path), !c.moved);
        EXPECT_EQ(TestEnvironment::readFile(taken), "earlier") << "never replaced";
        // A failed EXPECT does not stop the test, so the optional is checked again before it is
        // read.
        if (c.moved && aside) {
            EXPECT_EQ(*aside, TestEnvironment::path("aside/Notes (damaged 2).md"));
            EXPECT_EQ(TestEnvironment::readFile(*aside), "the damaged file");
        }
        // Each row needs "(damaged 2)" free again, or the expected name would be taken.
        QDir(TestEnvironment::path("aside")).removeRecursively();
    }
}
