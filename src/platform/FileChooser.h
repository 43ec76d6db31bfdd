#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace platform {

// Asks the user for one existing file (or folder) without blocking the event loop. The app shows a dialog; tests
// answer at once.
class FileChooser {
public:
    // What may be chosen: one existing file, or one folder.
    enum class Pick { file, folder };

    struct Request {
        QString title;
        QString message;
        QString folder;  // where the chooser starts
        Pick pick = Pick::file;
    };

    virtual ~FileChooser() = default;

    // Completes once, on the main thread: the chosen file's path as chosen (links not resolved), or
    // nothing when the user cancelled.
    [[nodiscard]] virtual QCoro::Task<std::optional<QString>> chooseFile(Request request) = 0;
};

} // namespace platform
