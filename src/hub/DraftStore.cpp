#include "hub/DraftStore.h"

#include "platform/ApplicationSupport.h"
#include "platform/RegularFile.h"
#include "platform/SetAside.h"
#include "preferences/PreferenceKeys.h"
#include "preferences/SkelbrunePreferences.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QVariantMap>

#include <algorithm>

namespace {

const QString idKey = QStringLiteral("id");
const QString textKey = QStringLiteral("text");
constexpr platform::Millis saveDelay{500};
constexpr qsizetype maxFileBytes = 64 * 1024 * 1024;

// The dictionary an earlier version saved in the preferences, or nothing when it is absent or holds
// anything but texts.
QHash<QString, QString> loadFromPreferences()
{
    const QVariant stored = SkelbrunePreferences::shared().value(PreferenceKeys::messageDrafts.key);
    if (stored.typeId() != QMetaType::QVariantMap) {
        return {};
    }
    QHash<QString, QString> drafts;
    const QVariantMap map = stored.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (it.value().typeId() != QMetaType::QString) {
            return {};
        }
        drafts.insert(it.key(), it.value().toString());
    }
    return drafts;
}

// One line: {"id": agent id, "text": draft}; nothing when it is anything else.
std::optional<std::pair<QString, QString>> parseLine(const QByteArray& line)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonValue id = document.object().value(idKey);
    const QJsonValue text = document.object().value(textKey);
    if (!id.isString() || !text.isString()) {
        return std::nullopt;
    }
    return std::pair{id.toString(), text.toString()};
}

QByteArray serialized(const QHash<QString, QString>& drafts)
{
    QStringList ids;
    for (auto it = drafts.cbegin(); it != drafts.cend(); ++it) {
        if (!it.value().isEmpty()) {
            ids << it.key();
        }
    }
    std::sort(ids.begin(), ids.end());
    QByteArray bytes;
    for (const QString& id : ids) {
        bytes += QJsonDocument(QJsonObject{{idKey, id}, {textKey, drafts.value(id)}}).toJson(QJsonDocument::Compact);
        bytes += '\n';
    }
    return bytes;
}

} // namespace

DraftStore::DraftStore(Persistence persistence, QObject* parent) : QObject(parent), m_persistence(persistence)
{
    if (m_persistence == Persistence::saved) {
        load();
    }
}

DraftStore::~DraftStore() { flush(); }

QString DraftStore::filePath() { return platform::applicationSupportPath(QStringLiteral("Drafts.jsonl")); }

void DraftStore::load()
{
    const platform::RegularFile::Contents contents = platform::RegularFile::read(filePath(), maxFileBytes);
    if (contents.outcome == platform::RegularFile::Outcome::missing) {
        m_drafts = loadFromPreferences();
        m_inPreferences = SkelbrunePreferences::shared().contains(PreferenceKeys::messageDrafts.key);
        return;
    }
    m_fileDamaged = !contents.ok();
    for (const QByteArray& line : contents.bytes.split('\n')) {
        if (line.trimmed().isEmpty()) {
            continue;
        }
        if (const auto draft = parseLine(line)) {
            m_drafts.insert(draft->first, draft->second);
        } else {
            m_fileDamaged = true;  // this draft alone is lost here; the file keeps it
        }
    }
}

void DraftStore::setDrafts(const QHash<QString, QString>& drafts)
{
    const bool changed = drafts != m_drafts;
    m_drafts = drafts;
    scheduleSave();
    if (changed) {
        emit draftsChanged();
    }
}

void DraftStore::setDraft(const QString& agentID, const QString& text)
{
    QHash<QString, QString> drafts = m_drafts;
    drafts.insert(agentID, text);
    setDrafts(drafts);
}

void DraftStore::flush()
{
    if (!m_saveTicket && !m_saveFailed) {
        return;
    }
    if (m_saveTicket) {
        platform::Clock::shared().cancel(*m_saveTicket);
    }
    save();
}

void DraftStore::scheduleSave()
{
    if (m_persistence != Persistence::saved) {
        return;
    }
    if (m_saveTicket) {
        platform::Clock::shared().cancel(*m_saveTicket);
    }
    m_saveTicket = platform::Clock::shared().schedule(saveDelay, this, [this] { save(); });
}

void DraftStore::save()
{
    m_saveTicket.reset();
    // A failed write keeps the drafts in memory; the next flush tries again.
    m_saveFailed = !write();
    if (!m_saveFailed && m_inPreferences) {
        m_inPreferences = !SkelbrunePreferences::shared().remove(PreferenceKeys::messageDrafts.key);
    }
}

bool DraftStore::write()
{
    const QString path = filePath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        return false;
    }
    if (m_fileDamaged) {
        if (!platform::SetAside::move(path, QStringLiteral("unreadable"))) {
            return false;
        }
        m_fileDamaged = false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    file.write(serialized(m_drafts));
    return file.commit();
}
