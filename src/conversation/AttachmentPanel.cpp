/*
 * Lets the user pick files and folders together in Qt's own file dialog and passes the choice to a
 * callback. On confirmation the dialog stores the chosen URLs before it finishes, because the
 * finished handler in open() reads them from it and runs the callback only for an accepted,
 * non-empty choice.
 */
#include "conversation/AttachmentPanel.h"

#include <QAbstractItemView>
#include <QFileInfo>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QListView>
#include <QSortFilterProxyModel>
#include <QTreeView>

#include <algorithm>

namespace {

// Confirming with folders among the selection takes them as they are; a plain file dialog would open
// the folder instead.
class ItemsDialog final : public QFileDialog {
public:
    explicit ItemsDialog(QWidget* parent) : QFileDialog(parent)
    {
        // The views searched for below, and again in selectedItems(), are child widgets that exist
        // only in Qt's own dialog, so this option has to come first.
        setOption(QFileDialog::DontUseNativeDialog);
        setFileMode(QFileDialog::ExistingFiles);
        for (auto* view : findChildren<QAbstractItemView*>()) {
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        }
    }

    [[nodiscard]] const QList<QUrl>& chosen() const { return m_chosen; }

    void accept() override
    {
        const QList<QUrl> items = selectedItems();
        const bool folders = std::any_of(items.begin(), items.end(), [](const QUrl& url) {
            return QFileInfo(url.toLocalFile()).isDir();
        });
        if (!folders) {
            // With no folder selected the normal path applies, including QFileDialog's own checks,
            // which can keep the dialog open.
            m_chosen = selectedUrls();  // read before accept(), which reports the outcome at once
            QFileDialog::accept();
            return;
        }
        m_chosen = items;
        // Skips QFileDialog::accept(), which would enter a selected folder rather than finish.
        QDialog::accept();
    }

private:
    [[nodiscard]] QList<QUrl> selectedItems() const
    {
        // The dialog holds both a list and a detail view under these object names and shows one at
        // a time; the visible one is asked.
        auto* view = findChild<QListView*>(QStringLiteral("listView"));
        if (!view || !view->isVisible()) {
            if (auto* tree = findChild<QTreeView*>(QStringLiteral("treeView"))) {
                return itemsOf(*tree);
            }
        }
        return view ? itemsOf(*view) : QList<QUrl>();
    }

    [[nodiscard]] static QList<QUrl> itemsOf(const QAbstractItemView& view)
    {
        QList<QUrl> items;
        // One index per row, so a file in the detail view is not added again for each of its
        // columns.
        for (const QModelIndex& index : view.selectionModel()->selectedRows()) {
            const QString path = index.data(QFileSystemModel::FilePathRole).toString();
            if (!path.isEmpty()) {
                items.append(QUrl::fromLocalFile(path));
            }
        }
        return items;
    }

    QList<QUrl> m_chosen;
};

} // namespace

namespace AttachmentPanel {

void open(QWidget* parent, Chosen chosen)
{
    auto* dialog = new ItemsDialog(parent ? parent->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, chosen = std::move(chosen)](int result) {
        if (result == QDialog::Accepted && chosen && !dialog->chosen().isEmpty()) {
            chosen(dialog->chosen());
        }
    });
    // Returns at once; the result arrives later through finished().
    dialog->open();
}

} // namespace AttachmentPanel
