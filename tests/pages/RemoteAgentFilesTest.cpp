/*
 * Drives the sheet that puts a remote file's path into an agent's draft, typed as it stands or
 * uploaded first. The fixture joins a real HerdrClient to a fake Herdr program and gives the sheet
 * a fake file chooser, a fake ssh and a confirmation that accepts at once. A click on the primary
 * button thus runs the whole path: confirm, compare the agent's machine with Herdr's list, copy,
 * append to the draft. The machine list and the chooser's answer must be set before the click that
 * uses them. An upload ends later, so tests wait for a signal before they look at the draft.
 */
#include "actions/RemoteUpload.h"
#include "hub/DraftStore.h"
#include "hub/HerdrClient.h"
#include "local_agents/AgentSends.h"
#include "pages/RemoteAgentFiles.h"
#include "platform/FileChooser.h"
#include "support/FakeHerdr.h"
#include "support/CopiedText.h"
#include "support/FakeSsh.h"
#include "support/HubSources.h"
#include "support/Gallery.h"
#include "support/TestEnvironment.h"
#include "ui/OverlayTextButton.h"

#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Answers every request with the next prepared file, or a cancel.
class FakeChooser final : public platform::FileChooser {
public:
    // No value means the user cancelled. Asking does not use it up: the same file is chosen again
    // until a test sets another.
    std::optional<QString> answer;
    int asked = 0;
    QCoro::Task<std::optional<QString>> chooseFile(Request) override
    {
        ++asked;
        const std::optional<QString> chosen = answer;
        // Nothing is awaited, and a QCoro task starts at once, so the answer is there before the
        // call returns. Tests rely on this when they read the sheet right after the click.
        co_return chosen;
    }
};

// Both the agent and Herdr's list start with this machine, so the comparison before an upload
// passes unless a test lists another.
HerdrMachine buildBox()
{
    return HerdrMachine{"m1", "build box", "dev@buildbox", "main", true};
}

QJsonObject asJson(const HerdrMachine& machine)
{
    return {{"id", machine.id},
            {"label", machine.label},
            {"target", machine.target},
            {"session", machine.session},
            {"enabled", machine.enabled}};
}

class RemoteFileSheet : public testing::Test {
protected:
    RemoteFileSheet()
    {
        agent.machine = buildBox();
        agent.context = "/home/dev/app";
        agent.session = "main";
        agent.paneID = "p1";
        // Listed by Herdr with its terminal: its draft is the one of that terminal's agent.
        agent.terminalID = "t1";
        agent.provider = "claude";
        // The agent is filled in before the hub gets it.
        HubSources::setRemoteAgents(hub, {agent});
        hub.setExecutablePath(herdr.program());
        listMachines({buildBox()});
    }

    // Calling it again replaces the earlier answer, which is how a test makes Herdr disagree with
    // the machine the agent carries.
    void listMachines(const QList<HerdrMachine>& machines)
    {
        QJsonArray list;
        for (const HerdrMachine& machine : machines) {
            list.append(asJson(machine));
        }
        herdr.setScenario({{"machine list --json", QJsonObject{{"stdout", list}}}});
    }

    // Uses the fixture's agent as it is now: a test that changes the context must do so before it
    // opens a sheet.
    std::unique_ptr<RemoteAgentFiles> open()
    {
        RemoteAgentFiles::Services services;
        services.chooser = chooser;
        // Keeps the question as "title | message" and starts the upload within the same call, so
        // the sheet is already busy when the click returns.
        services.confirm = [this](const QString& title, const QString& message, std::function<void()> upload) {
            confirmations.append(title + " | " + message);
            upload();
        };
        services.system = ssh.system();
        return std::make_unique<RemoteAgentFiles>(hub, agent, [this] { ++closes; }, services);
    }

    // Read from the hub's store rather than from a sheet, so it also works once the sheet is gone.
    [[nodiscard]] QString draft() const { return hub.draftStore()->draft(agent.id()); }

    FakeHerdr herdr;
    FakeSsh ssh;
    HerdrClient hub;
    HerdrAgent agent;
    std::shared_ptr<FakeChooser> chooser = std::make_shared<FakeChooser>();
    QStringList confirmations;
    int closes = 0;
};

} // namespace

TEST(RemoteAgentFiles, PrimaryButtonNeedsAnAbsoluteRemotePath)
{
    const struct {
        QString path;
        bool enabled;
    } cases[] = {
        {"", false},          {" /tmp/a", false},          {"tmp/a", false},           {"/tmp/a\tb", false},
        {"/tmp/a\n", false},  {"/tmp/a.txt", true},        {"C:\\Users\\dev\\a.txt", true}, {"C:/work/a.txt", true},
        {"\\\\server\\a", true}, {"/tmp/a.txt ", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RemoteAgentFiles::acceptable(c.path), c.enabled) << c.path.toStdString();
    }
}

TEST_F(RemoteFileSheet, AddPathToDraftAppendsTheUntrimmedPath)
{
    hub.draftStore()->setDraft(agent.id(), "Look at this");
    auto sheet = open();
    EXPECT_EQ(sheet->primaryButton()->title(), "Add path to draft");
    EXPECT_FALSE(sheet->primaryButton()->isEnabled());
    sheet->destinationField()->setText("/srv/app/data.csv ");
    ASSERT_TRUE(sheet->primaryButton()->isEnabled());
    sheet->primaryButton()->click();
    // The line goes below the text already there, and the space at its end is kept as part of the
    // path.
    EXPECT_EQ(draft(), "Look at this\nSelected remote file: /srv/app/data.csv ");
    EXPECT_EQ(closes, 1);

    auto again = open();
    again->destinationField()->setText("/b");
    again->primaryButton()->click();
    EXPECT_EQ(draft(), "Look at this\nSelected remote file: /srv/app/data.csv \nSelected remote file: /b");
}

TEST_F(RemoteFileSheet, ChoosingAFileFillsTheDestinationFromTheContext)
{
    auto sheet = open();
    sheet->destinationField()->setText("/typed");
    chooser->answer = std::nullopt;
    sheet->chooseButton()->click();
    EXPECT_EQ(sheet->destinationField()->text(), "/typed") << "a cancelled chooser changes nothing";
    chooser->answer = TestEnvironment::writeFile(TestEnvironment::path("local/R&D notes.txt"), "notes");
    sheet->chooseButton()->click();
    // The context, a slash and the bare file name: the local folder is dropped, and the path typed
    // before is replaced.
    EXPECT_EQ(sheet->destinationField()->text(), "/home/dev/app/R&D notes.txt");
    // The name as it is: "&" shown rather than taken for a shortcut, and nothing around it.
    EXPECT_EQ(sheet->chooseButton()->title(), "R&D notes.txt");
    EXPECT_EQ(sheet->primaryButton()->title(), QString::fromUtf8("Upload and add to draft…"));
    // Going back to an existing file changes what the button does but leaves the destination as
    // filled in.
    sheet->existingButton()->click();
    EXPECT_EQ(sheet->primaryButton()->title(), "Add path to draft");
    EXPECT_EQ(sheet->destinationField()->text(), "/home/dev/app/R&D notes.txt");

    // With a Windows folder as the context, choosing the same local file leaves the typed
    // destination alone.
    agent.context = "C:\\work";
    auto windows = open();
    windows->destinationField()->setText("C:/typed.txt");
    windows->chooseButton()->click();
    EXPECT_EQ(windows->destinationField()->text(), "C:/typed.txt");
}

TEST_F(RemoteFileSheet, UploadCopiesOverSftpThenAddsThePath)
{
    auto sheet = open();
    chooser->answer = TestEnvironment::writeFile(TestEnvironment::path("local/notes.txt"), "notes");
    sheet->chooseButton()->click();
    // Connected before the click, so the signal cannot be missed.
    QSignalSpy finished(sheet.get(), &RemoteAgentFiles::uploadFinished);
    sheet->primaryButton()->click();
    ASSERT_EQ(confirmations.size(), 1);
    EXPECT_EQ(confirmations.first(),
              QString::fromUtf8("Upload to build box: /home/dev/app/notes.txt? | An existing file at this "
                                "exact path will be replaced."));
    EXPECT_TRUE(sheet->isBusy());
    EXPECT_FALSE(sheet->cancelButton()->isEnabled());
    EXPECT_TRUE(sheet->destinationField()->isEnabled());
    // An edit while the file travels changes nothing: the draft gets the path the file went to.
    sheet->destinationField()->setText("/home/dev/app/typed-later.txt");
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_FALSE(sheet->isBusy());
    EXPECT_TRUE(sheet->errorLabel()->isHidden()) << sheet->errorLabel()->text().toStdString();
    // The draft was empty, yet the line break still comes first.
    EXPECT_EQ(draft(), "\nSelected remote file: /home/dev/app/notes.txt");
    EXPECT_EQ(closes, 1);
    ASSERT_EQ(ssh.calls().size(), 1);
    const QJsonArray arguments = ssh.calls().first().value("arguments").toArray();
    // ssh's -s asks for a subsystem, which is how a copy reaches SFTP without a remote shell
    // command.
    EXPECT_EQ(arguments.first().toString(), "-s");
    // The fake keeps remote files below a local folder, so the absolute remote path is put after
    // that root.
    QFile copied(ssh.remoteRoot() + "/home/dev/app/notes.txt");
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), "notes");
}

TEST_F(RemoteFileSheet, AChangedMachineStopsTheUpload)
{
    HerdrMachine renamed = buildBox();
    // The label alone differs; the same id and target are not enough for the upload to go on.
    renamed.label = "renamed";
    listMachines({renamed});
    auto sheet = open();
    chooser->answer = TestEnvironment::writeFile(TestEnvironment::path("local/notes.txt"), "notes");
    sheet->chooseButton()->click();
    QSignalSpy finished(sheet.get(), &RemoteAgentFiles::uploadFinished);
    sheet->primaryButton()->click();
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_FALSE(sheet->errorLabel()->isHidden());
    // Copied as the sentence it is, with no isolates around it.
    EXPECT_EQ(copiedText(*sheet->errorLabel()),
              "Upload was not confirmed. Check the destination before retrying. The saved machine changed. Reopen "
              "this conversation.");
    // The comparison comes before the copy, so ssh was not started.
    EXPECT_TRUE(ssh.calls().isEmpty());
    EXPECT_EQ(draft(), "");
    EXPECT_EQ(closes, 0);
    // The sheet stays open with its file and destination, ready for another try.
    EXPECT_TRUE(sheet->source().has_value());
    EXPECT_EQ(sheet->destinationField()->text(), "/home/dev/app/notes.txt");
}

TEST_F(RemoteFileSheet, AnUploadWhoseSheetHasGoneStillEndsInTheDraft)
{
    HerdrMachine renamed = buildBox();
    renamed.label = "renamed";
    const struct {
        const char* name;
        QList<HerdrMachine> listed;
        QString draft;
        QString status;
    } cases[] = {
        {"copied", {buildBox()}, "Look\nSelected remote file: /home/dev/app/notes.txt",
         "The upload finished; its remote path was added to the draft."},
        {"refused", {renamed}, "Look",
         "Upload was not confirmed. Check the destination before retrying. The saved machine changed. Reopen this "
         "conversation."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        listMachines(c.listed);
        hub.draftStore()->setDraft(agent.id(), "Look");
        // Both cases share one hub, so the draft and the status of the case before are cleared
        // away.
        hub.sends().setStatus(agent.id(), "");
        auto sheet = open();
        chooser->answer = TestEnvironment::writeFile(TestEnvironment::path("local/notes.txt"), "notes");
        sheet->chooseButton()->click();
        sheet->primaryButton()->click();
        ASSERT_TRUE(sheet->isBusy());
        // Escape or another selection takes the sheet away while the file travels.
        sheet.reset();
        // The sheet's own signal went with it; the hub reports the end instead, as a status under
        // the agent's id.
        QSignalSpy status(&hub, &HerdrClient::sendStatusChanged);
        ASSERT_TRUE(status.wait(60000));
        EXPECT_EQ(hub.sendStatus().value(agent.id()), c.status);
        EXPECT_EQ(draft(), c.draft);
    }
}

TEST_F(RemoteFileSheet, WithoutHerdrUploadDoesNothing)
{
    hub.setExecutablePath(TestEnvironment::path("no-herdr"));
    auto sheet = open();
    chooser->answer = TestEnvironment::writeFile(TestEnvironment::path("local/notes.txt"), "notes");
    sheet->chooseButton()->click();
    sheet->primaryButton()->click();
    // The question still comes first; the missing program matters after it is accepted, and then
    // the sheet neither turns busy nor shows an error.
    EXPECT_EQ(confirmations.size(), 1);
    EXPECT_FALSE(sheet->isBusy());
    EXPECT_TRUE(sheet->errorLabel()->isHidden());
    EXPECT_TRUE(herdr.calls().isEmpty());
}

TEST(RemoteUpload, CopyTimeoutGrowsWithTheFile)
{
    using std::chrono::seconds;
    // Sixty seconds, plus one for each whole 256 KiB. One byte less than 256 KiB adds nothing, and
    // 1 GiB holds 4096 such pieces, giving 4156 seconds.
    EXPECT_EQ(RemoteUpload::copyTimeout(0), seconds(60));
    EXPECT_EQ(RemoteUpload::copyTimeout(256 * 1024 - 1), seconds(60));
    EXPECT_EQ(RemoteUpload::copyTimeout(1024LL * 1024 * 1024), seconds(60 + 4096));
}


// scp speaks for itself after the upload's prefix; Herdr's sentence would send the user to the wrong place.
TEST_F(RemoteFileSheet, AFailedCopySaysWhatScpSaid)
{
    // What scp wrote is quoted, its line break dropped and a full stop added. When it wrote
    // nothing, the exit status is named instead.
    const struct {
        QJsonObject scenario;
        QString failure;
    } cases[] = {
        {{{"stderr", "scp: /home/dev/app/notes.txt: Permission denied\n"}, {"exit", 1}},
         "scp failed: scp: /home/dev/app/notes.txt: Permission denied."},
        {{{"exit", 255}}, "scp exited with status 255."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failure.toStdString());
        ssh.setScenario(c.scenario);
        auto sheet = open();
        chooser->answer = TestEnvironment::writeFile(TestEnvironment::path("local/notes.txt"), "notes");
        sheet->chooseButton()->click();
        QSignalSpy finished(sheet.get(), &RemoteAgentFiles::uploadFinished);
        sheet->primaryButton()->click();
        ASSERT_TRUE(finished.wait(60000));
        EXPECT_EQ(sheet->errorLabel()->text(),
                  QStringLiteral("Upload was not confirmed. Check the destination before retrying. ") + c.failure);
        // A failed copy leaves the draft untouched.
        EXPECT_EQ(draft(), "");
    }
}
