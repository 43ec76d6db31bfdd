#pragma once

#include <QString>

#include <utility>
#include <variant>

// What went wrong, for callers that act on it; the sentence is for the user alone and is never parsed.
enum class FailureKind {
    other,
    notStarted,        // the program never started: nothing it was given reached anyone
    errorReply,        // the peer understood the request and answered it with an error
    automationDenied,  // the system refused to let us drive the terminal
    placeNotFound,     // the agent's tab or pane isn't there
    ambiguousPlace,    // more than one tab matches the agent
    tooLong,           // refused before sending: longer than the route carries
    nothingToSend,     // nothing would remain to type once control characters are removed
    paneInMode,        // the pane shows a tmux mode, which would take the keys itself
    unconfirmed,       // typed, but not seen in the program's input line, so not submitted
    unconfirmedSubmit, // typed and submitted, but not seen to leave the input line: it may have gone
    terminalNotHeld,   // nothing typed: the agent does not hold its terminal (suspended, or in the background)
    keysTaken,         // typed, and the program took it as keys and moved on: no Enter was pressed
    paneChanged,       // nothing typed: the input line holds other text, or the screen moved since the last try
    cancelled,         // the work was called off (its owner went, or a newer request replaced it)
    uncertain,         // a change was sent and no answer came: it may or may not have been done
};

// A failure that can reach the user: one complete sentence, shown unchanged.
struct Failure {
    QString domain;
    int code = 0;
    QString message;
    FailureKind kind = FailureKind::other;

    [[nodiscard]] const QString& description() const { return message; }
    bool operator==(const Failure&) const = default;
};

// The failure of work that was called off. Its kind, not its sentence, tells it from the others.
[[nodiscard]] inline Failure cancelledFailure(QString sentence = QStringLiteral("The operation was cancelled."))
{
    return Failure{QStringLiteral("Skelbrune.Cancelled"), 1, std::move(sentence), FailureKind::cancelled};
}

// A value or the failure that prevented it. Errors are values; nothing throws across the event loop.
template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : m_state(std::move(value)) {}            // NOLINT(google-explicit-constructor)
    Result(Failure failure) : m_state(std::move(failure)) {}  // NOLINT(google-explicit-constructor)

    [[nodiscard]] bool ok() const { return std::holds_alternative<T>(m_state); }
    explicit operator bool() const { return ok(); }

    [[nodiscard]] const T& value() const& { return std::get<T>(m_state); }
    [[nodiscard]] T& value() & { return std::get<T>(m_state); }
    [[nodiscard]] T&& value() && { return std::get<T>(std::move(m_state)); }
    [[nodiscard]] const T* operator->() const { return &value(); }
    [[nodiscard]] const T& operator*() const& { return value(); }

    [[nodiscard]] const Failure& failure() const { return std::get<Failure>(m_state); }
    [[nodiscard]] const QString& error() const { return failure().message; }

private:
    std::variant<T, Failure> m_state;
};

// For operations that return nothing but may fail.
struct Done {
    bool operator==(const Done&) const = default;
};
using Status = Result<Done>;
