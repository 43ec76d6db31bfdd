/*
 * Reads and writes the JSON lines of a terminal stream. Received chunks collect in a LineBuffer,
 * and each line taken from it can go to frame(), which yields the output bytes or a failure. The
 * writing functions build one record each and finish it through line(). They check none of their
 * arguments, so keeping to the limits is up to the caller.
 */
#include "terminal_session/HerdrTerminalProtocol.h"

#include "model/HerdrProtocol.h"
#include "platform/JsonWriter.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cmath>

namespace HerdrTerminalProtocol {

namespace {

const QString kType = QStringLiteral("type");

// A whole number from 1 to the size limit; 80.0 counts, 80.5 does not.
bool wholeSize(const QJsonValue& value)
{
    if (!value.isDouble()) {
        return false;
    }
    const double number = value.toDouble();
    // Compared as a double, so a huge number is refused without a cast to int that could overflow.
    return std::floor(number) == number && number >= 1 && number <= sizeLimit;
}

// Standard Base64 with padding, nothing else.
std::optional<QByteArray> base64(const QJsonValue& value)
{
    if (!value.isString()) {
        return std::nullopt;
    }
    const auto decoded =
        QByteArray::fromBase64Encoding(value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Qt's decoder accepts missing padding, hence the check of the length: `QQ==` decodes to `A`,
    // while `QQ` is refused. An empty string passes and gives no bytes.
    if (!decoded || value.toString().size() % 4 != 0) {
        return std::nullopt;
    }
    return *decoded;
}

QByteArray line(const QJsonObject& record) { return platform::JsonWriter::write(record) + '\n'; }

} // namespace

Result<QByteArray> frame(const QByteArray& text)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (document.isNull()) {
        return HerdrProtocol::unreadable(error);
    }
    if (!document.isObject()) {
        return HerdrProtocol::failure(QStringLiteral("Invalid terminal stream record."));
    }
    const QJsonObject record = document.object();
    const QJsonValue type = record.value(kType);
    // A regular close is a failure too, so the caller learns of the end and its reason the same
    // way as of an error.
    if (type == QJsonValue(QStringLiteral("terminal.closed"))) {
        const QJsonValue reason = record.value(QStringLiteral("reason"));
        return HerdrProtocol::failure(reason.isString() ? reason.toString() : QStringLiteral("Terminal stream closed."));
    }
    // Width and height are only checked, not returned. A missing key reads as undefined and fails
    // these tests like a wrong value.
    if (type == QJsonValue(QStringLiteral("terminal.frame"))
        && record.value(QStringLiteral("encoding")) == QJsonValue(QStringLiteral("ansi"))
        && wholeSize(record.value(QStringLiteral("width"))) && wholeSize(record.value(QStringLiteral("height")))) {
        if (auto bytes = base64(record.value(QStringLiteral("bytes")))) {
            return *bytes;
        }
    }
    return HerdrProtocol::failure(QStringLiteral("Unsupported terminal stream. Update Herdr on this machine."));
}

QByteArray input(const QByteArray& bytes)
{
    // Base64 carries bytes that a JSON string could not hold as they are, and its ASCII output
    // makes the Latin-1 conversion lossless.
    return line({{kType, QStringLiteral("terminal.input")}, {QStringLiteral("bytes"), QString::fromLatin1(bytes.toBase64())}});
}

QByteArray resize(int cols, int rows)
{
    return line({{kType, QStringLiteral("terminal.resize")}, {QStringLiteral("cols"), cols}, {QStringLiteral("rows"), rows}});
}

QByteArray scroll(const QString& direction)
{
    return line({{kType, QStringLiteral("terminal.scroll")},
                 {QStringLiteral("direction"), direction},
                 {QStringLiteral("lines"), scrollLines}});
}

QByteArray mouse(const QString& action, int column, int row, int modifiers)
{
    return line({{kType, QStringLiteral("terminal.mouse")},
                 {QStringLiteral("action"), action},
                 {QStringLiteral("button"), QStringLiteral("left")},
                 {QStringLiteral("column"), column},
                 {QStringLiteral("row"), row},
                 {QStringLiteral("modifiers"), modifiers}});
}

QByteArray release() { return line({{kType, QStringLiteral("terminal.release")}}); }

bool LineBuffer::append(const QByteArray& chunk)
{
    // Counts only bytes not yet taken, and tests before the chunk is stored.
    if (size() + chunk.size() > receiveLimit) {
        clear();
        return false;
    }
    // Taken bytes are removed only once they make up half of the buffer, so that small lines don't
    // each move the rest: with 100 bytes held, 40 taken ones stay and 50 go.
    if (m_start > 0 && m_start >= m_bytes.size() / 2) {
        m_bytes.remove(0, m_start);
        m_start = 0;
    }
    m_bytes.append(chunk);
    return true;
}

std::optional<QByteArray> LineBuffer::takeLine()
{
    for (;;) {
        const qsizetype end = m_bytes.indexOf('\n', m_start);
        if (end < 0) {
            return std::nullopt;
        }
        QByteArray taken = m_bytes.mid(m_start, end - m_start);
        m_start = end + 1;
        // With everything taken, the buffer empties without moving bytes; `taken` is its own copy
        // and survives that.
        if (m_start == m_bytes.size()) {
            clear();
        }
        // An empty line sends the loop on to the next one, so two line feeds before `ab` and its
        // own line feed yield just `ab`.
        if (!taken.isEmpty()) {
            return taken;
        }
    }
}

void LineBuffer::clear()
{
    m_bytes.clear();
    m_start = 0;
}

} // namespace HerdrTerminalProtocol
