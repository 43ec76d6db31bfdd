#include "platform/AtomicFile.h"
#include "support/InjectedFileFaults.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <optional>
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

// A swap puts the new bytes in the file's place in one step and hands back what stood there, under a name
// of its own beside it: nothing another program saved there is replaced unseen. A link leads to the file
// swapped; what is not a regular file is not swapped out; a file system that cannot swap is told apart,
// with nothing written; and a swap undone puts the old file back.
TEST(AtomicFile, SwapHandsBackWhatStoodThere)
{
    using Call = InjectedFileFaults::Call;
    const QString folder = TestEnvironment::path("swapped");
    const QString path = folder + "/Notes.md";
    const struct {
        const char* name;
        std::optional<QByteArray> standing;  // at the path, mode 0640
        bool throughLink;                    // the path is a link to the file
        bool folderThere;                    // a folder stands at the path
        bool cannotSwap;                     // the file system refuses the exchange
        bool swapped;
    } cases[] = {
        {"a file there", QByteArray("theirs"), false, false, false, true},
        {"no file there", std::nullopt, false, false, false, true},
        {"a link to the file", QByteArray("theirs"), true, false, false, true},
        {"a folder there", std::nullopt, false, true, false, false},
        {"a file system that cannot swap", QByteArray("theirs"), false, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString file = c.throughLink ? folder + "/real.md" : path;
        if (c.standing) {
            TestEnvironment::writeFile(file, *c.standing);
            ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        }
        if (c.throughLink) {
            ASSERT_TRUE(QFile::link(file, path));
        }
        if (c.folderThere) {
            ASSERT_TRUE(QDir().mkpath(path));
        }
        const InjectedFileFaults faults(
            c.cannotSwap ? InjectedFileFaults::failing(Call::exchange, path, EINVAL) : platform::FileFaults::Injector{});
        const Result<platform::AtomicFile::Swapped> swapped = platform::AtomicFile::swap(path, "mine");
        const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        if (c.folderThere) {
            ASSERT_FALSE(swapped.ok());
            EXPECT_TRUE(QFileInfo(path).isDir());
            EXPECT_TRUE(left.isEmpty()) << left.join(", ").toStdString();
            continue;
        }
        ASSERT_TRUE(swapped.ok()) << swapped.error().toStdString();
        EXPECT_EQ(swapped->swapped, c.swapped);
        if (!c.swapped) {
            EXPECT_EQ(TestEnvironment::readFile(path), *c.standing) << "nothing written";
            EXPECT_EQ(left, QStringList{"Notes.md"});
            continue;
        }
        EXPECT_EQ(swapped->at, file);
        EXPECT_EQ(TestEnvironment::readFile(file), "mine");
        EXPECT_EQ(QFileInfo(path).isSymLink(), c.throughLink);
        ASSERT_EQ(swapped->previous.has_value(), c.standing.has_value());
        if (!c.standing) {
            continue;
        }
        EXPECT_EQ(QFileInfo(*swapped->previous).absolutePath(), folder);
        EXPECT_EQ(TestEnvironment::readFile(*swapped->previous), *c.standing);
        struct stat status {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0640U) << "the new file keeps the old one's mode";

        ASSERT_TRUE(platform::AtomicFile::swapBack(*swapped).ok());
        EXPECT_EQ(TestEnvironment::readFile(file), *c.standing);
        EXPECT_FALSE(QFileInfo::exists(*swapped->previous));
    }
}
