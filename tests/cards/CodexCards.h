#pragma once

#include "bridges/CodexRequest.h"
#include "bridges/CodexRequestControllerInterface.h"

#include <QJsonDocument>
#include <QJsonObject>

// A controller whose published state a test sets, and which records the answers it takes exactly as
// the real one lets them through: listed, joined and not yet sent.
class SpyController final : public CodexRequestControllerInterface {
public:
    QList<CodexRequest> m_requests;
    QSet<QString> m_sent;
    QSet<QString> m_connected;
    QHash<QString, QByteArray> m_details;
    std::optional<QString> m_error;
    QHash<QString, QString> m_replyErrors;
    QList<QByteArray> answered;

    void start(const QString&) override {}
    void stop() override {}
    void watch(const QSet<QString>&) override {}
    void answer(const CodexRequest& request, const QByteArray& result) override
    {
        if (!m_requests.contains(request) || !m_connected.contains(request.threadID) || m_sent.contains(request.id())) {
            return;
        }
        m_sent.insert(request.id());
        answered.append(result);
        emit changed();
    }
    [[nodiscard]] QList<CodexRequest> requests() const override { return m_requests; }
    [[nodiscard]] QSet<QString> sent() const override { return m_sent; }
    [[nodiscard]] QSet<QString> connectedThreads() const override { return m_connected; }
    [[nodiscard]] QHash<QString, QByteArray> details() const override { return m_details; }
    [[nodiscard]] std::optional<QString> error() const override { return m_error; }
    [[nodiscard]] QHash<QString, QString> replyErrors() const override { return m_replyErrors; }

    // Lists a request of `method` with `params` (JSON) on thread "t1", joined.
    CodexRequest add(const QString& method, const QByteArray& params, int wire = 1)
    {
        CodexRequest request{QUuid::fromString(QStringLiteral("{6f1c1a52-0d0e-4a52-9d39-0c2f4f0c2b11}")),
                             QByteArray::number(wire), QStringLiteral("t1"), method, params};
        m_requests.append(request);
        m_connected.insert(QStringLiteral("t1"));
        emit changed();
        return request;
    }
    void publish() { emit changed(); }
};
