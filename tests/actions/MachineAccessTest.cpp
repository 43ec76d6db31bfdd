/*
 * Checks how a saved machine's cached metadata is read, how the path of its shared ssh connection
 * is worked out, and when an upload may run. The metadata and folder tests put real files, links
 * and folders on disk and then ask MachineAccess what it accepts; a refusal shows as an empty
 * optional. The upload tests run RemoteUpload against a fake Herdr and a fake ssh, and then look
 * at what reached ssh. The environment variables are shared state, so tests that change them do so
 * through ScopedEnvironment.
 */
#include "actions/MachineAccess.h"
#include "actions/RemoteUpload.h"

#include "support/AwaitTask.h"
#include "support/FakeHerdr.h"
#include "support/FakeSsh.h"
#include "support/ScopedEnvironment.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The machine that most tests copy and then change in one field, so that a refusal can be put down
// to that field.
const HerdrMachine mini{"m1", "Mini", "me@mini", "default", true};

// Reads XDG_STATE_HOME at each call, so a test that changes the variable also changes where later
// writes go.
QString metadataPath(const QString& id)
{
    return qEnvironmentVariable("XDG_STATE_HOME") + "/herdr/client/ssh-metadata/" + id + ".json";
}

// Target and session are fixed to those of `mini`. A cache written with this is therefore right
// for `mini` and wrong for a copy with another target.
QByteArray storedMetadata(const QString& os, const QString& executable)
{
    return QJsonDocument(QJsonObject{{"version", 1},
                                     {"target", "me@mini"},
                                     {"session", "default"},
                                     {"metadata", QJsonObject{{"os", os}, {"executable", executable}}}})
        .toJson(QJsonDocument::Compact);
}

void writeMetadata(const QString& id, const QByteArray& contents) { TestEnvironment::writeFile(metadataPath(id), contents); }

} // namespace

// ---- The metadata cache ----

TEST(MachineAccess, MetadataIsReadFromTheStateFolder)
{
    writeMetadata("m1", storedMetadata("linux", "/usr/local/bin/herdr"));
    EXPECT_EQ(MachineAccess::metadata(mini), (HerdrMachine::Metadata{"linux", "/usr/local/bin/herdr"}));
    const SshSystem system{.controlRoot = TestEnvironment::path("none")};
    EXPECT_EQ(MachineAccess::read(mini, system),
              (HerdrMachine::Access{HerdrMachine::Metadata{"linux", "/usr/local/bin/herdr"}, std::nullopt}));

    // Without XDG_STATE_HOME: ~/.local/state; with it set to another folder, only there.
    ScopedEnvironment environment;
    // The file written above is still found after this, so the test environment's own
    // XDG_STATE_HOME must be the same folder as ~/.local/state.
    environment.set("XDG_STATE_HOME", std::nullopt);
    EXPECT_TRUE(MachineAccess::metadata(mini));
    // This folder has no cache yet. The valid file in the home folder must not be used in its
    // place.
    environment.set("XDG_STATE_HOME", TestEnvironment::path("elsewhere"));
    EXPECT_FALSE(MachineAccess::metadata(mini));
    // Goes to the new folder, because metadataPath() reads the variable again. The different
    // values show which of the two files was read.
    writeMetadata("m1", storedMetadata("macos", "/opt/homebrew/bin/herdr"));
    EXPECT_EQ(MachineAccess::metadata(mini), (HerdrMachine::Metadata{"macos", "/opt/homebrew/bin/herdr"}));

    // The file is read with the machine's own rules: another target's cache is not this machine's.
    HerdrMachine moved = mini;
    moved.target = "me@mini2";
    EXPECT_FALSE(MachineAccess::metadata(moved));
}

TEST(MachineAccess, MetadataSizeLimitIsTestedBeforeReading)
{
    const QByteArray base = storedMetadata("linux", "/usr/bin/herdr");
    // Trailing spaces keep the JSON valid, so the size alone decides. The padding is 16,384 less
    // the length of the JSON, which brings the file to exactly the limit.
    writeMetadata("m1", base + QByteArray(16'384 - base.size(), ' '));
    EXPECT_TRUE(MachineAccess::metadata(mini)) << "exactly 16,384 bytes is read";
    writeMetadata("m1", base + QByteArray(16'385 - base.size(), ' '));
    EXPECT_FALSE(MachineAccess::metadata(mini)) << "16,385 bytes is not";
}

TEST(MachineAccess, MetadataRefusesLinksAndUnsafeIds)
{
    // The contents are valid for `mini`, so only the link can be the reason for the refusal.
    const QString real = TestEnvironment::writeFile(TestEnvironment::path("real.json"),
                                                     storedMetadata("linux", "/usr/bin/herdr"));
    // QFile::link creates no parent folders, and the mkfifo call further down needs this folder
    // too.
    QDir().mkpath(QFileInfo(metadataPath("m1")).path());
    ASSERT_TRUE(QFile::link(real, metadataPath("m1")));
    EXPECT_FALSE(MachineAccess::metadata(mini)) << "a symbolic link is refused";

    // Makes a folder whose own name is "m2.json", where a file is expected.
    QDir().mkpath(metadataPath("m2"));
    HerdrMachine folder = mini;
    folder.id = "m2";
    EXPECT_FALSE(MachineAccess::metadata(folder)) << "a folder is refused";

    // A pipe would block a reader that opened it plainly.
    ASSERT_EQ(::mkfifo(QFile::encodeName(metadataPath("m3")).constData(), 0600), 0);
    // Nothing ever writes to this pipe, so a reader that waits for a writer would hang the test
    // here instead of failing an expectation.
    HerdrMachine pipe = mini;
    pipe.id = "m3";
    EXPECT_FALSE(MachineAccess::metadata(pipe)) << "a pipe is refused";

    // ".." would name "ssh-metadata/...json"; a slash would leave the folder.
    TestEnvironment::writeFile(QFileInfo(metadataPath("m1")).path() + "/...json", storedMetadata("linux", "/usr/bin/herdr"));
    // For ".." and "a/b" a valid file now lies exactly where the joined path leads. The refusal
    // must come from the id and not from a missing file.
    TestEnvironment::writeFile(QFileInfo(metadataPath("m1")).path() + "/a/b.json", storedMetadata("linux", "/usr/bin/herdr"));
    for (const QString id : {"..", ".", "a/b", "a\\b"}) {
        HerdrMachine machine = mini;
        machine.id = id;
        EXPECT_FALSE(MachineAccess::metadata(machine)) << id.toStdString();
    }
}

// ---- The sharing folder ----

class SharingFolder : public testing::Test {
protected:
    // Only the path is set here. The folder itself does not exist until a test calls make().
    SharingFolder() { system.controlRoot = TestEnvironment::path("control"); }

    // The name ends in the effective user id, for example "hssh-1000" for user 1000.
    QString folder() const { return system.controlRoot + "/hssh-" + QString::number(::geteuid()); }
    // The mode is set with chmod after the folder exists, because the umask would alter a mode
    // given at creation. This also lets a test call it again to change the mode of the same
    // folder.
    void make(mode_t mode) const
    {
        QDir().mkpath(folder());
        ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), mode), 0);
    }

    SshSystem system;
};

TEST_F(SharingFolder, OnlyTheUsersOwnPrivateFolderIsUsed)
{
    EXPECT_EQ(MachineAccess::controlPath(mini, system), std::nullopt) << "no folder";

    make(0700);
    const std::optional<QString> path = MachineAccess::controlPath(mini, system);
    ASSERT_TRUE(path);
    EXPECT_TRUE(path->startsWith(folder() + "/")) << path->toStdString();
    // ssh replaces %C itself with a hash of the connection, so the returned path is a pattern and
    // not yet the name of a socket.
    EXPECT_TRUE(path->endsWith("-%C"));
    EXPECT_EQ(MachineAccess::read(mini, system).controlPath, path);

    // The mode has to be exactly 0700. 0750 and 0701 let others in, 0600 takes the owner's own
    // search permission away, and 01700 differs only in the sticky bit, which a comparison of the
    // lower nine bits would miss.
    for (const mode_t mode : {0750, 01700, 0600, 0701}) {
        make(mode);
        EXPECT_EQ(MachineAccess::controlPath(mini, system), std::nullopt) << std::oct << mode;
    }
}

TEST_F(SharingFolder, LinksAndOtherOwnersAreRefused)
{
    // The target would pass every test if it stood at the expected path itself: it is a folder,
    // has mode 0700 and belongs to this user.
    const QString real = TestEnvironment::path("real-folder");
    QDir().mkpath(real);
    ::chmod(QFile::encodeName(real).constData(), 0700);
    QDir().mkpath(system.controlRoot);
    ASSERT_TRUE(QFile::link(real, folder()));
    EXPECT_EQ(MachineAccess::controlPath(mini, system), std::nullopt) << "a symbolic link to a good folder";
    // Removes the link and not its target. The path must be free before a file can be written
    // there.
    QFile::remove(folder());

    // The file gets the same 0700 mode as a good folder, so only its type is wrong.
    TestEnvironment::writeFile(folder(), "");
    ::chmod(QFile::encodeName(folder()).constData(), 0700);
    EXPECT_EQ(MachineAccess::controlPath(mini, system), std::nullopt) << "a file";
    QFile::remove(folder());

    // The whole test is then reported as skipped, although the expectations above have already run
    // and can still fail it.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "giving the folder to another user needs root";
    }
    make(0700);
    // The mode stays 0700, so the owner is the only thing left to refuse.
    ASSERT_EQ(::chown(QFile::encodeName(folder()).constData(), 4242, 4242), 0);
    EXPECT_EQ(MachineAccess::controlPath(mini, system), std::nullopt) << "owned by another user";
}

TEST_F(SharingFolder, ControlNameHashesConfigPathAndTarget)
{
    make(0700);
    ScopedEnvironment environment;
    // value() throws when there is no path, which fails the test. The environment is read anew at
    // each call, so the changes below take effect.
    const auto controlPath = [&](const HerdrMachine& machine) { return MachineAccess::controlPath(machine, system).value(); };
    const QString prefix = folder() + "/";

    // SHA-256 of "/x/cfg/herdr/config.toml", a zero byte and the target; the first 24 hex digits.
    environment.set("XDG_CONFIG_HOME", "/x/cfg");
    // A path cannot contain a zero byte, so the separator keeps two different pairs of path and
    // target from running together into the same hashed text.
    EXPECT_EQ(controlPath(mini), prefix + "ca62adb9a289e225d20e967f-%C");
    HerdrMachine twin = mini;
    // Id and session are changed together, and neither may enter the hash.
    twin.id = "m2";
    twin.session = "other";
    EXPECT_EQ(controlPath(twin), controlPath(mini)) << "same target, same socket";
    HerdrMachine otherTarget = mini;
    otherTarget.target = "me@mini2";
    EXPECT_EQ(controlPath(otherTarget), prefix + "f9a8cdf7570a490f5f4c81d7-%C");
    environment.set("XDG_CONFIG_HOME", "/x/other");
    EXPECT_EQ(controlPath(mini), prefix + "9bdb484558556d49df336683-%C");

    // Unset: ~/.config.
    environment.set("XDG_CONFIG_HOME", std::nullopt);
    const QString home = controlPath(mini);
    // Naming the default folder outright must give the same hash as leaving the variable unset.
    environment.set("XDG_CONFIG_HOME", QDir::homePath() + "/.config");
    EXPECT_EQ(controlPath(mini), home);
}

// An upload copies through the connection Herdr shares, found when the copy starts.
TEST(MachineAccess, AnUploadGoesThroughTheSharedConnection)
{
    FakeHerdr herdr;
    FakeSsh ssh;
    // The fields repeat those of `mini`, because the upload goes ahead only if Herdr still lists
    // the machine as it was when the conversation was opened.
    const QJsonObject record{{"id", mini.id}, {"label", mini.label}, {"target", mini.target}, {"session", mini.session},
                             {"enabled", true}};
    herdr.setScenario({{"machine list --json", QJsonObject{{"stdout", QJsonArray{record}}}}});
    ssh.remember(mini, "/usr/bin/herdr");
    const QString source = TestEnvironment::writeFile(TestEnvironment::path("notes.txt"), "notes");
    const std::optional<Status> copied =
        AwaitTask::result(RemoteUpload::upload(herdr.program(), mini, source, "/srv/notes.txt", ssh.system()));
    // The outer optional says whether the task ended in time, the Status inside it whether the
    // copy succeeded.
    ASSERT_TRUE(copied.has_value());
    EXPECT_TRUE(copied->ok()) << copied->error().toStdString();
    ASSERT_EQ(ssh.arguments().size(), 1);
    // With this option ssh may use a connection that is already shared but does not become the
    // master of a new one.
    EXPECT_TRUE(ssh.arguments().first().contains("ControlMaster=no"));
}

// Nothing is copied to a machine Herdr no longer offers as the conversation's: turned off in Herdr,
// given another target, removed, or turned off already when the conversation was opened.
TEST(MachineAccess, AnUploadToAMachineHerdrNoLongerOffersCopiesNothing)
{
    const auto record = [](const HerdrMachine& machine) {
        return QJsonObject{{"id", machine.id}, {"label", machine.label}, {"target", machine.target},
                           {"session", machine.session}, {"enabled", machine.enabled}};
    };
    HerdrMachine disabled = mini;
    disabled.enabled = false;
    HerdrMachine moved = mini;
    moved.target = "me@mini2";
    // `opened` is the machine as the conversation knows it, `listed` what Herdr answers now. In
    // the last case the two agree, so comparing them is not enough: the machine must also be
    // enabled.
    const struct {
        const char* name;
        HerdrMachine opened;
        QJsonArray listed;
    } cases[] = {
        {"turned off in Herdr", mini, {record(disabled)}},
        {"another target", mini, {record(moved)}},
        {"removed", mini, {}},
        {"off when opened", disabled, {record(disabled)}},
    };
    const QString source = TestEnvironment::writeFile(TestEnvironment::path("notes.txt"), "notes");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHerdr herdr;
        FakeSsh ssh;
        herdr.setScenario({{"machine list --json", QJsonObject{{"stdout", c.listed}}}});
        ssh.remember(mini, "/usr/bin/herdr");
        const std::optional<Status> copied =
            AwaitTask::result(RemoteUpload::upload(herdr.program(), c.opened, source, "/srv/notes.txt", ssh.system()));
        ASSERT_TRUE(copied.has_value());
        ASSERT_FALSE(copied->ok());
        EXPECT_EQ(copied->error(), "The saved machine changed. Reopen this conversation.");
        // The error alone would not show this. The machine has to be checked before the copy
        // starts, not after it.
        EXPECT_TRUE(ssh.arguments().isEmpty()) << "scp never ran";
    }
}
