#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One pending Claude Code permission request or question, read from the hook's request line. Requests
// are the same when their ids are. Everything the cards show is worked out once, when the line is read.
struct ClaudePermissionRequest {
    struct Option {
        QString label;
        QString description;  // empty when absent
        bool operator==(const Option&) const = default;
    };
    struct Question {
        QString question;
        QString header;  // empty when absent
        QList<Option> options;
        bool multiSelect = false;
        int moreOptions = 0;  // options past `mostOptions`, left for the terminal
        bool operator==(const Question&) const = default;
    };

    QString id;         // fresh for every request line
    QString sessionID;  // the Claude Code conversation the request comes from
    QDateTime arrived;  // when the line was read; the hub measures the request's age from it
    QString tool;
    QString title;      // what is asked, in a few words
    QString detail;     // the tool's main argument, or its whole input as JSON; may be empty
    QStringList alwaysRules;  // the rules an always-allow answer adds, "Tool(content)" or "Tool"
    QList<Question> questions;  // only for "AskUserQuestion"
    int moreQuestions = 0;      // questions past `mostQuestions`, left for the terminal
    std::optional<QByteArray> input;        // the tool input, compact JSON
    std::optional<QByteArray> suggestions;  // the accepted permission suggestions, a compact JSON array

    bool operator==(const ClaudePermissionRequest& other) const { return id == other.id; }

    // What a person can answer in a card: a request may carry any number, and each is a row on screen.
    static constexpr int mostQuestions = 8;
    static constexpr int mostOptions = 32;

    // Reads one request line (the bytes received, line feed included). Nothing when it is not a JSON
    // object with text "session_id" and "tool_name". `arrived` is the shared clock's now.
    [[nodiscard]] static std::optional<ClaudePermissionRequest> parse(const QByteArray& line);
};
