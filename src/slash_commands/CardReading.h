#pragma once

#include "model/ContextReading.h"
#include "model/ResumeEntry.h"
#include "platform/TaskHandle.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

// The command cards' reading of an agent's conversation files, done on the thread pool. A card owns its
// reading (HerdrClient::cardReading hands one out): a result arrives as one signal on the main thread,
// and is dropped when the reading is destroyed first (the card closed, another agent selected) or asked
// again. Main thread.
class CardReading final : public QObject {
    Q_OBJECT
public:
    explicit CardReading(QObject* parent = nullptr);
    // Drops a reading in flight.
    ~CardReading() override;

    // Lists `project`'s earlier Claude Code conversations but `excluding` (the agent's own), newest first,
    // at most 30; resumeListed follows once (connect first: a quick read may end before this returns).
    void listResumable(QString project, std::optional<QString> excluding);
    // Reads the context figures of the conversation `link` names; contextRead follows once (connect first:
    // a quick read may end before this returns).
    void readContext(ContextLink link);

signals:
    void resumeListed(const QList<ResumeEntry>& entries);
    void contextRead(const ContextReading& reading);

private:
    // Cancels the reading in flight and hands out the handle of the next.
    platform::TaskHandle restart();

    platform::TaskHandle m_task;
};
