#include "platform/FileWatcher.h"

#include <QFile>
#include <QSocketNotifier>

#include <array>
#include <cerrno>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// A file: writes and truncations. IN_ATTRIB also arrives when the file's last link goes (unlinked, or
// replaced by a rename) while the inode lives on, which IN_DELETE_SELF would only report once every
// descriptor of it is closed.
constexpr uint32_t fileWrites = IN_MODIFY;
constexpr uint32_t fileMask = fileWrites | IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF;
// A folder: its entries only, not writes into the files it holds.
constexpr uint32_t folderWrites = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
constexpr uint32_t folderMask = folderWrites | IN_MOVE_SELF | IN_DELETE_SELF;

} // namespace

std::unique_ptr<FileWatcher> FileWatcher::open(const QString& path, Handler handler)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (native.isEmpty() || ::stat(native.constData(), &info) != 0) {
        return nullptr;
    }
    UniqueFd inotify(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    const bool folder = S_ISDIR(info.st_mode);
    const uint32_t mask = folder ? folderMask : fileMask;
    if (!inotify.valid() || ::inotify_add_watch(inotify.get(), native.constData(), mask) < 0) {
        return nullptr;
    }
    return std::unique_ptr<FileWatcher>(new FileWatcher(path, std::move(inotify), info.st_dev, info.st_ino,
                                                        folder ? folderWrites : fileWrites, std::move(handler)));
}

FileWatcher::FileWatcher(QString path, UniqueFd inotify, dev_t device, ino_t inode, uint32_t writes,
                         Handler handler)
    : m_path(std::move(path)), m_inotify(std::move(inotify)), m_device(device), m_inode(inode), m_writes(writes),
      m_handler(std::move(handler))
{
    m_notifier = new QSocketNotifier(m_inotify.get(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &FileWatcher::readEvents);
}

FileWatcher::~FileWatcher()
{
    delete m_notifier;
    m_notifier = nullptr;
}

bool FileWatcher::stillAtPath() const
{
    struct stat info {};
    return ::stat(QFile::encodeName(m_path).constData(), &info) == 0 && info.st_dev == m_device &&
           info.st_ino == m_inode;
}

void FileWatcher::readEvents()
{
    Events events;
    alignas(inotify_event) std::array<char, 4096> buffer{};
    for (;;) {
        const ssize_t length = ::read(m_inotify.get(), buffer.data(), buffer.size());
        if (length < 0 && errno == EINTR) {
            continue;
        }
        if (length <= 0) {
            break;
        }
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + offset);
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & m_writes) {
                events |= Event::written;
            }
            if (event->mask & IN_MOVE_SELF) {
                events |= Event::renamed;
            }
            if (event->mask & (IN_DELETE_SELF | IN_IGNORED)) {
                events |= Event::deleted;
            }
            if ((event->mask & IN_ATTRIB) && !stillAtPath()) {
                events |= Event::deleted;
            }
        }
    }
    if (events & Event::deleted) {
        // The kernel has dropped or will drop the watch; nothing more can arrive.
        m_notifier->setEnabled(false);
    }
    // The handler may destroy this watcher.
    if (events && m_handler) {
        const Handler handler = m_handler;
        handler(events);
    }
}

} // namespace platform
