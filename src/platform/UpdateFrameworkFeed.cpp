// Reading the update feed once its signature has been checked: pure, so that it can be checked on any feed.
#include "platform/UpdateFramework.h"

#include <QVersionNumber>
#include <QXmlStreamReader>

namespace platform {

namespace {

const QString unreadable = QStringLiteral("The update feed couldn't be read.");

Failure failure(const QString& sentence) { return {QStringLiteral("Skelbrune.Updates"), 1, sentence}; }

} // namespace

// Walks the XML once, filling current between an item's tags and letting consider() keep the
// highest version at the end tag. A document that breaks off or is malformed fails as a whole,
// even if an item was already found.
Result<UpdateItem> FeedUpdateController::newest(const QByteArray& feed)
{
    QXmlStreamReader xml(feed);
    std::optional<UpdateItem> best;
    UpdateItem current;
    bool inItem = false;
    // QXmlStreamReader::name() leaves out the namespace prefix, so a:version matches as well as
    // version.
    const auto isVersion = [](QStringView name) {
        return name == QLatin1String("shortVersionString") || name == QLatin1String("version");
    };
    const auto consider = [&best](const UpdateItem& item) {
        // Text with no leading number, such as beta, parses to a null version and drops the item.
        if (QVersionNumber::fromString(item.displayVersion).isNull()) {
            return;
        }
        if (!best || FeedUpdateController::isNewer(item.displayVersion, best->displayVersion)) {
            best = item;
        }
    };
    while (!xml.atEnd()) {
        xml.readNext();
        const QStringView name = xml.name();
        if (xml.isStartElement() && name == QLatin1String("item")) {
            inItem = true;
            current = {};
        } else if (xml.isEndElement() && name == QLatin1String("item")) {
            inItem = false;
            consider(current);
        } else if (inItem && xml.isStartElement()) {
            if (name == QLatin1String("enclosure") && current.displayVersion.isEmpty()) {
                // shortVersionString wins in either order: with version 140 and shortVersionString
                // 1.4, the result is 1.4.
                for (const QXmlStreamAttribute& attribute : xml.attributes()) {
                    if (attribute.name() == QLatin1String("shortVersionString")
                        || (attribute.name() == QLatin1String("version") && current.displayVersion.isEmpty())) {
                        current.displayVersion = attribute.value().toString().trimmed();
                    }
                }
            } else if (isVersion(name)) {
                // Worked out before readElementText() moves the reader on, since name is a view
                // into the reader's data.
                const bool preferred = name == QLatin1String("shortVersionString");
                const QString text = xml.readElementText().trimmed();
                if (preferred || current.displayVersion.isEmpty()) {
                    current.displayVersion = text;
                }
            } else if (name == QLatin1String("releaseNotesLink")
                       || (name == QLatin1String("link") && current.releaseNotes.isEmpty())) {
                const QUrl notes(xml.readElementText().trimmed(), QUrl::StrictMode);
                // A link of another scheme leaves the earlier one, if there is one, in place.
                if (notes.isValid() && (notes.scheme() == QLatin1String("https") || notes.scheme() == QLatin1String("http"))) {
                    current.releaseNotes = notes;
                }
            }
        }
    }
    if (xml.hasError() || !best) {
        return failure(unreadable);
    }
    return *best;
}

// Segments compare as numbers, so 1.10 is newer than 1.9; text after them is ignored, so 1.4-beta
// equals 1.4.
bool FeedUpdateController::isNewer(const QString& candidate, const QString& current)
{
    return QVersionNumber::compare(QVersionNumber::fromString(candidate), QVersionNumber::fromString(current)) > 0;
}

} // namespace platform
