#pragma once

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace platform {

// Asks the user for existing files or folders without blocking the event loop: the one seam every chooser of
// the app goes through. The app shows a dialog; tests answer at once.
class FileChooser {
public:
    // What may be chosen: one existing file, one folder, several existing files, or several files and
    // folders at once (a selected folder is taken, not opened).
    enum class Pick { file, folder, files, items };
    // What the chooser lists: everything, hidden files included, with links kept as chosen (a program or a
    // session file may be either), or the desktop's usual listing (its own dialog where it has one).
    enum class Listing { everything, usual };

    struct Request {
        QString title;
        QString message;
        QString folder;  // where the chooser starts
        Pick pick = Pick::file;
        Listing listing = Listing::everything;
    };

    virtual ~FileChooser() = default;

    // Completes once, on the main thread: the chosen file's path as chosen, or nothing when the user
    // cancelled. For `file` and `folder`.
    [[nodiscard]] virtual QCoro::Task<std::optional<QString>> chooseFile(Request request) = 0;
    // Completes once, on the main thread: every chosen path (at least one), or nothing when the user
    // cancelled. For any pick; by default the one path chooseFile gives.
    [[nodiscard]] virtual QCoro::Task<std::optional<QStringList>> chooseSeveral(Request request);
};

} // namespace platform
