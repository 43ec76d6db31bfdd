/*
 * Keeps one permission hook in Claude Code's settings.json, and takes it out again on request. A
 * change reads the file into a JSON object, edits that copy with withHook, makes a one-time backup
 * and then writes the whole object back. The user's switch and the launch check both go through
 * setInstalled, the one place that writes the settings. The text built by hookCommand and the
 * pattern in isOurHook are two halves of one contract: an entry is recognised later only because
 * its command has that exact shape, so they must change together.
 */
#include "bridges/ClaudePermissions.h"

#include "model/HerdrProtocol.h"
#include "platform/AtomicFile.h"
#include "platform/ConfigFolders.h"
#include "platform/RegularFile.h"
#include "preferences/PreferenceKeys.h"
#include "preferences/SkelbrunePreferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ClaudePermissions {

namespace {

// The same word names two levels: the top-level object that maps events to entries, and the array
// of hook objects inside each entry.
const QString hooksKey = QStringLiteral("hooks");
const QString eventKey = QStringLiteral("PermissionRequest");
const QString unreadable = QStringLiteral("Claude Code's settings.json couldn't be read, so it wasn't changed.");
// Written into the hook entry as its "timeout", here ten minutes.
constexpr int hookTimeoutSeconds = 600;
// Far beyond any real settings file; a larger one is left alone rather than read on the main thread.
constexpr qsizetype maxSettingsBytes = 16 * 1024 * 1024;

// A single write may take only part of the bytes, so the loop goes on from where the last one
// stopped.
bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t count =
            ::write(fd, bytes.constData() + written, static_cast<std::size_t>(bytes.size() - written));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        // A count of zero is a failure too, otherwise the loop could spin without progress.
        if (count <= 0) {
            return false;
        }
        written += count;
    }
    return true;
}

// Creates `path` (which must not exist) holding `bytes`; `mode` when given, else the umask's default.
int createFile(const QString& path, const QByteArray& bytes, std::optional<mode_t> mode)
{
    // O_EXCL makes an existing name an error, a symbolic link included, so nothing already there
    // is overwritten.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        return errno;
    }
    int error = 0;
    // The mode is set while the file is still empty, so the bytes land under it already. fchmod is
    // not narrowed by the umask, unlike the mode given to open.
    if ((mode && ::fchmod(fd, *mode) != 0) || !writeAll(fd, bytes) || ::fsync(fd) != 0) {
        error = errno != 0 ? errno : EIO;
    }
    ::close(fd);
    // A half-written file must not stay: backUp takes whatever has the backup's name for a
    // finished copy and would not try again.
    if (error != 0) {
        ::unlink(QFile::encodeName(path).constData());
    }
    return error;
}

// The permission bits without the file type, following a symbolic link to its target. When stat
// fails there is no mode, and createFile falls back to the umask's default.
std::optional<mode_t> modeOf(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
        return std::nullopt;
    }
    return status.st_mode & 07777;
}

// Copies the settings once, before their first change, with the same mode. Failures are ignored.
void backUp(const QString& path)
{
    const QString backup = path + QStringLiteral(".skelbrune-backup");
    // exists() follows links and is false for a dangling one, so the link itself is asked about
    // separately. Whatever holds the name counts as the backup, which keeps later changes from
    // replacing the first copy.
    if (QFileInfo(backup).exists() || QFileInfo(backup).isSymLink()) {
        return;
    }
    const platform::RegularFile::Contents source = platform::RegularFile::read(path, maxSettingsBytes);
    if (source.ok()) {
        (void)createFile(backup, source.bytes, modeOf(path));
    }
}

// isOurHook looks at "command" alone, so the timeout can change here and entries written earlier
// are still recognised.
QJsonObject hookEntry(const QString& command)
{
    const QJsonObject hook{{QStringLiteral("type"), QStringLiteral("command")},
                           {QStringLiteral("command"), command},
                           {QStringLiteral("timeout"), hookTimeoutSeconds}};
    return {{QStringLiteral("matcher"), QString()}, {hooksKey, QJsonArray{hook}}};
}

// The entries without our hooks. An entry loses only our hook objects and goes only when none of its
// hooks remain; anything that is not an entry of the expected shape stays as it is.
QJsonArray withoutOurs(const QJsonArray& entries)
{
    QJsonArray kept;
    for (const QJsonValue& element : entries) {
        // Kept as it is because the array goes back into the user's file, where dropping an odd
        // element would lose their data.
        if (!element.isObject() || !element.toObject().value(hooksKey).isArray()) {
            kept.append(element);
            continue;
        }
        QJsonObject entry = element.toObject();
        const QJsonArray hooks = entry.value(hooksKey).toArray();
        QJsonArray remaining;
        for (const QJsonValue& hook : hooks) {
            if (!isOurHook(hook)) {
                remaining.append(hook);
            }
        }
        // Equal sizes mean nothing was taken out, which also keeps an entry whose hooks array was
        // empty from the start. With hooks [other, ours] the entry stays with [other]; with [ours]
        // alone it is dropped.
        if (remaining.size() == hooks.size()) {
            kept.append(element);
        } else if (!remaining.isEmpty()) {
            entry.insert(hooksKey, remaining);
            kept.append(entry);
        }
    }
    return kept;
}

// A missing key or a value of another type reads as empty at each step, so callers get an empty
// array rather than an error.
QJsonArray permissionEntries(const QJsonObject& settings)
{
    return settings.value(hooksKey).toObject().value(eventKey).toArray();
}

} // namespace

QString settingsPath()
{
    return platform::ConfigFolders::claude() + QStringLiteral("/settings.json");
}

std::optional<QJsonObject> readSettings()
{
    const platform::RegularFile::Contents contents = platform::RegularFile::read(settingsPath(), maxSettingsBytes);
    if (contents.outcome == platform::RegularFile::Outcome::missing) {
        return QJsonObject();
    }
    // A file that exists but cannot be read (or is not a file, or is huge) must never be replaced.
    if (!contents.ok()) {
        return std::nullopt;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(contents.bytes, &error);
    // An empty file does not parse either, so it counts as unreadable and not as missing.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

// The path is single-quoted for the shell, and each quote inside it closes the string, adds an
// escaped quote and opens it again: /opt/it's becomes '/opt/it'\''s'. exec replaces the shell, so
// the program's own exit status is the one reported, while a failed test ends in exit 0.
QString hookCommand(const QString& executable)
{
    QString quoted = executable;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    quoted = QLatin1Char('\'') + quoted + QLatin1Char('\'');
    return QStringLiteral("test -x ") + quoted + QStringLiteral(" && exec ") + quoted
         + QStringLiteral(" --permission-hook || exit 0");
}

Result<QString> hookCommand()
{
    // The absolute path of the running file, never a launch argument that depends on the working folder.
    const QString executable = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    const QFileInfo file(executable);
    // When the running file has been deleted or replaced on disk, Linux adds " (deleted)" to the
    // link's target, and the isFile check then turns that path down.
    if (executable.isEmpty() || !file.isAbsolute() || !file.isFile() || !file.isExecutable()) {
        return HerdrProtocol::failure(
            QStringLiteral("Skelbrune couldn't find its own program file, so Claude Code's settings weren't changed."));
    }
    return hookCommand(executable);
}

bool isOurHook(const QJsonValue& hook)
{
    // The whole command must match, and \1 requires the tested path and the executed path to be
    // the same quoted text. Any path is accepted, so a hook left by a copy in another folder is
    // still ours.
    static const QRegularExpression shape(QRegularExpression::anchoredPattern(
        QStringLiteral(R"(test -x ('(?:[^']|'\\'')*') && exec \1 --permission-hook \|\| exit 0)")));
    const QJsonValue command = hook.toObject().value(QStringLiteral("command"));
    return hook.isObject() && command.isString() && shape.match(command.toString()).hasMatch();
}

bool isOurs(const QJsonObject& entry)
{
    const QJsonArray hooks = entry.value(hooksKey).toArray();
    return std::any_of(hooks.begin(), hooks.end(), [](const QJsonValue& hook) { return isOurHook(hook); });
}

// Unreadable settings count as not installed. A hook for another path counts as installed, unlike
// in installAtLaunch, which wants the current command.
bool isInstalled()
{
    const std::optional<QJsonObject> settings = readSettings();
    if (!settings) {
        return false;
    }
    const QJsonArray entries = permissionEntries(*settings);
    return std::any_of(entries.begin(), entries.end(),
                       [](const QJsonValue& entry) { return isOurs(entry.toObject()); });
}

// Our old hooks go first and the new entry is appended, so repeated calls leave one entry: [A,
// ours] becomes [A, new].
QJsonObject withHook(QJsonObject settings, const std::optional<QString>& command)
{
    const QJsonArray before = permissionEntries(settings);
    QJsonArray entries = withoutOurs(before);
    // With nothing of ours to take out the file stays exactly as it was, empty or odd parts included.
    if (!command && entries == before) {
        return settings;
    }
    if (command) {
        entries.append(hookEntry(*command));
    }
    QJsonObject hooks = settings.value(hooksKey).toObject();
    // Containers left empty are removed from the inside out, so taking out the only hook leaves no
    // empty "PermissionRequest" or "hooks" behind.
    if (entries.isEmpty()) {
        hooks.remove(eventKey);
    } else {
        hooks.insert(eventKey, entries);
    }
    if (hooks.isEmpty()) {
        settings.remove(hooksKey);
    } else {
        settings.insert(hooksKey, hooks);
    }
    return settings;
}

// Everything that can fail without touching the disk comes first: the settings must be readable
// and, when turning on, the program must be found.
Status setInstalled(bool on)
{
    std::optional<QJsonObject> settings = readSettings();
    if (!settings) {
        return HerdrProtocol::failure(unreadable);
    }
    std::optional<QString> command;
    if (on) {
        const Result<QString> found = hookCommand();
        if (!found) {
            return found.failure();
        }
        command = *found;
    }
    settings = withHook(*settings, command);

    const QString path = settingsPath();
    // Must run before the write, since it copies what is on disk at that moment. A failed backup
    // does not stop the change.
    backUp(path);
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        return HerdrProtocol::failure(QStringLiteral("Claude Code's settings folder couldn't be created."));
    }
    // Replaced in one step, keeping its mode; a symbolic link stays and the file it names is replaced.
    const Status written = platform::AtomicFile::write(path, QJsonDocument(*settings).toJson(QJsonDocument::Indented));
    if (!written) {
        return HerdrProtocol::failure(QStringLiteral("Claude Code's settings.json couldn't be saved: ") + written.error());
    }
    return Done{};
}

Status setEnabled(bool on, EventSink& events)
{
    // The event and the preference follow only a successful change, so after a failure the stored
    // choice still stands.
    const Status installed = setInstalled(on);
    if (!installed) {
        return installed;
    }
    events.record(QStringLiteral("setting_changed"),
                  {{QStringLiteral("setting"), QStringLiteral("claude_prompts")}, {QStringLiteral("on"), on}});
    // The preference stores the opposite of the switch: turning prompts on writes false.
    SkelbrunePreferences::shared().setValue(PreferenceKeys::claudePermissionsOff.key, !on);
    return installed;
}

void installAtLaunch()
{
    if (SkelbrunePreferences::shared().boolValue(PreferenceKeys::claudePermissionsOff)) {
        return;
    }
    const Result<QString> command = hookCommand();
    if (!command) {
        return;
    }
    // Unreadable settings look empty here, so the loop finds nothing and setInstalled is called,
    // which reads them again and fails without writing.
    const QJsonArray entries = permissionEntries(readSettings().value_or(QJsonObject()));
    for (const QJsonValue& entry : entries) {
        const QJsonArray hooks = entry.toObject().value(hooksKey).toArray();
        for (const QJsonValue& hook : hooks) {
            // Compared with the exact command, not with isOurHook: after the program moves from
            // /a/app to /b/app the old entry no longer matches, and setInstalled replaces it.
            if (hook.toObject().value(QStringLiteral("command")).toString() == *command) {
                return;
            }
        }
    }
    (void)setInstalled(true);
}

} // namespace ClaudePermissions
