#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QUuid>

#include <optional>

// One request of the Codex app server for the user's decision (an approval, questions, a connected
// app's form), as it arrived on one connection of the request worker. Pure values; no input or output.
struct CodexRequest {
    // One ready answer: its button title and the JSON result that answering with it sends.
    struct Choice {
        QString id;  // the Base64 text of `result`
        QString title;
        QByteArray result;
        bool operator==(const Choice&) const = default;
    };

    QUuid epoch;          // the worker connection it arrived on
    QByteArray wireID;    // its JSON-RPC id, written as JSON
    QString threadID;     // the conversation, exactly as the message gave it
    QString method;
    QByteArray payload;   // its params object, written as JSON

    bool operator==(const CodexRequest&) const = default;

    // A request of one of the recognised methods from the raw bytes of one message; nothing otherwise.
    [[nodiscard]] static std::optional<CodexRequest> parse(const QByteArray& message, const QUuid& epoch);
    // The key of a request with this epoch and wire id: the upper-case epoch, ":", the Base64 wire id.
    [[nodiscard]] static QString key(const QUuid& epoch, const QByteArray& wireID);

    [[nodiscard]] QString id() const { return key(epoch, wireID); }
    [[nodiscard]] QString title() const;
    // The ready answers in display order; empty when the request has none.
    [[nodiscard]] QList<Choice> choices() const;
};

Q_DECLARE_METATYPE(CodexRequest)
