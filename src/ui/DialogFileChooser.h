#pragma once

#include "platform/FileChooser.h"

#include <QPointer>
#include <QWidget>

// The file chooser of the app: a file dialog opened with open(), window-modal over `over`'s window and
// transient for it, so it stands in front of it (the window must stay shown while the dialog is open: a
// sheet's, the conversation window, the panel), awaited without a nested event loop. Listing everything, it is Qt's own dialog with the
// request's message in its layout; the usual listing is the desktop's dialog, except for picking files and
// folders together, which only Qt's own dialog can do.
class DialogFileChooser final : public platform::FileChooser {
public:
    explicit DialogFileChooser(QWidget& over);

    [[nodiscard]] QCoro::Task<std::optional<QString>> chooseFile(Request request) override;
    [[nodiscard]] QCoro::Task<std::optional<QStringList>> chooseSeveral(Request request) override;

private:
    QPointer<QWidget> m_over;
};
