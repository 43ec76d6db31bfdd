/*
 * Turns pasted or dropped data into local file URLs, and file URLs into the text that refers to
 * them. URLs of local files are passed on as they are, while bare image data is first written as a
 * PNG into the attachments folder by save(), which also clears out old entries there. check()
 * separates the URLs that may be attached from those that may not, and reference() writes one path
 * per line.
 */
#include "conversation/Attachments.h"

#include "platform/ApplicationSupport.h"
#include "platform/Clock.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPointer>
#include <QUuid>

#include <algorithm>

namespace Attachments {

namespace {

// A second save in the same second finds its name taken only when four random digits coincide.
constexpr int nameAttempts = 8;

QByteArray encodePng(const QImage& image)
{
    QByteArray data;
    if (image.isNull()) {
        return data;
    }
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        // A failed encoding may leave some bytes behind; clearing them lets save() treat empty
        // data as the one sign of failure.
        data.clear();
    }
    return data;
}

void prune(const QDir& directory, const QDateTime& now)
{
    // The count is passed to addSecs(), so retention must be expressed in seconds. An entry
    // modified exactly at the cutoff is kept.
    const QDateTime cutoff = now.addSecs(-retention.count());
    const auto entries = directory.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QDateTime modified = entry.fileTime(QFileDevice::FileModificationTime);
        if (!modified.isValid() || modified >= cutoff) {
            continue;
        }
        // A link to a folder is removed as a link; recursing into it would delete the contents of
        // the folder it points to.
        if (entry.isDir() && !entry.isSymLink()) {
            QDir(entry.filePath()).removeRecursively();
        } else {
            QFile::remove(entry.filePath());
        }
    }
}

QString screenshotName(const QDateTime& now)
{
    // UTC keeps the names in time order across changes of time zone, and the dots stand in for
    // colons, which some file systems reject.
    const QString stamp = now.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH.mm.ss"));
    const QString digits = QUuid::createUuid().toString(QUuid::WithoutBraces).left(4).toUpper();
    return QStringLiteral("Screenshot ") + stamp + QLatin1Char(' ') + digits + QStringLiteral(".png");
}

std::optional<QUrl> writeNew(const QDir& directory, const QByteArray& png)
{
    for (int attempt = 0; attempt < nameAttempts; ++attempt) {
        QFile file(directory.filePath(screenshotName(platform::now())));
        // NewOnly makes the open fail if the name exists, so an earlier screenshot is never
        // overwritten. Only that failure is worth another attempt with new digits; others, such as
        // a missing folder, would simply repeat.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (file.exists()) {
                continue;
            }
            return std::nullopt;
        }
        // write() may only fill a buffer, so a full disk can first show at flush(). The incomplete
        // file is removed in either case.
        if (file.write(png) != png.size() || !file.flush()) {
            file.remove();
            return std::nullopt;
        }
        return QUrl::fromLocalFile(file.fileName());
    }
    return std::nullopt;
}

bool hasControlCharacter(const QString& path)
{
    return std::any_of(path.begin(), path.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

} // namespace

QString folder() { return platform::applicationSupportPath(QStringLiteral("Attachments")); }

std::optional<QUrl> save(const QImage& image)
{
    const QByteArray png = encodePng(image);
    if (png.isEmpty()) {
        return std::nullopt;
    }
    const QDir directory(folder());
    directory.mkpath(QStringLiteral("."));
    prune(directory, platform::now());
    return writeNew(directory, png);
}

QList<QUrl> fromMimeData(const QMimeData* data)
{
    if (!data) {
        return {};
    }
    const QList<QUrl> urls = data->urls();
    // A single remote URL rules out the whole list, and the image is tried instead: a picture
    // copied together with its web address is saved as a file.
    if (!urls.isEmpty() && std::all_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); })) {
        return urls;
    }
    if (!data->hasImage()) {
        return {};
    }
    const auto saved = save(qvariant_cast<QImage>(data->imageData()));
    return saved ? QList<QUrl>{*saved} : QList<QUrl>{};
}

QList<QUrl> fromClipboard() { return fromMimeData(QGuiApplication::clipboard()->mimeData()); }

void load(const QMimeData& data, QObject* context, std::function<void(const QList<QUrl>&)> callback)
{
    // The dropped data belongs to the drag and is gone after the drop; take what is needed now.
    QList<QUrl> files;
    for (const QUrl& url : data.urls()) {
        if (url.isLocalFile()) {
            files.append(url);
        }
    }
    if (!files.isEmpty()) {
        for (const QUrl& url : files) {
            // Each file gets its own queued call, so the callback runs after the drop has been
            // handled, once per file and in order. If `context` is destroyed first, the pending
            // calls are dropped.
            QMetaObject::invokeMethod(context, [callback, url] { callback({url}); }, Qt::QueuedConnection);
        }
        return;
    }
    // Unlike fromMimeData(), the image is used only if there are no URLs at all. Encoding and
    // writing happen in the queued call, and a failed save means the callback is not run.
    if (data.urls().isEmpty() && data.hasImage()) {
        const QImage image = qvariant_cast<QImage>(data.imageData());
        QMetaObject::invokeMethod(
            context,
            [callback, image] {
                if (const auto saved = save(image)) {
                    callback({*saved});
                }
            },
            Qt::QueuedConnection);
    }
}

QString reference(const QList<QUrl>& urls)
{
    QStringList lines;
    for (const QUrl& url : urls) {
        const QString path = url.isLocalFile() ? url.toLocalFile() : url.path();
        // Quotes keep a path with spaces together: /tmp/a.png stays bare, while /tmp/b c.png is
        // wrapped in double quotes.
        lines.append(path.contains(QLatin1Char(' ')) ? QLatin1Char('"') + path + QLatin1Char('"') : path);
    }
    return lines.join(QLatin1Char('\n'));
}

Checked check(const QList<QUrl>& urls)
{
    Checked checked;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile()) {
            continue;
        }
        // reference() separates paths by line breaks, so a path containing one would read as two.
        // The refusal does not stop the loop: the remaining files are still accepted, in their
        // order.
        if (hasControlCharacter(url.toLocalFile())) {
            checked.refusal = QStringLiteral("A file whose path holds a line break or another control character "
                                             "can’t be attached.");
            continue;
        }
        checked.accepted.append(url);
    }
    return checked;
}

} // namespace Attachments
