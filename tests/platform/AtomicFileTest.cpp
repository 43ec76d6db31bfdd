#include "platform/AtomicFile.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// Files this process writes cannot grow past `bytes` while it lives: a write beyond fails with EFBIG,
// as one fails with ENOSPC on a full disk, but for this process alone.
class FileSizeLimit final {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_before);
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, m_before.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, m_signal);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_before{};
    void (*m_signal)(int) = nullptr;
};

} // namespace

// A write the disk takes only in part fails, the old file keeps every byte, and no temporary file stays:
// a small write is buffered, so this fails only at the flush.
TEST(AtomicFile, AWriteTheDiskCannotHoldLeavesTheOldFileWhole)
{
    const QString folder = TestEnvironment::path("saved");
    const QString path = TestEnvironment::writeFile(folder + "/Notes.md", "the old note");
    Status written = Done{};
    {
        const FileSizeLimit limit(8);
        written = platform::AtomicFile::write(path, "a new note, longer than the limit");
    }
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().toStdString(), "File too large.");
    EXPECT_EQ(TestEnvironment::readFile(path).toStdString(), "the old note");
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"Notes.md"});
}

// A file already there keeps its mode, and a link to it stays a link to the new bytes.
TEST(AtomicFile, ReplacesTheFileALinkNamesAndKeepsItsMode)
{
    const QString target = TestEnvironment::writeFile(TestEnvironment::path("saved/real.txt"), "old");
    ASSERT_TRUE(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner));
    const QString link = TestEnvironment::path("saved/link.txt");
    ASSERT_TRUE(QFile::link(target, link));

    ASSERT_TRUE(platform::AtomicFile::write(link, "new").ok());
    EXPECT_EQ(QFile::symLinkTarget(link), target);
    EXPECT_EQ(TestEnvironment::readFile(target).toStdString(), "new");
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600U);
}

// Text kept aside is its owner's alone: a new file, and a file there that others could read.
TEST(AtomicFile, OwnerOnlyWhateverTheFileThereAllowed)
{
    const QString path = TestEnvironment::path("run/Notes (unsaved).md");
    ASSERT_TRUE(QDir().mkpath(TestEnvironment::path("run")));
    for (const bool there : {false, true}) {
        SCOPED_TRACE(there ? "a file there" : "no file there");
        QFile::remove(path);
        if (there) {
            TestEnvironment::writeFile(path, "old");
            ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        }
        ASSERT_TRUE(platform::AtomicFile::write(path, "kept", platform::AtomicFile::Access::ownerOnly).ok());
        EXPECT_EQ(TestEnvironment::readFile(path).toStdString(), "kept");
        struct stat status {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0600U);
    }
}
