#pragma once

#include "hub/ProviderUsageSources.h"
#include "model/ProviderUsage.h"
#include "platform/TaskHandle.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

class HubTask;

// The hub's usage loop: every 30 seconds asks the Codex app server for its row, gathers the providers in
// use and rebuilds the ranked rows, announcing them only when they change. It runs on the main thread
// from `start` until the object is destroyed.
class ProviderUsageLoop final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds period{30};

    // The Codex row from the app server; nothing when it cannot be reached or the request fails.
    using CodexUsage = std::function<QCoro::Task<std::optional<ProviderUsage>>()>;

    struct Sources {
        CodexUsage codexUsage;
        // The provider text of every agent of the hub's full list.
        std::function<QSet<QString>()> activeProviders;
        // The agent-program catalogue in display order.
        QList<ProviderUsageSources::CatalogueEntry> catalogue;
        // The tool lookup.
        ProviderUsageSources::ProgramFinder installed;
    };

    explicit ProviderUsageLoop(Sources sources, QObject* parent = nullptr);
    ~ProviderUsageLoop() override;

    // Starts the loop with a pass at once; later calls do nothing. Never call it in fixture mode.
    void start();
    [[nodiscard]] bool isStarted() const { return m_started; }

    // The last rows built; empty until the first pass ends.
    [[nodiscard]] const QList<ProviderUsage>& rows() const { return m_rows; }

signals:
    // After a pass whose rows differ from the previous ones.
    void rowsChanged(const QList<ProviderUsage>& rows);

private:
    static QCoro::Task<> run(HubTask task);
    void publish(const std::optional<ProviderUsage>& codexRow);

    Sources m_sources;
    QList<ProviderUsage> m_rows;
    bool m_started = false;
    // Cancelled at the loop's end, so its wait leaves the clock at once.
    platform::TaskHandle m_task;
};
