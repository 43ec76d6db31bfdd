#include "model/TypedText.h"

#include "model/HerdrProtocol.h"

namespace TypedText {

Result<QString> of(const QString& text)
{
    if (text.contains(QChar(0))) {
        return HerdrProtocol::failure(
            QStringLiteral("The message holds a NUL character, which cannot be sent. Your draft is kept."));
    }
    QString typed;
    typed.reserve(text.size());
    for (qsizetype index = 0; index < text.size(); ++index) {
        const char16_t unit = text.at(index).unicode();
        if (unit == u'\r') {
            // In a terminal a carriage return is the Enter key: it would send what came before on its own.
            typed += QLatin1Char('\n');
            if (index + 1 < text.size() && text.at(index + 1) == QLatin1Char('\n')) {
                ++index;
            }
            continue;
        }
        const bool control = unit < 0x20 || (unit >= 0x7F && unit <= 0x9F);
        if (!control || unit == u'\n' || unit == u'\t') {
            typed += QChar(unit);
        }
    }
    return typed;
}

QString nothingLeft()
{
    return QStringLiteral("Nothing was sent: the message holds only control characters. Your draft is kept.");
}

} // namespace TypedText
