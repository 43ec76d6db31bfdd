#include "ui/DialogFileChooser.h"

#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>

#include <qcoro/qcorosignal.h>

QCoro::Task<std::optional<QString>> DialogFileChooser::chooseFile(Request request)
{
    // Not deleted on close: the queued resumption below needs the dialog alive when it arrives.
    QPointer<QFileDialog> dialog = new QFileDialog(nullptr, request.title, request.folder);
    dialog->setOption(QFileDialog::DontUseNativeDialog);  // the message goes into its layout
    dialog->setOption(QFileDialog::DontResolveSymlinks);
    if (request.pick == Pick::folder) {
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
    } else {
        dialog->setFileMode(QFileDialog::ExistingFile);
    }
    dialog->setFilter(dialog->filter() | QDir::Hidden);
    if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout())) {
        auto* message = new QLabel(request.message, dialog);
        message->setTextFormat(Qt::PlainText);
        grid->addWidget(message, grid->rowCount(), 0, 1, grid->columnCount());
    }
    dialog->open();
    const std::optional<int> outcome = co_await qCoro(dialog.data(), &QFileDialog::finished);
    if (!dialog) {
        co_return std::nullopt;
    }
    const QStringList files = dialog->selectedFiles();
    dialog->deleteLater();
    if (!outcome || *outcome != QDialog::Accepted || files.isEmpty()) {
        co_return std::nullopt;
    }
    co_return files.first();
}
