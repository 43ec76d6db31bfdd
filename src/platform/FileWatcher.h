#pragma once

#include "platform/UniqueFd.h"

#include <QFlags>
#include <QObject>
#include <QString>

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace platform {

// Watches one file or folder (inotify) and reports, on the main thread, what happened to the object that
// was at the path when watching began: its contents written or extended (for a folder: an entry added,
// removed or renamed), the object renamed, or the object deleted (also when another file was renamed over
// it). A change of attributes alone is not reported. After `renamed` or `deleted` the watcher stays
// alive but follows the old object; its owner usually drops it and watches the path afresh.
class FileWatcher final : public QObject {
    Q_OBJECT
public:
    enum class Event {
        written = 0x1,
        renamed = 0x2,
        deleted = 0x4,
    };
    Q_DECLARE_FLAGS(Events, Event)

    using Handler = std::function<void(Events events)>;

    // Nothing when the path does not exist or cannot be watched.
    [[nodiscard]] static std::unique_ptr<FileWatcher> open(const QString& path, Handler handler);
    ~FileWatcher() override;

    [[nodiscard]] const QString& path() const { return m_path; }

private:
    FileWatcher(QString path, UniqueFd inotify, dev_t device, ino_t inode, uint32_t writes, Handler handler);
    void readEvents();
    [[nodiscard]] bool stillAtPath() const;

    QString m_path;
    UniqueFd m_inotify;
    dev_t m_device;
    ino_t m_inode;
    uint32_t m_writes;  // the inotify events that count as written
    Handler m_handler;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace platform

Q_DECLARE_OPERATORS_FOR_FLAGS(platform::FileWatcher::Events)
