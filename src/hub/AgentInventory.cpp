/*
 * Merges the agents of four sources into one list and splits off the live Codex conversations that
 * need no row of their own. The result is cached until invalidate drops it, rebuilds it for the
 * lights and drafts, and then signals the change. The hard part is telling which conversation a
 * Codex terminal runs: by its reference when it has one, otherwise by folder and exclusion in
 * candidates(), on which the stricter questions of this class build.
 */
#include "hub/AgentInventory.h"

#include "hub/AgentTitles.h"
#include "hub/DraftStore.h"
#include "hub/HerdrClient.h"
#include "hub/LightTracker.h"
#include "hub/Publish.h"
#include "local_agents/ExternalAgents.h"
#include "model/AgentProvider.h"
#include "preferences/SkelbrunePreferences.h"

#include <QDir>

#include <algorithm>

namespace {

const QString codexLiveSession = QStringLiteral("codex-live");

// Such a terminal names no conversation, so the one it runs can only be inferred from its folder.
bool unnamedCodexTerminal(const HerdrAgent& row)
{
    return row.isExternal() && !row.herdrOwned && providerOfProgram(row.provider) == AgentProvider::codex
        && !HerdrClient::migrationReference(row);
}

// A folder nobody reported matches any.
bool sameFolder(const QString& a, const QString& b)
{
    // cleanPath works on the text alone: "/a/b/" equals "/a/./b", but symbolic links are not
    // followed.
    return a.isEmpty() || b.isEmpty() || QDir::cleanPath(a) == QDir::cleanPath(b);
}

} // namespace

HerdrClient::Inventory AgentInventory::inventory() const
{
    if (!m_cache) {
        m_cache = build();
    }
    return *m_cache;
}

HerdrClient::Inventory AgentInventory::build() const
{
    HerdrClient::Inventory inventory;
    inventory.all = merge();

    // The conversations a terminal already stands for, by its reference or, failing that, as its
    // sole possible one. Their live rows stay in the primary list.
    QSet<QString> terminalConversations;
    for (const auto* list : {&m_agents, &m_externalAgents}) {
        for (const HerdrAgent& agent : *list) {
            if (providerOfProgram(agent.provider) != AgentProvider::codex) {
                continue;
            }
            if (const auto key = HerdrClient::migrationReference(agent)) {
                terminalConversations.insert(*key);
            } else if (const auto live = soleLiveConversation(agent)) {
                terminalConversations.insert(live->paneID);
            }
        }
    }
    for (const HerdrAgent& agent : std::as_const(inventory.all)) {
        const bool loadedOnly =
            !agent.machine && agent.session == codexLiveSession && !terminalConversations.contains(agent.paneID);
        // One that asks the user is listed all the same when no terminal's row can stand for it (its TUI's
        // row is linked to another conversation, or several TUIs of its folder may be running it, or none
        // runs it): a request nobody sees waits for ever.
        const bool unseen = loadedOnly && agent.agentState() == AgentState::blocked && !toldToATerminal(agent);
        (loadedOnly && !unseen ? inventory.loadedCodex : inventory.primary).append(agent);
    }
    return inventory;
}

QList<HerdrAgent> AgentInventory::merge() const
{
    // Maps a row's id to its conversation. A stated link goes before an inferred one, and for an
    // id in both lists the entry of m_agents wins, as that list is read first.
    QHash<QString, QString> references;
    for (const auto* list : {&m_agents, &m_externalAgents}) {
        for (const HerdrAgent& agent : *list) {
            std::optional<QString> linked = HerdrClient::linkedReference(agent).first;
            if (!linked) {
                if (const auto live = soleLiveConversation(agent)) {
                    linked = live->paneID;
                }
            }
            const QString id = agent.id();
            if (linked && !references.contains(id)) {
                references.insert(id, *linked);
            }
        }
    }

    QSet<QString> liveIDs;
    for (const HerdrAgent& live : m_codexAgents) {
        liveIDs.insert(live.paneID);
    }

    // Conversation keys of the local Codex panes, worked out once.
    QList<std::pair<HerdrAgent, std::optional<QString>>> codexPanes;
    QList<HerdrAgent> managed;
    for (const HerdrAgent& agent : m_agents) {
        if (providerOfProgram(agent.provider) != AgentProvider::codex) {
            managed.append(agent);
            continue;
        }
        const auto key = HerdrClient::migrationReference(agent);
        codexPanes.append({agent, key});
        // A pane whose conversation is live is left out here, because the loop below adds one row
        // for both. It stays in codexPanes, which supplies the title.
        if (!key || !liveIDs.contains(*key)) {
            managed.append(agent);
        }
    }

    for (const HerdrAgent& live : m_codexAgents) {
        // A pane without a key holds an empty optional, which equals no id, so it is never taken
        // for a twin.
        const auto twin = std::find_if(codexPanes.cbegin(), codexPanes.cend(),
                                       [&](const auto& pane) { return pane.second == live.paneID; });
        if (twin == codexPanes.cend()) {
            managed.append(live);
            continue;
        }
        // Identity, state and folder come from the live conversation, the title from the
        // terminal's pane.
        managed.append(HerdrAgent{
            .machine = std::nullopt,
            .externalProcess = std::nullopt,
            .acceptsDirectInput = live.acceptsDirectInput,
            .herdrOwned = false,
            .paneID = live.paneID,
            .session = live.session,
            .transcriptReference = live.transcriptReference,
            .transcriptKind = live.transcriptKind,
            .terminalID = std::nullopt,
            .title = AgentTitles::shown(twin->first),
            .provider = live.provider,
            .state = live.state,
            .context = live.context,
            .since = std::nullopt,
        });
    }

    QList<HerdrAgent> all = ExternalAgents::merge(managed, m_externalAgents, references);
    // Remote agents join after the merge, so they are never matched with local rows.
    all.append(m_remoteAgents);
    for (HerdrAgent& agent : all) {
        agent.userTitle = AgentTitles::stored(agent.id());
        // A terminal that may be running any of several conversations needs the user while one of them
        // asks; the conversations themselves stay off the list, so the request counts once. A conversation
        // another such terminal of the folder may be running too is listed as its own row instead.
        if (unnamedCodexTerminal(agent) && !references.contains(agent.id())) {
            const QList<HerdrAgent> running = toldCandidates(agent);
            if (std::any_of(running.cbegin(), running.cend(),
                            [](const HerdrAgent& live) { return live.agentState() == AgentState::blocked; })) {
                // This changes the merged copy alone; the source lists keep the reported state, so
                // the mark is gone from the next build once nobody asks.
                agent.state = QStringLiteral("blocked");
            }
        }
    }
    return all;
}

// An agent with a machine depends on that machine's connection, any other on the local one; no
// agent counts as not connected.
bool AgentInventory::agentConnected(const std::optional<HerdrAgent>& agent) const
{
    if (!agent) {
        return false;
    }
    if (agent->machine) {
        return m_connectedMachines.contains(agent->machine->id);
    }
    return m_connected;
}

// Finds what to open for a row. A Codex terminal without a reference gives its sole possible
// conversation, else the single one that asks the user, else itself. One with a reference gives
// that conversation while it is live, else itself.
HerdrAgent AgentInventory::openingAgent(const HerdrAgent& agent) const
{
    if (!agent.isExternal() || agent.herdrOwned || providerOfProgram(agent.provider) != AgentProvider::codex) {
        return agent;
    }
    const auto key = HerdrClient::migrationReference(agent);
    if (!key) {
        if (const auto sole = soleLiveConversation(agent)) {
            return *sole;
        }
        return askingConversation(agent).value_or(agent);
    }
    for (const HerdrAgent& live : m_codexAgents) {
        if (live.paneID == *key) {
            return live;
        }
    }
    return agent;
}

// The live conversations a terminal without a reference may be running; for any other row the list
// is empty, so callers need not check first.
QList<HerdrAgent> AgentInventory::candidates(const HerdrAgent& agent) const
{
    if (!unnamedCodexTerminal(agent)) {
        return {};
    }
    QList<HerdrAgent> result;
    for (const HerdrAgent& live : m_codexAgents) {
        // The TUI starts its conversations in its own folder: one elsewhere belongs to another program.
        if (!live.acceptsDirectInput || !sameFolder(agent.context, live.context)) {
            continue;
        }
        // A conversation that another Codex row names in its reference is taken. With A and B live
        // in one folder and a pane that refers to A, only B remains.
        bool claimed = false;
        for (const auto* list : {&m_agents, &m_externalAgents}) {
            for (const HerdrAgent& other : *list) {
                claimed = claimed
                    || (other.id() != agent.id() && providerOfProgram(other.provider) == AgentProvider::codex
                        && HerdrClient::migrationReference(other) == live.paneID);
            }
        }
        if (!claimed) {
            result.append(live);
        }
    }
    return result;
}

// Stricter than a single candidate: no other unnamed terminal may share the conversation's folder.
// Two terminals in one folder with one conversation each have one candidate, yet both get nothing,
// since either may be running it. A terminal with no known folder matches any folder and so blocks
// this too.
std::optional<HerdrAgent> AgentInventory::soleLiveConversation(const HerdrAgent& agent) const
{
    const QList<HerdrAgent> found = candidates(agent);
    if (found.size() != 1) {
        return std::nullopt;
    }
    for (const HerdrAgent& other : m_externalAgents) {
        const bool shares = sameFolder(other.context, found.first().context);
        if (other.id() != agent.id() && unnamedCodexTerminal(other) && shares) {
            return std::nullopt;
        }
    }
    return found.first();
}

// Keeps the candidates that no other external terminal has as well. Unlike soleLiveConversation it
// may return several, so it can tell that a terminal needs the user without knowing which
// conversation it shows.
QList<HerdrAgent> AgentInventory::toldCandidates(const HerdrAgent& agent) const
{
    QList<HerdrAgent> told = candidates(agent);
    told.removeIf([&](const HerdrAgent& live) {
        return std::any_of(m_externalAgents.cbegin(), m_externalAgents.cend(), [&](const HerdrAgent& other) {
            return other.id() != agent.id() && candidates(other).contains(live);
        });
    });
    return told;
}

// The same question from the conversation's side: exactly one terminal must have it as a
// candidate. With none, or with two or more, no terminal's row can speak for it, and build() lists
// it by itself when it asks.
bool AgentInventory::toldToATerminal(const HerdrAgent& live) const
{
    int terminals = 0;
    for (const HerdrAgent& terminal : m_externalAgents) {
        terminals += candidates(terminal).contains(live) ? 1 : 0;
    }
    return terminals == 1;
}

std::optional<HerdrAgent> AgentInventory::askingConversation(const HerdrAgent& agent) const
{
    std::optional<HerdrAgent> asking;
    for (const HerdrAgent& live : toldCandidates(agent)) {
        if (live.agentState() == AgentState::blocked) {
            // A second asking conversation makes the choice ambiguous, so neither is returned.
            if (asking) {
                return std::nullopt;
            }
            asking = live;
        }
    }
    return asking;
}

void AgentInventory::noteStates()
{
    // The lights may not exist. They follow the primary list, while drafts get all rows, including
    // conversations left off that list.
    if (m_hub.m_lights) {
        m_hub.m_lights->observeStates(inventory().primary);
    }
    // Drafts follow the agent listed under an id, not the id.
    m_hub.m_draftStore->noteListed(inventory().all);
}

void AgentInventory::invalidate()
{
    // The order matters: noteStates() reads the inventory and would see the old one if the cache
    // were still there, and listeners to the signals find the new one already built.
    m_cache.reset();
    noteStates();
    emit m_hub.inventoryChanged();
    emit m_hub.changed();
}

void AgentInventory::setAgents(const QList<HerdrAgent>& agents)
{
    publishSource(m_agents, agents, &HerdrClient::agentsChanged);
}

void AgentInventory::setExternalAgents(const QList<HerdrAgent>& agents)
{
    publishSource(m_externalAgents, agents, &HerdrClient::externalAgentsChanged);
}

void AgentInventory::setCodexAgents(const QList<HerdrAgent>& agents)
{
    publishSource(m_codexAgents, agents, &HerdrClient::codexAgentsChanged);
}

void AgentInventory::setRemoteAgents(const QList<HerdrAgent>& agents)
{
    publishSource(m_remoteAgents, agents, &HerdrClient::remoteAgentsChanged);
}

void AgentInventory::setConnectedMachines(const QSet<QString>& machineIDs)
{
    // build() and merge() do not read this set; it serves agentConnected().
    publishValue(m_connectedMachines, machineIDs, m_hub, &HerdrClient::connectedMachinesChanged);
}

void AgentInventory::setInventoryComplete(bool complete)
{
    // No signal of its own goes with this flag, unlike the other sources.
    publishSource(m_inventoryComplete, complete);
}

void AgentInventory::setConnected(bool connected)
{
    publishSource(m_connected, connected, &HerdrClient::connectedChanged);
}
