#pragma once

#include "model/CodexRequest.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <optional>
#include <variant>

// What the Codex request worker tells its controller, in the order it happened.
namespace CodexRequestEvents {

// A connection attempt begins (no message), or a connection failed (its message).
struct Reset {
    QUuid epoch;
    std::optional<QString> message;
    bool operator==(const Reset&) const = default;
};
// A new server request of a joined conversation.
struct Received {
    CodexRequest request;
    bool operator==(const Received&) const = default;
};
// A pending request is over and must disappear.
struct Resolved {
    QUuid epoch;
    QString threadID;
    QByteArray wireID;
    bool operator==(const Resolved&) const = default;
};
// The answer to the request with this key was written to the socket.
struct Sent {
    QString key;
    bool operator==(const Sent&) const = default;
};
// A conversation has been joined.
struct Connected {
    QUuid epoch;
    QString threadID;
    bool operator==(const Connected&) const = default;
};
// The server refused to let this conversation be joined (for now): its reason.
struct Refused {
    QUuid epoch;
    QString threadID;
    QString message;
    bool operator==(const Refused&) const = default;
};
// A conversation was left or closed.
struct Disconnected {
    QUuid epoch;
    QString threadID;
    bool operator==(const Disconnected&) const = default;
};
// An answer was refused and nothing was sent.
struct Failed {
    QString key;
    QString message;
    bool operator==(const Failed&) const = default;
};
// A command or file-change item, as compact JSON with sorted keys.
struct Item {
    QUuid epoch;
    QString threadID;
    QString itemID;
    QByteArray json;
    bool operator==(const Item&) const = default;
};

} // namespace CodexRequestEvents

using CodexRequestEvent =
    std::variant<CodexRequestEvents::Reset, CodexRequestEvents::Received, CodexRequestEvents::Resolved,
                 CodexRequestEvents::Sent, CodexRequestEvents::Connected, CodexRequestEvents::Disconnected,
                 CodexRequestEvents::Failed, CodexRequestEvents::Item, CodexRequestEvents::Refused>;
