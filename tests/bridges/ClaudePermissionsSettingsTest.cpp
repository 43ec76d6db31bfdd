/*
 * Puts the permission hook into Claude Code's settings.json and takes it out again, then looks at
 * what is on disk. Expected documents are JSON templates: parseObject fills in $OLD and $OURS with
 * hook commands and parses the result. Edited settings are compared as parsed JSON, so layout
 * doesn't count, while backups and files that must stay untouched are compared byte for byte.
 * writeSettings puts a starting file in place and clears the backup, so a later look at the backup
 * tells only of calls made since.
 */
#include "bridges/ClaudePermissions.h"
#include "preferences/SkelbrunePreferences.h"
#include "support/InjectedFileFaults.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>

namespace {

// Has the shape that counts as ours, with the same quoted path twice, but names another file than
// the running test. It is therefore recognised as our entry and yet has to be replaced.
const QByteArray oldCommand = "test -x '/opt/Old Skelbrune/skelbrune' && exec '/opt/Old Skelbrune/skelbrune' --permission-hook || exit 0";

// Asked anew at each use, because a test changes CLAUDE_CONFIG_DIR and the path has to follow.
QString settings() { return ClaudePermissions::settingsPath(); }
// Beside the settings path itself. When that path is a symlink, the backup lies next to the link,
// not next to its target.
QString backup() { return settings() + ".skelbrune-backup"; }

// A file that can't be opened gives the same empty bytes as an empty file, so tests that must tell
// them apart ask QFile::exists as well.
QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Objects compare as their compact text, which also shows what differs.
std::string readObject(const QString& path)
{
    // Going through a document drops the spacing and sorts the keys, so two texts with equal
    // content compare equal.
    return QJsonDocument::fromJson(readBytes(path)).toJson(QJsonDocument::Compact).toStdString();
}

QJsonObject parseObject(QByteArray json)
{
    // The commands go in before parsing, inside JSON strings, so a command with a double quote or
    // a backslash would break the template. oldCommand has only single quotes.
    json.replace("$OLD", oldCommand);
    json.replace("$OURS", ClaudePermissions::hookCommand().value().toUtf8());
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // EXPECT and not ASSERT, since ASSERT needs a function that returns void. A broken template is
    // reported with its text, and the caller goes on with an empty object.
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json.constData();
    return document.object();
}

std::string parse(const QByteArray& json) { return QJsonDocument(parseObject(json)).toJson(QJsonDocument::Compact).toStdString(); }

mode_t modeOf(const QString& path)
{
    struct stat status {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
    // st_mode also holds the file type. The mask leaves the permission and special bits: 0100640
    // becomes 0640.
    return status.st_mode & 07777;
}

// Our entry as it is written: the current command, every tool, a 600 s time-out.
const QByteArray ours = R"j({"matcher": "", "hooks": [{"type": "command", "command": "$OURS", "timeout": 600}]})j";

// All three documents are templates, filled in at different places: writeSettings replaces only
// $OLD in initial, while the expected ones go through parse and may hold $OURS too.
struct SettingsCase {
    const char* name;
    std::optional<QByteArray> initial;  // nothing: no file
    QByteArray afterOn;
    QByteArray afterOff;                // from the initial file, and from the file turned on
};

// Without outer braces, so that rows can splice it into an object. The values are ones a rewrite
// could spoil: an integer beyond 32 bits, a fraction, an empty array, a null and escaped
// characters.
const QByteArray userKeys =
    R"j("model": "opus", "permissions": {"allow": ["Bash(npm test)"], "deny": []}, "big": 12345678901,
       "ratio": 0.25, "path": "/usr/local/bin", "text": "caf\u00e9 \u2068x\u2069", "flag": false, "none": null)j";

// The rows fix these rules: our entry is appended last with a matcher group of its own, and a
// group, event or "hooks" object goes only when removing our command empties it. For example,
// [user, old, lookalike] becomes [user, lookalike] plus our new group when turned on, and just
// [user, lookalike] when turned off. The group {"hooks": [7, old]} stays as {"hooks": [7]},
// because the 7 isn't ours.
QList<SettingsCase> settingsCases()
{
    const QByteArray user = R"j({"type": "command", "command": "/usr/local/bin/audit-permission"})j";
    // Has our flag but not our command's shape, so it must survive both switches.
    const QByteArray lookalike = R"j({"type": "command", "command": "my-wrapper --permission-hook"})j";
    const QByteArray old = R"j({"type": "command", "command": "$OLD", "timeout": 600})j";
    const QByteArray otherEvent = R"j("PreToolUse": [{"matcher": "Bash", "hooks": [)j" + user + "]}]";
    return {
        {"no file", std::nullopt, "{\"hooks\": {\"PermissionRequest\": [" + ours + "]}}", "{}"},
        {"an empty object", "{}", "{\"hooks\": {\"PermissionRequest\": [" + ours + "]}}", "{}"},
        {"other hooks of the same event, other events, other keys",
         "{" + userKeys + ", \"hooks\": {" + otherEvent + R"j(, "PermissionRequest": [{"matcher": "Bash", "hooks": [)j"
             + user + "]}, {\"matcher\": \"\", \"hooks\": [" + lookalike + "]}]}}",
         "{" + userKeys + ", \"hooks\": {" + otherEvent + R"j(, "PermissionRequest": [{"matcher": "Bash", "hooks": [)j"
             + user + "]}, {\"matcher\": \"\", \"hooks\": [" + lookalike + "]}, " + ours + "]}}",
         "{" + userKeys + ", \"hooks\": {" + otherEvent + R"j(, "PermissionRequest": [{"matcher": "Bash", "hooks": [)j"
             + user + "]}, {\"matcher\": \"\", \"hooks\": [" + lookalike + "]}]}}"},
        {"our old entry beside the user's own commands",
         R"j({"hooks": {"PermissionRequest": [{"matcher": "", "hooks": [)j" + user + ", " + old + ", " + lookalike + "]}]}}",
         R"j({"hooks": {"PermissionRequest": [{"matcher": "", "hooks": [)j" + user + ", " + lookalike + "]}, " + ours + "]}}",
         R"j({"hooks": {"PermissionRequest": [{"matcher": "", "hooks": [)j" + user + ", " + lookalike + "]}]}}"},
        {"our old entry alone among other top-level keys",
         "{" + userKeys + R"j(, "hooks": {"PermissionRequest": [{"matcher": "", "hooks": [)j" + old + "]}]}}",
         "{" + userKeys + ", \"hooks\": {\"PermissionRequest\": [" + ours + "]}}", "{" + userKeys + "}"},
        {"non-object elements",
         R"j({"hooks": {"PermissionRequest": ["stray", 3, {"matcher": "x", "hooks": "odd"}, {"hooks": [7, )j" + old + "]}]}}",
         R"j({"hooks": {"PermissionRequest": ["stray", 3, {"matcher": "x", "hooks": "odd"}, {"hooks": [7]}, )j" + ours + "]}}",
         R"j({"hooks": {"PermissionRequest": ["stray", 3, {"matcher": "x", "hooks": "odd"}, {"hooks": [7]}]}})j"},
    };
}

// Writes the settings file as the user left it ($OLD: an entry of an earlier install elsewhere).
std::optional<QByteArray> writeSettings(std::optional<QByteArray> bytes)
{
    // Both go first: a row without an initial file must find none, and a backup left by the row
    // before would stay, as an existing backup is not overwritten.
    QFile::remove(settings());
    QFile::remove(backup());
    if (bytes) {
        bytes->replace("$OLD", oldCommand);
        TestEnvironment::writeFile(settings(), *bytes);
    }
    // The bytes as written, with $OLD filled in, which is what the backup has to match.
    return bytes;
}

} // namespace

// Turning the hook on and off changes only our hooks, on every shape of file the user may have.
TEST(ClaudePermissionsSettings, OnAndOffChangeOnlyOurHooks)
{
    // Each row goes through on, on again and off, then starts over from the initial file and goes
    // straight to off.
    for (const SettingsCase& row : settingsCases()) {
        SCOPED_TRACE(row.name);
        const std::optional<QByteArray> initial = writeSettings(row.initial);
        ASSERT_TRUE(ClaudePermissions::setInstalled(true).ok());
        EXPECT_EQ(readObject(settings()), parse(row.afterOn));
        EXPECT_TRUE(ClaudePermissions::isInstalled());
        EXPECT_EQ(QFile::exists(backup()), initial.has_value()) << "a backup only of a file that existed";
        if (initial) {
            EXPECT_EQ(readBytes(backup()), *initial);
        }

        ASSERT_TRUE(ClaudePermissions::setInstalled(true).ok());
        EXPECT_EQ(readObject(settings()), parse(row.afterOn)) << "turning on again keeps exactly one entry";

        ASSERT_TRUE(ClaudePermissions::setInstalled(false).ok());
        EXPECT_EQ(readObject(settings()), parse(row.afterOff));
        EXPECT_FALSE(ClaudePermissions::isInstalled());
        if (initial) {
            EXPECT_EQ(readBytes(backup()), *initial) << "the backup is never overwritten";
        }

        // Turning off must also remove an old entry that was never brought up to date, so this
        // starts again without turning on first.
        writeSettings(row.initial);
        ASSERT_TRUE(ClaudePermissions::setInstalled(false).ok());
        EXPECT_EQ(readObject(settings()), parse(row.afterOff));
    }
}

// A symlinked settings file stays a link; its target is replaced and keeps its mode, as does the backup.
TEST(ClaudePermissionsSettings, SymlinkedFileKeepsLinkAndModes)
{
    const QString target = TestEnvironment::writeFile(TestEnvironment::path("dotfiles/claude.json"), R"j({"model": "opus"})j");
    // Unlike the common 0644 and 0600, so a replacement created with a default mode would show.
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
    QDir().mkpath(QFileInfo(settings()).absolutePath());
    // The link's text is relative to the folder of the link. Resolving it against the working
    // directory would miss the target.
    ASSERT_TRUE(QFile::link("../dotfiles/claude.json", settings()));

    ASSERT_TRUE(ClaudePermissions::setInstalled(true).ok());
    // Renaming a new file over the settings path, instead of over the target, would leave a plain
    // file here.
    EXPECT_TRUE(QFileInfo(settings()).isSymLink());
    EXPECT_EQ(readObject(target), parse(R"j({"model": "opus", "hooks": {"PermissionRequest": [)j" + ours + "]}}"));
    EXPECT_EQ(modeOf(target), 0640u);
    EXPECT_EQ(modeOf(backup()), 0640u);
    EXPECT_EQ(readBytes(backup()), R"j({"model": "opus"})j");
    // The count of one also shows that the backup was not put into the target's folder.
    EXPECT_EQ(QDir(QFileInfo(target).absolutePath()).entryList(QDir::Files).size(), 1) << "no temporary file left";

    ASSERT_TRUE(ClaudePermissions::setInstalled(false).ok());
    EXPECT_TRUE(QFileInfo(settings()).isSymLink());
    EXPECT_EQ(readObject(target), parse(R"j({"model": "opus"})j"));
}

// A file that is not a JSON object is never touched; the user sees why.
TEST(ClaudePermissionsSettings, UnreadableFileIsLeftAlone)
{
    // JSON that is cut off, valid JSON that is an array, and an empty file. The last one must be
    // refused, although a missing file may be created.
    for (const QByteArray& bytes : {QByteArray("{\"hooks\": "), QByteArray("[1, 2]"), QByteArray("")}) {
        SCOPED_TRACE(bytes.constData());
        (void)writeSettings(bytes);
        for (const bool on : {true, false}) {
            const Status status = ClaudePermissions::setEnabled(on, EventSink::none());
            ASSERT_FALSE(status.ok());
            EXPECT_EQ(status.error(), "Claude Code's settings.json couldn't be read, so it wasn't changed.");
        }
        // No preference says off here, so launch has a reason to write and must still leave the
        // file alone.
        ClaudePermissions::installAtLaunch();
        EXPECT_EQ(readBytes(settings()), bytes);
        EXPECT_FALSE(QFile::exists(backup()));
        EXPECT_FALSE(ClaudePermissions::isInstalled());
        // Asks for the key and not its value: a failed switch must record neither choice, and a
        // stored false would look the same as none to boolValue.
        EXPECT_FALSE(SkelbrunePreferences::shared().contains("settings.claudePermissionsOff"));
    }
}

// A folder named by CLAUDE_CONFIG_DIR that does not exist yet is created with the file.
TEST(ClaudePermissionsSettings, MissingConfigFolderIsCreated)
{
    qputenv("CLAUDE_CONFIG_DIR", TestEnvironment::path("new/claude").toUtf8());
    ASSERT_TRUE(ClaudePermissions::setInstalled(true).ok());
    EXPECT_EQ(settings(), TestEnvironment::path("new/claude/settings.json"));
    EXPECT_TRUE(ClaudePermissions::isInstalled());
}

// The command quotes any path for the shell, runs that very file in hook mode, and exits 0 without it.
TEST(ClaudePermissionsSettings, HookCommandRunsTheQuotedExecutable)
{
    // Each character is a trap for the shell: the single quote ends a single-quoted string, $HOME
    // and the backticks expand inside double quotes, and spaces split words.
    const QString executable = TestEnvironment::path("it's a \"$HOME\" `x` folder/skel brune");
    TestEnvironment::writeFile(executable, "#!/bin/sh\necho \"ran $1\"\n");
    ASSERT_EQ(::chmod(QFile::encodeName(executable).constData(), 0755), 0);
    const QString command = ClaudePermissions::hookCommand(executable);
    EXPECT_TRUE(ClaudePermissions::isOurHook(QJsonObject{{"command", command}}));

    QProcess shell;
    shell.start("/bin/sh", {"-c", command});
    ASSERT_TRUE(shell.waitForFinished(30'000));
    // The output is the real check. With wrong quoting, test -x would fail and "|| exit 0" would
    // still give exit code 0.
    EXPECT_EQ(shell.readAllStandardOutput(), "ran --permission-hook\n");
    EXPECT_EQ(shell.exitCode(), 0);

    // With the file gone, test -x fails, exec is skipped and "|| exit 0" runs. An exec of the
    // missing file would end the shell with an error code instead.
    QFile::remove(executable);
    shell.start("/bin/sh", {"-c", command});
    ASSERT_TRUE(shell.waitForFinished(30'000));
    EXPECT_EQ(shell.readAllStandardOutput(), "");
    EXPECT_EQ(shell.exitCode(), 0);

    // The installed command names this process's own file by its absolute path.
    EXPECT_EQ(ClaudePermissions::hookCommand().value(),
              ClaudePermissions::hookCommand(QFileInfo("/proc/self/exe").symLinkTarget()));
    EXPECT_TRUE(QFileInfo(QFileInfo("/proc/self/exe").symLinkTarget()).isAbsolute());

    // Only exactly our shape counts as ours.
    for (const char* other : {"my-wrapper --permission-hook", "test -x '/a' && exec '/b' --permission-hook || exit 0",
                              "test -x /a && exec /a --permission-hook || exit 0",
                              "test -x '/a' && exec '/a' --permission-hook || exit 0; rm -rf ~"}) {
        // In order: our flag alone, two different paths, paths without quotes, and more text after
        // the end. Commands that count as ours are deleted, so a looser match would cost users
        // their own hooks.
        EXPECT_FALSE(ClaudePermissions::isOurHook(QJsonObject{{"command", other}})) << other;
    }
}

// At launch the entry is made current, unless the user turned the hook off.
TEST(ClaudePermissionsSettings, InstallAtLaunchRewritesStalePathUnlessTurnedOff)
{
    const QByteArray stale = R"j({"hooks": {"PermissionRequest": [{"matcher": "", "hooks": [{"type": "command", "command": "$OLD", "timeout": 600}]}]}})j";
    (void)writeSettings(stale);
    ClaudePermissions::installAtLaunch();
    EXPECT_EQ(readObject(settings()), parse("{\"hooks\": {\"PermissionRequest\": [" + ours + "]}}"));

    // Current: nothing is written (no backup would be needed for a fresh file either).
    QFile::remove(backup());
    const QByteArray current = readBytes(settings());
    ClaudePermissions::installAtLaunch();
    EXPECT_EQ(readBytes(settings()), current);
    // A rewrite with the same bytes would pass the check above. Saving over an existing file makes
    // a backup when there is none, so its absence shows that nothing was saved.
    EXPECT_FALSE(QFile::exists(backup()));

    // The user's switch off: removed now, and left out at every later launch.
    ASSERT_TRUE(ClaudePermissions::setEnabled(false, EventSink::none()).ok());
    // The key stores the off state: true means turned off, and no key at all means that launch may
    // install.
    EXPECT_TRUE(SkelbrunePreferences::shared().boolValue("settings.claudePermissionsOff"));
    EXPECT_FALSE(ClaudePermissions::isInstalled());
    ClaudePermissions::installAtLaunch();
    EXPECT_FALSE(ClaudePermissions::isInstalled());
    (void)writeSettings(stale);
    ClaudePermissions::installAtLaunch();
    // While the hook is off, launch leaves the file entirely alone: even a stale entry of ours is
    // neither updated nor removed.
    EXPECT_EQ(readObject(settings()), parse(stale));

    ASSERT_TRUE(ClaudePermissions::setEnabled(true, EventSink::none()).ok());
    EXPECT_FALSE(SkelbrunePreferences::shared().boolValue("settings.claudePermissionsOff"));
    EXPECT_EQ(readObject(settings()), parse("{\"hooks\": {\"PermissionRequest\": [" + ours + "]}}"));
}

// Turning off with no hook of ours in the file changes nothing, not even empty or odd "hooks" values.
TEST(ClaudePermissionsSettings, OffWithNothingOfOursKeepsEveryKey)
{
    for (const QByteArray& json : {QByteArray(R"({"hooks": {}})"), QByteArray(R"({"hooks": [], "x": null})"),
                                  QByteArray(R"({"hooks": {"PermissionRequest": [], "Stop": []}})"),
                                  QByteArray(R"({"hooks": {"PermissionRequest": {"odd": 1}}})")}) {
        SCOPED_TRACE(json.toStdString());
        const QJsonObject input = parseObject(json);
        // Containers that were empty from the start stay. Only those emptied by taking out our own
        // command are dropped, as the rows of settingsCases show. This works on the object alone,
        // without a file.
        EXPECT_EQ(ClaudePermissions::withHook(input, std::nullopt), input);
    }
}

// A settings.json that cannot be written (a full disk) stays as it was, whether the hook goes in or out;
// the user is told why, the switch's preference keeps its place, and no temporary file is left beside it.
TEST(ClaudePermissionsSettings, AFailedWriteChangesNothing)
{
    const QByteArray installed = "{\"model\": \"opus\", \"hooks\": {\"PermissionRequest\": [" + ours + "]}}";
    const struct {
        const char* name;
        std::optional<QByteArray> initial;
        bool on;
    } cases[] = {
        {"turning on over the user's file", R"j({"model": "opus"})j", true},
        {"turning on with no file", std::nullopt, true},
        {"turning off", installed, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<QByteArray> initial = c.initial;
        if (initial) {
            // writeSettings fills in only $OLD. With $OURS left in the file, the "turning off" row
            // would not start out installed.
            initial->replace("$OURS", ClaudePermissions::hookCommand().value().toUtf8());
        }
        writeSettings(initial);
        const QStringList before = QDir(QFileInfo(settings()).absolutePath()).entryList(QDir::Files);
        {
            // Writes fail only while this object lives, so the block holds the switch and the
            // launch, and the checks after it run with working files.
            const InjectedFileFaults full(InjectedFileFaults::failing(InjectedFileFaults::Call::write, settings(), ENOSPC));
            const Status status = ClaudePermissions::setEnabled(c.on, EventSink::none());
            ASSERT_FALSE(status.ok());
            EXPECT_TRUE(status.error().startsWith("Claude Code's settings.json couldn't be saved: No space left on device"))
                << status.error().toStdString();
            ClaudePermissions::installAtLaunch();
        }
        EXPECT_EQ(QFile::exists(settings()), initial.has_value());
        if (initial) {
            EXPECT_EQ(readBytes(settings()), *initial);
        }
        // A failed switch leaves the opposite of what was asked: still not installed after turning
        // on, still installed after turning off.
        EXPECT_EQ(ClaudePermissions::isInstalled(), !c.on);
        EXPECT_FALSE(SkelbrunePreferences::shared().contains("settings.claudePermissionsOff"));
        QStringList after = QDir(QFileInfo(settings()).absolutePath()).entryList(QDir::Files);
        // A backup may have been made before the write failed and is allowed to stay, so it is
        // left out of the comparison.
        after.removeAll(QFileInfo(backup()).fileName());
        EXPECT_EQ(after, before) << "no temporary file left";
    }
}
