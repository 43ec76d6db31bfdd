/*
 * Draws the remote-file and migration sheets for the gallery and checks a few facts about the
 * pictures. The first test walks one sheet through its empty, chosen, busy and error states, with
 * a fake Herdr, a fake ssh and a chooser that answers with a prepared file. A gate file holds the
 * machine listing back, so the busy state lasts until the test releases it.
 */
#include "hub/HerdrClient.h"
#include "pages/ExternalMigrationView.h"
#include "pages/PagesTheme.h"
#include "pages/RemoteAgentFiles.h"
#include "platform/FileChooser.h"
#include "support/FakeHerdr.h"
#include "support/FakeSsh.h"
#include "support/Gallery.h"
#include "support/TestEnvironment.h"
#include "ui/OverlayTextButton.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Always picks path and never cancels; the request is ignored.
class GalleryFileChooser final : public platform::FileChooser {
public:
    QString path;
    QCoro::Task<std::optional<QString>> chooseFile(Request) override
    {
        const std::optional<QString> chosen = path;
        co_return chosen;
    }
};

// Fits the sheet to what it shows now, as a change of state may alter the size it needs.
QImage renderSheet(RemoteAgentFiles& sheet, const char* name)
{
    sheet.adjustSize();
    return Gallery::render(sheet, QSizeF(sheet.size()), name);
}

} // namespace

TEST(Gallery, RemoteFileSheetStates)
{
    FakeHerdr herdr;
    FakeSsh ssh;
    HerdrClient hub;
    hub.setExecutablePath(herdr.program());
    const QString gate = TestEnvironment::path("release-list");
    const QJsonObject machine{{"id", "m1"}, {"label", "build box"}, {"target", "dev@buildbox"}, {"session", "main"},
                              {"enabled", true}};
    // The first listing waits for the gate file and then names the machine; the second is empty,
    // so the same button leads once to an upload and once to an error.
    herdr.setScenario({{"machine list --json",
                        QJsonObject{{"sequence", QJsonArray{QJsonObject{{"stdout", QJsonArray{machine}}, {"waitFor", gate}},
                                                            QJsonObject{{"stdout", QJsonArray{}}}}}}}});
    HerdrAgent agent;
    agent.machine = HerdrMachine{"m1", "build box", "dev@buildbox", "main", true};
    agent.context = "/home/dev/app";
    auto chooser = std::make_shared<GalleryFileChooser>();
    chooser->path = TestEnvironment::writeFile(TestEnvironment::path("local/report.pdf"), "pdf");
    RemoteAgentFiles::Services services;
    services.chooser = chooser;
    // Agrees at once, so no dialog stands between the click and the busy state checked right after
    // it.
    services.confirm = [](const QString&, const QString&, std::function<void()> upload) { upload(); };
    services.system = ssh.system();
    RemoteAgentFiles sheet(hub, agent, [] {}, services);

    const QImage empty = renderSheet(sheet, "remote-files-empty");
    EXPECT_EQ(empty.width(), int(PagesTheme::remoteFiles.width));  // inside the conversation window's shape
    sheet.chooseButton()->click();
    (void)renderSheet(sheet, "remote-files-chosen");

    QSignalSpy finished(&sheet, &RemoteAgentFiles::uploadFinished);
    sheet.primaryButton()->click();
    ASSERT_TRUE(sheet.isBusy());
    (void)renderSheet(sheet, "remote-files-busy");
    TestEnvironment::writeFile(gate, "go");
    // wait() is satisfied only by a signal that arrives while it runs, so the gate is opened just
    // before it.
    ASSERT_TRUE(finished.wait(60000));

    // The second listing no longer holds the machine.
    sheet.primaryButton()->click();
    ASSERT_TRUE(finished.wait(60000));
    ASSERT_FALSE(sheet.errorLabel()->isHidden());
    (void)renderSheet(sheet, "remote-files-error");
}

// The conversation window's sheets stand on the same rounded glass: over black, a corner shows the black
// behind it and a hairline lights the top edge above the pane's fill.
TEST(Gallery, SheetsAreRoundedGlass)
{
    FakeHerdr herdr;
    HerdrClient hub;
    hub.setExecutablePath(herdr.program());
    HerdrAgent agent;
    agent.machine = HerdrMachine{"m1", "build box", "dev@buildbox", "main", true};
    agent.context = "/home/dev/app";
    RemoteAgentFiles files(hub, agent, [] {});
    HerdrAgent outside;
    outside.context = "/home/dev/app";
    ExternalMigrationView migration(hub, outside, [] {});
    const struct {
        const char* name;
        QWidget* sheet;
    } cases[] = {{"migration-sheet", &migration}, {"remote-files-glass", &files}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.sheet->adjustSize();
        const QImage image = Gallery::render(*c.sheet, QSizeF(c.sheet->size()), c.name);
        // Three samples: the corner at (0, 0), the hairline at row 0 and the fill six pixels down,
        // the last two in the middle column, clear of the rounded corners. On a grey scale of 0 to
        // 255, below 8 counts as the black behind.
        const int middle = image.width() / 2;
        EXPECT_LT(qGray(image.pixel(0, 0)), 8) << "a rounded corner";
        EXPECT_GT(qGray(image.pixel(middle, 0)), qGray(image.pixel(middle, 6))) << "the hairline";
        EXPECT_GT(qGray(image.pixel(middle, 6)), 8) << "the pane's fill";
    }
}
