#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class QImage;
class QMimeData;
class QObject;

// Files and images given to the composer: pasted, dropped or chosen. Files are referenced where they
// lie; only images are written, as PNG files in the "Attachments" folder of Skelbrune's data folder,
// which each save prunes of items older than `retention`. Main thread only; keeps no state.
namespace Attachments {

inline constexpr std::chrono::seconds retention{604800};

// The "Attachments" folder (not created here).
[[nodiscard]] QString folder();
// Writes `image` as "Screenshot <UTC yyyy-MM-ddTHH.mm.ss> <4 hex digits>.png", never over an existing
// file; nothing when the image cannot be encoded or written. Encoding comes first: an image that cannot
// be encoded touches no folder.
[[nodiscard]] std::optional<QUrl> save(const QImage& image);
// Copied files (every URL a local file, at least one), else a copied image saved with `save`, else none.
[[nodiscard]] QList<QUrl> fromMimeData(const QMimeData* data);
// The same for the application clipboard.
[[nodiscard]] QList<QUrl> fromClipboard();
// Dropped items: `callback` runs later on the main thread (while `context` lives) once per local file
// with that one URL, or once with a dropped image saved as a file. Non-file items make no call.
void load(const QMimeData& data, QObject* context, std::function<void(const QList<QUrl>&)> callback);
// The paths one per line, those holding a blank (U+0020) between double quotation marks.
[[nodiscard]] QString reference(const QList<QUrl>& urls);

// Attachments are typed into an agent's prompt as path lines: a path with a control character (a line
// break above all) would change what is typed, so such files are refused with a sentence.
struct Checked {
    QList<QUrl> accepted;
    std::optional<QString> refusal;
};
[[nodiscard]] Checked check(const QList<QUrl>& urls);

} // namespace Attachments
