#pragma once

#include "bridges/ClaudePermissionServerInterface.h"
#include "bridges/CodexRequestControllerInterface.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

// Stand-ins for the two bridges the hub holds, for tests that run the hub without a permission socket or a
// Codex app server: each lists what the test puts in it and tells the test, through optional hooks, what
// the hub asked of it.

class StubPermissions final : public ClaudePermissionServerInterface {
public:
    QList<ClaudePermissionRequest> listed;  // what `requests` returns
    std::function<void()> onStart;
    std::function<void()> onStop;
    // Called for every finished request, answered ones included (with no decision).
    std::function<void(const ClaudePermissionRequest&, const std::optional<QJsonObject>&)> onFinish;
    QList<ClaudePermissionAnswer> answers;  // every answer given, in order

    [[nodiscard]] QList<ClaudePermissionRequest> requests() const override { return listed; }
    // An answer finishes the request, as the real server's does.
    void answer(const ClaudePermissionRequest& request, const ClaudePermissionAnswer& given) override
    {
        answers.append(given);
        finish(request, std::nullopt);
    }
    void finish(const ClaudePermissionRequest& request, const std::optional<QJsonObject>& decision) override
    {
        listed.removeIf([&](const ClaudePermissionRequest& each) { return each.id == request.id; });
        if (onFinish) {
            onFinish(request, decision);
        }
        emit requestsChanged();
    }
    void start() override
    {
        if (onStart) {
            onStart();
        }
    }
    void stop() override
    {
        if (onStop) {
            onStop();
        }
    }
};

class StubCodexRequests final : public CodexRequestControllerInterface {
public:
    explicit StubCodexRequests(QSet<QString> connected = {}) : connected(std::move(connected)) {}

    QList<CodexRequest> listed;
    QSet<QString> sentKeys;
    QSet<QString> connected;
    QHash<QString, QByteArray> itemDetails;
    std::optional<QString> failure;
    QHash<QString, QString> refusals;
    QHash<QString, QString> refusedJoins;
    QList<QByteArray> answered;  // the results of the answers that went out, in order
    std::function<void(const QString& socketPath)> onStart;
    std::function<void()> onStop;
    std::function<void(const QSet<QString>&)> onWatch;
    Watched lastWatched;

    void start(const QString& socketPath) override
    {
        if (onStart) {
            onStart(socketPath);
        }
    }
    void stop() override
    {
        if (onStop) {
            onStop();
        }
    }
    void watch(const Watched& conversations) override
    {
        lastWatched = conversations;
        if (onWatch) {
            const auto ids = conversations.keys();
            onWatch(QSet<QString>(ids.cbegin(), ids.cend()));
        }
    }
    // Sends only what the real controller would: a listed, joined request not answered yet.
    void answer(const CodexRequest& request, const QByteArray& result) override
    {
        if (!listed.contains(request) || !connected.contains(request.threadID) || sentKeys.contains(request.id())) {
            return;
        }
        sentKeys.insert(request.id());
        answered.append(result);
        emit changed();
    }
    [[nodiscard]] QList<CodexRequest> requests() const override { return listed; }
    [[nodiscard]] QSet<QString> sent() const override { return sentKeys; }
    [[nodiscard]] QSet<QString> connectedThreads() const override { return connected; }
    [[nodiscard]] QHash<QString, QByteArray> details() const override { return itemDetails; }
    [[nodiscard]] std::optional<QString> error() const override { return failure; }
    [[nodiscard]] QHash<QString, QString> replyErrors() const override { return refusals; }
    [[nodiscard]] QHash<QString, QString> refusedThreads() const override { return refusedJoins; }

    // Lists a request of `method` with `params` (JSON) on conversation "t1", joined.
    CodexRequest add(const QString& method, const QByteArray& params, int wire = 1)
    {
        CodexRequest request{QUuid::fromString(QStringLiteral("{6f1c1a52-0d0e-4a52-9d39-0c2f4f0c2b11}")),
                             QByteArray::number(wire), QStringLiteral("t1"), method, params};
        listed.append(request);
        connected.insert(QStringLiteral("t1"));
        emit changed();
        return request;
    }
    void publish() { emit changed(); }
};
