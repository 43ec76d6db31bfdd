#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// A notification of the Codex app server that the request worker follows, read from the raw bytes of one
// message. Pure values; no input or output.
struct CodexNotification {
    enum class Kind { requestResolved, item, threadClosed, turnCompleted };

    Kind kind = Kind::threadClosed;
    QString threadID;
    QByteArray requestID;  // requestResolved: the request's JSON-RPC id, written as JSON
    QString itemID;        // item: the command or file change's id
    QByteArray item;       // item: the whole item as compact JSON with sorted keys
    QString turnID;        // turnCompleted

    bool operator==(const CodexNotification&) const = default;

    // "serverRequest/resolved", "item/started|updated|completed" of a kept item, "thread/closed" and
    // "turn/completed" with a text turn id, each with a text "threadId"; nothing for anything else.
    [[nodiscard]] static std::optional<CodexNotification> read(const QByteArray& message);
    // A command or file-change item with a text id: the items the request cards show.
    [[nodiscard]] static bool isKeptItem(const QJsonObject& item);
    // The "turnId" text of a request's params, if it has one.
    [[nodiscard]] static std::optional<QString> turnOf(const QByteArray& payload);
};
