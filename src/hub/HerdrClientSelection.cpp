#include "hub/HerdrClient.h"

#include "platform/Clock.h"

// Choosing the selected agent. Following its terminal text and conversation is added with the output reader.

void HerdrClient::select(const HerdrAgent& agent, bool markSeen)
{
    const HerdrAgent target = openingAgent(agent);
    const QString id = target.id();
    if (markSeen) {
        QHash<QString, QDateTime> seen = m_seenAt;
        seen.insert(id, platform::now());
        publish(m_seenAt, seen, &HerdrClient::seenAtChanged);
    }
    if (m_selectedID == id) {
        return;
    }
    const QString key = historyKey(target);
    m_displayedHistoryKey = key;
    const auto history = m_historyCache.constFind(key);
    const bool hasHistory = history != m_historyCache.constEnd();
    publish(m_transcript, hasHistory ? history->messages : QList<AgentTranscriptMessage>{},
            &HerdrClient::transcriptChanged);
    publish(m_sessionDetails, hasHistory ? history->details : AgentSessionDetails{}, &HerdrClient::sessionDetailsChanged);
    publish(m_transcriptNotice, std::optional<QString>{}, &HerdrClient::transcriptNoticeChanged);
    const auto text = m_outputCache.constFind(key);
    const bool hasText = text != m_outputCache.constEnd();
    publish(m_visibleOutput, hasText ? *text : QString(), &HerdrClient::visibleOutputChanged);
    publish(m_output, hasText ? *text : QString(), &HerdrClient::outputChanged);
    publish(m_hasLoadedOutput, hasText, &HerdrClient::hasLoadedOutputChanged);
    publish(m_outputError, std::optional<QString>{}, &HerdrClient::outputErrorChanged);
    publish(m_selectedID, std::optional<QString>(id), &HerdrClient::selectedIDChanged);
}

void HerdrClient::reconcileSelection()
{
    if (!m_selectedID) {
        return;
    }
    const QList<HerdrAgent> all = inventory().all;
    const QString selected = *m_selectedID;
    const auto found =
        std::find_if(all.cbegin(), all.cend(), [&](const HerdrAgent& agent) { return agent.id() == selected; });
    if (found != all.cend()) {
        const HerdrAgent opening = openingAgent(*found);
        if (opening.id() != found->id()) {
            select(opening, true);
        }
        return;
    }
    platform::cancelAndClear(m_outputTask);
    if (m_historyTask) {
        m_historyTask->cancel();
    }
    m_historyTicket = QUuid::createUuid();
    m_historyInFlight.reset();
    clearSelectionContent();
}

void HerdrClient::stopSelectedOutput() { platform::cancelAndClear(m_outputTask); }
