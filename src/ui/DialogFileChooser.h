#pragma once

#include "platform/FileChooser.h"

// The file chooser of the app: a window-modal file dialog opened with open(), awaited without a nested
// event loop. Shows hidden files, takes one existing file (or folder) and keeps links as chosen.
class DialogFileChooser final : public platform::FileChooser {
public:
    [[nodiscard]] QCoro::Task<std::optional<QString>> chooseFile(Request request) override;
};
