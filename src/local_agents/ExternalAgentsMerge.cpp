/*
 * Joins the managed and external agent lists into one list sorted by id, in which a conversation
 * and an id appear once. Managed rows go first and claim their conversation keys, so an external
 * row about the same conversation is dropped. A last pass removes repeated ids before the final
 * sort.
 */
#include "local_agents/ExternalAgents.h"
#include "model/ConversationReference.h"

#include <QSet>

#include <algorithm>

namespace {

// Ids sort by Unicode scalar values after canonical normalisation: byte order of the NFC UTF-8 form.
struct Keyed {
    QByteArray order;
    HerdrAgent agent;
};

QList<Keyed> keyed(const QList<HerdrAgent>& agents)
{
    QList<Keyed> rows;
    rows.reserve(agents.size());
    for (const HerdrAgent& agent : agents) {
        rows.append({agent.id().normalized(QString::NormalizationForm_C).toUtf8(), agent});
    }
    return rows;
}

// An entry in `references` wins over the row's own transcript reference. The provider is part of
// the key: "Claude" with conversation c gives "claude:c", so the same c under another provider
// stays separate.
std::optional<QString> mergeKey(const HerdrAgent& agent, const QHash<QString, QString>& references)
{
    const auto found = references.constFind(agent.id());
    const std::optional<QString> reference =
        found != references.constEnd() ? std::optional<QString>(*found) : agent.transcriptReference;
    const auto conversation = ConversationReference::id(reference);
    if (!conversation) {
        return std::nullopt;
    }
    return agent.provider.toLower() + ":" + *conversation;
}

} // namespace

QList<HerdrAgent> ExternalAgents::merge(const QList<HerdrAgent>& managed, const QList<HerdrAgent>& external,
                                        const QHash<QString, QString>& references)
{
    QSet<QString> keys;
    QList<Keyed> kept;

    QList<Keyed> managedRows = keyed(managed);
    std::stable_sort(managedRows.begin(), managedRows.end(),
                     [](const Keyed& a, const Keyed& b) { return a.order < b.order; });
    for (const Keyed& row : managedRows) {
        const auto key = mergeKey(row.agent, references);
        if (!key) {
            kept.append(row);
        } else if (!keys.contains(*key)) {
            keys.insert(*key);
            kept.append(row);
        }
    }

    QList<Keyed> externalRows = keyed(external);
    // Rows that are not herdrOwned sort first, so they claim a conversation before an owned row
    // can.
    std::stable_sort(externalRows.begin(), externalRows.end(), [](const Keyed& a, const Keyed& b) {
        if (a.agent.herdrOwned != b.agent.herdrOwned) {
            return !a.agent.herdrOwned;
        }
        return a.order < b.order;
    });
    QSet<QString> externalIDs;
    for (const Keyed& row : externalRows) {
        const QString id = row.agent.id();
        if (externalIDs.contains(id)) {
            continue;
        }
        // The id is marked before the key is tested, so a later row with this id is skipped even
        // when this one is dropped.
        externalIDs.insert(id);
        const auto key = mergeKey(row.agent, references);
        // Without a key, only a row that is not herdrOwned survives, while a managed row without
        // one is kept.
        if (key) {
            if (!keys.contains(*key)) {
                keys.insert(*key);
                kept.append(row);
            }
        } else if (!row.agent.herdrOwned) {
            kept.append(row);
        }
    }

    QSet<QString> seen;
    QList<Keyed> unique;
    // Managed rows precede external ones in `kept`, so an id found in both lists keeps its managed
    // row.
    for (const Keyed& row : kept) {
        const QString id = row.agent.id();
        if (!seen.contains(id)) {
            seen.insert(id);
            unique.append(row);
        }
    }
    std::stable_sort(unique.begin(), unique.end(), [](const Keyed& a, const Keyed& b) { return a.order < b.order; });

    QList<HerdrAgent> result;
    result.reserve(unique.size());
    for (const Keyed& row : unique) {
        result.append(row.agent);
    }
    return result;
}
