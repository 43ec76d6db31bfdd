#pragma once

#include <QList>
#include <QUrl>

#include <functional>

class QWidget;

// The file panel of the attach button: a window-modal, non-native file dialog over `parent`'s window
// that takes several files and folders at once (a selected folder is chosen, not opened). `chosen` runs
// once, on the main thread, only when the user confirms; cancelling calls nothing. No nested event loop.
namespace AttachmentPanel {

using Chosen = std::function<void(const QList<QUrl>&)>;
// Opens the panel; the composer's default chooser.
void open(QWidget* parent, Chosen chosen);

} // namespace AttachmentPanel
