#include "ui/DialogFileChooser.h"

#include "platform/X11WindowStates.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QLabel>
#include <QListView>
#include <QTreeView>
#include <QUrl>
#include <QWindow>

#include <qcoro/qcorosignal.h>

#include <algorithm>

namespace {

using Pick = platform::FileChooser::Pick;
using Listing = platform::FileChooser::Listing;

// Takes several files and folders at once. Confirming with folders among the selection takes them as they
// are; a plain file dialog would open the folder instead.
class ItemsDialog final : public QFileDialog {
public:
    ItemsDialog(QWidget* parent, const QString& title, const QString& folder) : QFileDialog(parent, title, folder)
    {
        setOption(QFileDialog::DontUseNativeDialog);
        setFileMode(QFileDialog::ExistingFiles);
        for (auto* view : findChildren<QAbstractItemView*>()) {
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        }
    }

    [[nodiscard]] QStringList chosen() const
    {
        QStringList paths;
        for (const QUrl& url : m_chosen) {
            paths << url.toLocalFile();
        }
        return paths;
    }

    void accept() override
    {
        const QList<QUrl> items = selectedItems();
        const bool folders = std::any_of(items.begin(), items.end(), [](const QUrl& url) {
            return QFileInfo(url.toLocalFile()).isDir();
        });
        if (!folders) {
            m_chosen = selectedUrls();  // read before accept(), which reports the outcome at once
            QFileDialog::accept();
            return;
        }
        m_chosen = items;
        QDialog::accept();
    }

private:
    [[nodiscard]] QList<QUrl> selectedItems() const
    {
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

// Opens the dialog `request` asks for over `over`'s window: transient for it and modal to it. It is not
// `over`'s child, so that it is never deleted under the task awaiting it: when `over` goes, it is cancelled.
QFileDialog* opened(const platform::FileChooser::Request& request, QWidget& over)
{
    QFileDialog* dialog = request.pick == Pick::items ? new ItemsDialog(nullptr, request.title, request.folder)
                                                      : new QFileDialog(nullptr, request.title, request.folder);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->winId();
    dialog->windowHandle()->setTransientParent(over.window()->windowHandle());
    QObject::connect(&over, &QObject::destroyed, dialog, [dialog] {
        if (dialog->isVisible()) {
            dialog->reject();  // finishes it once: a second finish would resume its awaiting task again
        }
    });
    const bool everything = request.listing == Listing::everything;
    if (everything) {
        dialog->setOption(QFileDialog::DontUseNativeDialog);  // the message goes into its layout
        dialog->setOption(QFileDialog::DontResolveSymlinks);
    }
    switch (request.pick) {
    case Pick::file:
        dialog->setFileMode(QFileDialog::ExistingFile);
        break;
    case Pick::folder:
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        break;
    case Pick::files:
        dialog->setFileMode(QFileDialog::ExistingFiles);
        break;
    case Pick::items:
        break;  // the items dialog's own
    }
    if (everything) {
        dialog->setFilter(dialog->filter() | QDir::Hidden);
        if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout())) {
            auto* message = new QLabel(request.message, dialog);
            message->setTextFormat(Qt::PlainText);
            grid->addWidget(message, grid->rowCount(), 0, 1, grid->columnCount());
        }
    }
    dialog->open();
    return dialog;
}

// The keyboard back to the window the dialog stood over, and there to the field that had it. The dialog has
// no parent widget, so Qt hands it on to nothing, and the window manager gives it to a window of its own
// choosing, or to none.
void giveBack(const QPointer<QWidget>& over, const QPointer<QWidget>& field)
{
    QWidget* window = over ? over->window() : nullptr;
    if (!window || !window->isVisible()) {
        return;
    }
    // Back on every workspace too: Metacity and Mutter took it off them as the dialog was activated. A dialog
    // of the desktop's (a portal's) is no window of the app's to see hide.
    platform::restoreStates(*window);
    window->activateWindow();
    if (field && field->window() == window && field->isVisible() && field->isEnabled()) {
        field->setFocus(Qt::OtherFocusReason);
    }
}

// Waits for the dialog to finish, gives the keyboard back to `over`, then deletes the dialog: the paths
// chosen, or nothing when it was cancelled.
QCoro::Task<std::optional<QStringList>> outcomeOf(QPointer<QFileDialog> dialog, QPointer<QWidget> over)
{
    const QPointer<QWidget> field = over ? over->window()->focusWidget() : nullptr;
    const std::optional<int> outcome = co_await qCoro(dialog.data(), &QFileDialog::finished);
    if (dialog) {
        // A completion list left open by a typed path outlives the dialog as the app's open popup and
        // would take the next key typed anywhere.
        for (QCompleter* completer : dialog->findChildren<QCompleter*>()) {
            completer->popup()->hide();
        }
    }
    giveBack(over, field);
    if (!dialog) {
        co_return std::nullopt;
    }
    const auto* items = dynamic_cast<const ItemsDialog*>(dialog.data());
    const QStringList chosen = items ? items->chosen() : dialog->selectedFiles();
    dialog->deleteLater();
    if (!outcome || *outcome != QDialog::Accepted || chosen.isEmpty()) {
        co_return std::nullopt;
    }
    co_return chosen;
}

} // namespace

DialogFileChooser::DialogFileChooser(QWidget& over) : m_over(&over) {}

// The dialogs are not deleted on close: the queued resumption after one finishes needs it alive when it arrives.
QCoro::Task<std::optional<QString>> DialogFileChooser::chooseFile(Request request)
{
    if (!m_over) {
        co_return std::nullopt;  // its window is gone: a dialog of no window could open behind everything
    }
    // Named first: GCC 12 coroutine trap 3, see the async idiom in docs/architecture.md.
    const QPointer<QFileDialog> dialog = opened(request, *m_over);
    const std::optional<QStringList> chosen = co_await outcomeOf(dialog, m_over);
    if (!chosen) {
        co_return std::nullopt;
    }
    co_return chosen->first();
}

QCoro::Task<std::optional<QStringList>> DialogFileChooser::chooseSeveral(Request request)
{
    if (!m_over) {
        co_return std::nullopt;
    }
    const QPointer<QFileDialog> dialog = opened(request, *m_over);
    std::optional<QStringList> chosen = co_await outcomeOf(dialog, m_over);
    co_return chosen;
}
