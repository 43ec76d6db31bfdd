/*
 * Builds the app's folder paths without creating them, and reduces making or opening a
 * PrivateFolder to a plain Status.
 */
#include "platform/ApplicationSupport.h"

#include "platform/ConfigFolders.h"
#include "platform/PrivateFolder.h"

#include <QDir>

namespace platform {

QString applicationSupportFolder()
{
    return ConfigFolders::dataHome() + QStringLiteral("/Skelbrune");
}

QString applicationSupportPath(const QString& relative) { return applicationSupportFolder() + '/' + relative; }

QString runtimeFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // A relative value would depend on the working directory, so it counts as unset; test the
    // result for empty before appending a name.
    if (runtime.isEmpty() || !QDir::isAbsolutePath(runtime)) {
        return {};
    }
    return runtime + QStringLiteral("/Skelbrune");
}

Status makePrivateFolder(const QString& folder, FolderLink link)
{
    const Result<PrivateFolder> made = PrivateFolder::make(folder, link);
    return made ? Status(Done{}) : Status(made.failure());
}

Status checkPrivateFolder(const QString& folder, FolderLink link)
{
    // The opened folder is let go on return, so the answer holds only for this moment.
    const Result<PrivateFolder> opened = PrivateFolder::open(folder, link);
    return opened ? Status(Done{}) : Status(opened.failure());
}

} // namespace platform
