#pragma once

#include <QString>

#include <optional>

// An agent's link to its conversation (HerdrClient::linkedReference) and its agent program: what the
// "/context" card asks to have read.
struct ContextLink {
    std::optional<QString> reference;
    std::optional<QString> kind;
    QString provider;
};

// What a linked conversation's file says: `linked` is false when the link names no conversation file;
// `tokens` is none when the file holds no count.
struct ContextReading {
    bool linked = false;
    std::optional<qint64> tokens;

    bool operator==(const ContextReading&) const = default;
};
