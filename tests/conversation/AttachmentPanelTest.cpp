/*
 * Opens the attachment panel over a real window and drives its Qt file dialog through the list's
 * selection model and the dialog's accept or reject. The constructor of Opened does the whole
 * setup and waits for the folder's rows, so a test can select right away. What the panel's
 * callback delivers lands in `chosen`, which stays unset until then, so a cancelled panel differs
 * from one that answered with an empty list.
 */
#include "conversation/AttachmentPanel.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QListView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The panel opened over a window, showing a folder with one file and one subfolder.
struct Opened {
    QWidget window;
    QString folder = TestEnvironment::path("pick");
    std::optional<QList<QUrl>> chosen;
    QFileDialog* dialog = nullptr;
    QListView* list = nullptr;

    Opened()
    {
        QDir().mkpath(folder + "/assets");
        QFile(folder + "/notes.txt").open(QIODevice::WriteOnly);
        window.show();
        AttachmentPanel::open(&window, [this](const QList<QUrl>& urls) { chosen = urls; });
        dialog = window.findChild<QFileDialog*>();
        EXPECT_TRUE(dialog);
        dialog->setDirectory(folder);
        list = dialog->findChild<QListView*>("listView");
        EXPECT_TRUE(list);
        // QFileSystemModel reads folders in the background, so the rows arrive only while events
        // run. Two rows mean both `assets` and `notes.txt` are listed; selecting sooner could find
        // neither.
        EXPECT_TRUE(QTest::qWaitFor([this] { return list->model()->rowCount(list->rootIndex()) == 2; }));
    }

    // Selects the rows named `names` in the panel's list.
    void select(const QStringList& names)
    {
        QItemSelectionModel& selection = *list->selectionModel();
        selection.clearSelection();
        const QModelIndex root = list->rootIndex();
        for (int row = 0; row < list->model()->rowCount(root); ++row) {
            const QModelIndex index = list->model()->index(row, 0, root);
            if (names.contains(index.data().toString())) {
                // Select adds to what is already selected, so several names build up one
                // selection, which is why the old one is cleared first.
                selection.select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
            }
        }
    }
};

// Sorted, so the order in which the dialog reports its selection does not matter; expected lists
// must therefore be in sorted order too.
QStringList paths(const QList<QUrl>& urls)
{
    QStringList result;
    for (const QUrl& url : urls) {
        result << url.toLocalFile();
    }
    result.sort();
    return result;
}

} // namespace

TEST(AttachmentPanel, TakesSeveralFilesAndFoldersAsChosen)
{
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
        EXPECT_EQ(opened.dialog->fileMode(), QFileDialog::ExistingFiles);
        EXPECT_EQ(opened.list->selectionMode(), QAbstractItemView::ExtendedSelection);
        opened.select(sample.rows);
        // QFileDialog makes accept() protected while QDialog has it public; the call is virtual,
        // so the file dialog's own version still runs.
        static_cast<QDialog*>(opened.dialog)->accept();
        ASSERT_TRUE(opened.chosen.has_value());
        QStringList expected;
        for (const QString& name : sample.chosen) {
            expected << opened.folder + "/" + name;
        }
        EXPECT_EQ(paths(*opened.chosen), expected);
    }
}

TEST(AttachmentPanel, CancellingChoosesNothing)
{
    Opened opened;
    opened.select({"notes.txt"});
    static_cast<QDialog*>(opened.dialog)->reject();
    EXPECT_FALSE(opened.chosen.has_value());
}
