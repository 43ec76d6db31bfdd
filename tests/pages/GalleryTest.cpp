#include "hub/HerdrClient.h"
#include "pages/PagesTheme.h"
#include "pages/RemoteAgentFiles.h"
#include "platform/FileChooser.h"
#include "support/FakeHerdr.h"
#include "support/FakeSsh.h"
#include "support/Gallery.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

class GalleryFileChooser final : public platform::FileChooser {
public:
    QString path;
    QCoro::Task<std::optional<QString>> chooseFile(Request) override
    {
        const std::optional<QString> chosen = path;
        co_return chosen;
    }
};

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
    ASSERT_TRUE(finished.wait(60000));

    // The second listing no longer holds the machine.
    sheet.primaryButton()->click();
    ASSERT_TRUE(finished.wait(60000));
    ASSERT_FALSE(sheet.errorLabel()->isHidden());
    (void)renderSheet(sheet, "remote-files-error");
}
