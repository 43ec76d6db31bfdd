#include "platform/OutsideText.h"

#include <gtest/gtest.h>

namespace {

const QString fsi = QString(QChar(0x2068));
const QString pdi = QString(QChar(0x2069));

TEST(OutsideText, OneLineRemovesControlsAndIsolates)
{
    struct Case {
        QString in;
        QString out;
    };
    const Case cases[] = {
        {QStringLiteral("plain"), QStringLiteral("plain")},
        {QStringLiteral("<b>x</b> <img src=a>"), QStringLiteral("<b>x</b> <img src=a>")},
        {QStringLiteral("a\nb\r\nc\rd"), QStringLiteral("a b c d")},
        {QStringLiteral("tab\there"), QStringLiteral("tab here")},
        {QStringLiteral("\x1b]0;t\x07title\x1b[1m"), QStringLiteral("]0;ttitle[1m")},
        {QStringLiteral("del\x7f c1") + QChar(0x9b), QStringLiteral("del c1")},
        {QStringLiteral("ab") + QChar(0x202e) + QStringLiteral("cd") + pdi + QChar(0x2066), QStringLiteral("abcd")},
        {QStringLiteral("para") + QChar(0x2029) + QStringLiteral("next"), QStringLiteral("para next")},
        {QString(), QString()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OutsideText::line(c.in), fsi + c.out + pdi) << c.in.toStdString();
    }
}

TEST(OutsideText, BlockKeepsLinesAndIsolatesEachOne)
{
    EXPECT_EQ(OutsideText::block(QStringLiteral("one\r\ntwo\x1b\tx")),
              fsi + QStringLiteral("one") + pdi + QLatin1Char('\n') + fsi + QStringLiteral("two\tx") + pdi);
    EXPECT_EQ(OutsideText::stripped(QStringLiteral("a\r\nb") + QChar(0x202e) + QStringLiteral("\x01")),
              QStringLiteral("a\nb"));
}

} // namespace
