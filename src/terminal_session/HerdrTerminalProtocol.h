#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The line records of the live terminal's control stream, both ways: one compact JSON object and a line
// feed per record. Pure; callable from any thread.
namespace HerdrTerminalProtocol {

inline constexpr qsizetype inputLimit = 1'000'000;          // raw bytes of one "terminal.input"
inline constexpr qsizetype receiveLimit = 16'777'216;       // unsplit output waiting for its line feed
inline constexpr int sizeLimit = 1000;                       // columns, rows, width, height: 1 to this
inline constexpr int scrollLines = 12;

// The output bytes of one received "terminal.frame" line (without its line feed). Every other line
// fails: "terminal.closed" with its reason, an array as an invalid record, anything else as unsupported;
// a line that is not JSON with the parser's own sentence.
[[nodiscard]] Result<QByteArray> frame(const QByteArray& line);

// Whether `value` fits a size key of a record.
[[nodiscard]] constexpr bool validSize(int value) { return value >= 1 && value <= sizeLimit; }

// The records Skelbrune writes, each a finished line ending in a line feed.
[[nodiscard]] QByteArray input(const QByteArray& bytes);
[[nodiscard]] QByteArray resize(int cols, int rows);
[[nodiscard]] QByteArray scroll(const QString& direction);
[[nodiscard]] QByteArray mouse(const QString& action, int column, int row, int modifiers);
[[nodiscard]] QByteArray release();

// Received output not yet split into lines. Feed chunks with append(), then take lines until none is left.
class LineBuffer final {
public:
    // False, with the buffer emptied, when the chunk makes more than `receiveLimit` bytes wait.
    [[nodiscard]] bool append(const QByteArray& chunk);
    // The next complete line without its line feed; empty lines are skipped. Nothing when no line feed waits.
    [[nodiscard]] std::optional<QByteArray> takeLine();
    void clear();
    [[nodiscard]] qsizetype size() const { return m_bytes.size() - m_start; }

private:
    QByteArray m_bytes;
    qsizetype m_start = 0;  // bytes before it are already taken
};

} // namespace HerdrTerminalProtocol
