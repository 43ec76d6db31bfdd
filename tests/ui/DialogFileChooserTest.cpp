/*
 * Drives the file dialogs of DialogFileChooser as a user would. A small coroutine awaits the
 * chooser's task and leaves the result in a shared slot; meanwhile the test finds the open dialog
 * among the application's top-level widgets, accepts or rejects it, and runs the event loop until
 * the slot is filled. The slot has two layers: the outer optional says whether the task has ended,
 * the inner one whether anything was chosen.
 */
#include "ui/DialogFileChooser.h"

#include "support/AwaitTask.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QListView>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// Runs the event loop until a file dialog is visible, since it may appear some time after the task
// was started. Gives nullptr when the wait times out, so the result of qWaitFor itself is not
// needed.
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

// Looks once without running the event loop. It serves to show that no dialog is open, where
// openDialog() would wait until its time is up.
QFileDialog* openDialogNow()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

// Keeps what a chooser's task completes with: nothing yet, then the chosen paths or nothing.
using Outcome = std::shared_ptr<std::optional<std::optional<QStringList>>>;
// Task and slot are taken by value, so they live in the coroutine's own frame; with a shared slot
// a dialog that ends late still writes to valid memory.
QCoro::Task<> keep(QCoro::Task<std::optional<QStringList>> task, Outcome slot)
{
    *slot = co_await std::move(task);
}

// The chooser that takes several files and folders, opened over a window, showing a folder with one file
// and one subfolder.
struct Opened {
    // Declared before the chooser, which is built with it and is therefore destroyed first.
    QWidget window;
    QString folder = TestEnvironment::path("pick");
    DialogFileChooser chooser{window};
    Outcome chosen = std::make_shared<std::optional<std::optional<QStringList>>>();
    QFileDialog* dialog = nullptr;
    QListView* list = nullptr;

    Opened()
    {
        // Creates the folder along with its subfolder.
        QDir().mkpath(folder + "/assets");
        // Opening for writing creates the empty file, and the temporary QFile closes it at the end
        // of the statement.
        QFile(folder + "/notes.txt").open(QIODevice::WriteOnly);
        window.show();
        platform::FileChooser::Request request;
        request.pick = platform::FileChooser::Pick::items;
        request.listing = platform::FileChooser::Listing::usual;
        // The task keep() returns is dropped: the coroutine has already started and goes on by
        // itself, reporting through the slot.
        keep(chooser.chooseSeveral(request), chosen);
        dialog = openDialog();
        EXPECT_TRUE(dialog);
        dialog->setDirectory(folder);
        // "listView" is the object name inside Qt's own dialog; a dialog drawn by the system would
        // have no such child.
        list = dialog->findChild<QListView*>("listView");
        EXPECT_TRUE(list);
        // The dialog reads the folder in the background. Until both entries are there, select()
        // could miss a name without saying so.
        EXPECT_TRUE(QTest::qWaitFor([this] { return list->model()->rowCount(list->rootIndex()) == 2; }));
    }

    // Selects the rows named `names` in the dialog's list.
    void select(const QStringList& names)
    {
        // Works on the selection model instead of sending clicks, so neither the layout nor the
        // order of the rows matters. A name that is not in the list is skipped.
        QItemSelectionModel& selection = *list->selectionModel();
        selection.clearSelection();
        const QModelIndex root = list->rootIndex();
        for (int row = 0; row < list->model()->rowCount(root); ++row) {
            const QModelIndex index = list->model()->index(row, 0, root);
            if (names.contains(index.data().toString())) {
                // Rows extends the selection over the model's other columns, as a click on the
                // entry does.
                selection.select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
            }
        }
    }
};

} // namespace

// The dialog is awaited, not run in a loop of its own: the task ends with the choice, or with nothing.
TEST(DialogFileChooser, ReturnsTheChosenFileOrNothing)
{
    // The file lies in a hidden folder, which is why the filter has to include hidden entries.
    const QString file = TestEnvironment::writeFile(TestEnvironment::path("history/.hidden/s.jsonl"), "{}\n");
    QWidget window;
    window.show();
    DialogFileChooser chooser(window);
    const platform::FileChooser::Request request{"Pick", "Choose the exact session JSONL file for this terminal.",
                                                 TestEnvironment::path("history")};

    auto chosen = std::make_shared<std::optional<std::optional<QString>>>();
    // Captures nothing: a coroutine's captures stay in the lambda object and not in its frame,
    // whereas its parameters are kept in the frame.
    const auto keep = [](QCoro::Task<std::optional<QString>> task, auto slot) -> QCoro::Task<> {
        *slot = co_await std::move(task);
    };
    keep(chooser.chooseFile(request), chosen);
    QFileDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Pick");
    // It belongs to the window it was opened over: in front of it, and modal to it.
    ASSERT_TRUE(dialog->windowHandle());
    EXPECT_EQ(dialog->windowHandle()->transientParent(), window.windowHandle());
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    EXPECT_TRUE(dialog->filter() & QDir::Hidden);
    dialog->selectFile(file);
    // QFileDialog declares accept() protected, so the call goes through QDialog; being virtual, it
    // still runs the file dialog's version.
    static_cast<QDialog*>(dialog)->accept();  // checks the file as the Open button does
    ASSERT_TRUE(QTest::qWaitFor([&] { return chosen->has_value(); }));
    // The first star goes through the shared pointer, the second through the outer optional; what
    // is compared is the choice itself.
    EXPECT_EQ(**chosen, file);

    // Empties the outer optional, or the next wait would be satisfied by the result of the first
    // dialog.
    chosen->reset();
    keep(chooser.chooseFile(request), chosen);
    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->reject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return chosen->has_value(); }));
    EXPECT_EQ(**chosen, std::nullopt);
}

TEST(DialogFileChooser, TakesSeveralFilesAndFoldersAsChosen)
{
    // The expected names are listed in sorted order, because the result is sorted before it is
    // compared.
    const struct {
        const char* name;
        QStringList rows;
        QStringList chosen;
    } cases[] = {
        {"a file", {"notes.txt"}, {"notes.txt"}},
        {"a folder and a file", {"assets", "notes.txt"}, {"assets", "notes.txt"}},
        {"a folder alone", {"assets"}, {"assets"}},
    };
    for (const auto& sample : cases) {
        SCOPED_TRACE(sample.name);
        Opened opened;
        EXPECT_TRUE(opened.dialog->testOption(QFileDialog::DontUseNativeDialog));
        // In this mode a plain Qt dialog enters a folder when it is accepted; here the folder has
        // to come back as a choice.
        EXPECT_EQ(opened.dialog->fileMode(), QFileDialog::ExistingFiles);
        EXPECT_EQ(opened.list->selectionMode(), QAbstractItemView::ExtendedSelection);
        opened.select(sample.rows);
        static_cast<QDialog*>(opened.dialog)->accept();
        ASSERT_TRUE(QTest::qWaitFor([&] { return opened.chosen->has_value(); }));
        ASSERT_TRUE(opened.chosen->value().has_value());
        QStringList expected;
        for (const QString& name : sample.chosen) {
            expected << opened.folder + "/" + name;
        }
        // The order in which the dialog returns its files is not part of what is tested.
        QStringList got = *opened.chosen->value();
        got.sort();
        EXPECT_EQ(got, expected);
    }
}

// A chooser whose window has gone opens nothing: a dialog of no window could stand behind everything.
TEST(DialogFileChooser, OpensNothingOnceItsWindowIsGone)
{
    auto window = std::make_unique<QWidget>();
    DialogFileChooser chooser(*window);
    // Destroys the window while the chooser still exists, which a window on the stack could not
    // show.
    window.reset();
    auto chosen = std::make_shared<std::optional<std::optional<QString>>>();
    const auto keep = [](QCoro::Task<std::optional<QString>> task, auto slot) -> QCoro::Task<> {
        *slot = co_await std::move(task);
    };
    keep(chooser.chooseFile({}), chosen);
    // The task has to end even so; a caller awaiting it would otherwise hang.
    ASSERT_TRUE(QTest::qWaitFor([&] { return chosen->has_value(); }));
    EXPECT_EQ(**chosen, std::nullopt);
    // The task has ended by now, so a single look is enough.
    EXPECT_EQ(openDialogNow(), nullptr);
}

TEST(DialogFileChooser, CancellingTheSeveralChoosesNothing)
{
    Opened opened;
    // Something is selected first, to show that cancelling discards it.
    opened.select({"notes.txt"});
    static_cast<QDialog*>(opened.dialog)->reject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.chosen->has_value(); }));
    // The outer optional is filled and the inner one empty: ended, with nothing chosen.
    EXPECT_EQ(opened.chosen->value(), std::nullopt);
}
