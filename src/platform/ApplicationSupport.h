#pragma once

#include "platform/Result.h"

#include <QString>

namespace platform {

// Skelbrune's own data folder, `${XDG_DATA_HOME:-$HOME/.local/share}/Skelbrune`, worked out from the
// environment alone so that the app and its helper modes (the permission hook client) always agree.
// The folder is not created.
[[nodiscard]] QString applicationSupportFolder();

// A path inside that folder.
[[nodiscard]] QString applicationSupportPath(const QString& relative);

// Skelbrune's folder in the session's runtime folder, `${XDG_RUNTIME_DIR}/Skelbrune`: a file system apart
// from the home folder's (a tmpfs kept until the user logs out), where what cannot be saved there waits for
// the next launch. Empty when the variable is unset, empty or relative. The folder is not created.
[[nodiscard]] QString runtimeFolder();

// Whether a link in the folder's own place is followed. In a folder others can write to (a shared runtime
// folder) a link there may be anyone's, pointing at a folder of the user's own: it is refused.
enum class FolderLink { followed, refused };

// Makes `folder` a folder of this user's that only this user may enter: creates it (and the folders on
// its way) owner-only, or takes the group's and others' rights off an existing one, through the folder
// opened once, so what is checked is what is changed. Fails with the reason when it is not a folder (a
// link, with `refused`), belongs to another user or cannot be changed.
Status makePrivateFolder(const QString& folder, FolderLink link = FolderLink::followed);

// Whether `folder` is one `makePrivateFolder` would accept and has made private: this user's, with no
// rights for the group or others. Only such a folder is read back, since nobody else can have put a file
// in it. Fails with the reason, as `makePrivateFolder` does.
Status checkPrivateFolder(const QString& folder, FolderLink link = FolderLink::followed);
// To use the files in such a folder, hold it as checked: `PrivateFolder` (the same rules, keeping the descriptor).

} // namespace platform
