#pragma once

#include "model/HerdrIntegration.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

class HerdrClient;
class HubTask;

// The hub's Herdr integrations: the last status Herdr printed, whether a check or an install runs, and the
// outcome sentence of the last one. Main thread only; owned by the hub. Each value is replaced only when
// it differs, then its signal and `changed` fire.
class IntegrationSetup final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<HerdrIntegration> integrations READ integrations NOTIFY integrationsChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(std::optional<QString> message READ message NOTIFY messageChanged)
public:
    static constexpr std::chrono::seconds commandTimeout{8};

    // `hub` resolves the Herdr program and lists the local agents; it must outlive this object.
    explicit IntegrationSetup(HerdrClient& hub, QObject* parent = nullptr);

    // Refreshes `integrations` in the background. Does nothing while busy or without a Herdr program.
    void checkIntegrations();
    // Installs `targets` one at a time, then reads the status again and reports in `message`. Does nothing
    // while busy, for an empty list, without a Herdr program, or when any name is not a known target listed
    // in `integrations`.
    void installIntegrations(const QStringList& targets);
    // The integrations worth installing now, in `integrations` order: every one that is not current,
    // except a "not installed" one whose program runs in no local Herdr pane.
    [[nodiscard]] QStringList recommendedIntegrations() const;

    [[nodiscard]] const QList<HerdrIntegration>& integrations() const { return m_integrations; }
    // Also published by agent creation, which reads the status on its own.
    void setIntegrations(const QList<HerdrIntegration>& integrations);
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] const std::optional<QString>& message() const { return m_message; }

signals:
    void integrationsChanged();
    void busyChanged();
    void messageChanged();
    // Any of the above.
    void changed();

private:
    static QCoro::Task<> check(HubTask task, QString program);
    static QCoro::Task<> install(HubTask task, QString program, QStringList targets);
    void setBusy(bool busy);
    void setMessage(const std::optional<QString>& message);

    HerdrClient& m_hub;
    QList<HerdrIntegration> m_integrations;
    bool m_busy = false;
    std::optional<QString> m_message;
};
