#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace platform {

// Asks the user for one existing file without blocking the event loop. The app shows a dialog; tests
// answer at once.
class FileChooser {
public:
    struct Request {
        QString title;
        QString message;
        QString folder;  // where the chooser starts
    };

    virtual ~FileChooser() = default;

    // Completes once, on the main thread: the chosen file's path as chosen (links not resolved), or
    // nothing when the user cancelled.
    [[nodiscard]] virtual QCoro::Task<std::optional<QString>> chooseFile(Request request) = 0;
};

} // namespace platform
