#include "ui/DialogFileChooser.h"

#include "support/AwaitTask.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QFileDialog>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QFileDialog* openDialog()
{
    QFileDialog* found = nullptr;
    (void)QTest::qWaitFor([&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) {
                found = dialog;
            }
        }
        return found != nullptr;
    });
    return found;
}

} // namespace

// The dialog is awaited, not run in a loop of its own: the task ends with the choice, or with nothing.
TEST(DialogFileChooser, ReturnsTheChosenFileOrNothing)
{
    const QString file = TestEnvironment::writeFile(TestEnvironment::path("history/.hidden/s.jsonl"), "{}\n");
    DialogFileChooser chooser;
    const platform::FileChooser::Request request{"Pick", "Choose the exact session JSONL file for this terminal.",
                                                 TestEnvironment::path("history")};

    auto chosen = std::make_shared<std::optional<std::optional<QString>>>();
    const auto keep = [](QCoro::Task<std::optional<QString>> task, auto slot) -> QCoro::Task<> {
        *slot = co_await std::move(task);
    };
    keep(chooser.chooseFile(request), chosen);
    QFileDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Pick");
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    EXPECT_TRUE(dialog->filter() & QDir::Hidden);
    dialog->selectFile(file);
    static_cast<QDialog*>(dialog)->accept();  // checks the file as the Open button does
    ASSERT_TRUE(QTest::qWaitFor([&] { return chosen->has_value(); }));
    EXPECT_EQ(**chosen, file);

    chosen->reset();
    keep(chooser.chooseFile(request), chosen);
    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->reject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return chosen->has_value(); }));
    EXPECT_EQ(**chosen, std::nullopt);
}
