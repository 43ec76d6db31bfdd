#include "hub/DraftStore.h"

#include "hub/SkelbrunePreferences.h"

#include <QVariantMap>

namespace {

const QString draftsKey = QStringLiteral("skelbrune.messageDrafts");
constexpr platform::Millis saveDelay{500};

// The saved dictionary, or nothing when it is absent or holds anything but texts.
QHash<QString, QString> loadSaved()
{
    const QVariant stored = SkelbrunePreferences::shared().value(draftsKey);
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

} // namespace

DraftStore::DraftStore(Persistence persistence, QObject* parent) : QObject(parent), m_persistence(persistence)
{
    if (m_persistence == Persistence::saved) {
        m_drafts = loadSaved();
    }
}

DraftStore::~DraftStore() { flush(); }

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
    QVariantMap saved;
    for (auto it = m_drafts.cbegin(); it != m_drafts.cend(); ++it) {
        if (!it.value().isEmpty()) {
            saved.insert(it.key(), it.value());
        }
    }
    // A failed write keeps the drafts in memory; the next flush tries again.
    m_saveFailed = !SkelbrunePreferences::shared().setValue(draftsKey, saved);
}
