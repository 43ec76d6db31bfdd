#include "hub/HerdrClient.h"
#include "pages/ExternalMigrationView.h"
#include "pages/HerdrCatalogueView.h"
#include "pages/HerdrSetupView.h"
#include "pages/RemoteAgentFiles.h"
#include "support/AgentRows.h"
#include "support/HerdrTestKit.h"
#include "ui/OverlayTextButton.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

using namespace HerdrTestKit;

namespace {

// The file dialog shown now, if any.
QFileDialog* shownFileDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

// `view` shown as a window of its own and active, as a sheet's window or the panel is.
void showActive(QWidget& view)
{
    view.show();
    view.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&view));
}

} // namespace

// A file chooser the panel or a sheet opens is transient for that window and modal to it, so it stands in
// front of it (the app's windows keep above the others) and the sheet behind waits for it.
TEST(WindowsInFront, EveryFileChooserBelongsToTheWindowItOpensFrom)
{
    HerdrOnPath herdr;
    HerdrClient hub;
    HerdrAgent remote = AgentRows::remoteClaude();
    remote.context = "/home/dev/app";
    const struct {
        const char* name;
        std::function<std::unique_ptr<QWidget>()> make;
        std::function<void(QWidget&)> choose;
    } cases[] = {
        {"the remote-files sheet's upload",
         [&] { return std::make_unique<RemoteAgentFiles>(hub, remote, [] {}); },
         [](QWidget& view) { static_cast<RemoteAgentFiles&>(view).chooseButton()->click(); }},
        {"the setup panel's Herdr executable",
         [&] { return std::make_unique<HerdrSetupView>(hub, 400, [] {}, HerdrSetupView::Connections{}, std::nullopt, HerdrSetupView::SignIn{}); },
         [](QWidget& view) {
             auto& setup = static_cast<HerdrSetupView&>(view);
             for (OverlayTextButton* button : setup.advancedContent()->findChildren<OverlayTextButton*>()) {
                 if (button->title() == "Choose…") {
                     button->click();
                 }
             }
         }},
        {"the migration sheet's conversation",
         [&] { return std::make_unique<ExternalMigrationView>(hub, AgentRows::outside(42, "claude"), [] {}); },
         [](QWidget& view) { static_cast<ExternalMigrationView&>(view).transcriptButton()->click(); }},
        {"the migration sheet's project",
         [&] { return std::make_unique<ExternalMigrationView>(hub, AgentRows::outside(42, "claude"), [] {}); },
         [](QWidget& view) { static_cast<ExternalMigrationView&>(view).projectButton()->click(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QWidget> view = c.make();
        showActive(*view);
        c.choose(*view);
        QFileDialog* dialog = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = shownFileDialog()) != nullptr; }));
        ASSERT_TRUE(dialog->windowHandle());
        EXPECT_EQ(dialog->windowHandle()->transientParent(), view->windowHandle());
        EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
        dialog->reject();
        EXPECT_TRUE(QTest::qWaitFor([] { return shownFileDialog() == nullptr; }));
    }
}

// The provider catalogue opens with the keyboard in its search field: what is typed at once finds.
TEST(WindowsInFront, TheCatalogueSearchTakesTypingAtOnce)
{
    HerdrOnPath herdr;
    HerdrClient hub;
    HerdrSetupView view(hub, 400, [] {}, HerdrSetupView::Connections{}, std::nullopt, {});
    showActive(view);
    view.catalogueButton()->click();
    HerdrCatalogueView* catalogue = view.catalogueSheet();
    ASSERT_NE(catalogue, nullptr);
    ASSERT_TRUE(QApplication::focusWidget());
    QTest::keyClicks(QApplication::focusWidget(), "ssh");
    EXPECT_EQ(catalogue->searchField()->text(), "ssh");
}
