/*
 * Feeds hostile or awkward strings to the OutsideText functions and compares the exact text that
 * comes back. The first tests cover cleaning: control and direction characters go, line breaks
 * become spaces or plain newlines, and right-to-left lines are wrapped in isolates unless the text
 * is meant to be selected. The later ones cover cutting text to a limit counted in UTF-16 units,
 * from the end or from the start, with a note of how much was left out. The functions are called
 * independently, so no order between the tests matters.
 */
#include "platform/OutsideText.h"

#include <gtest/gtest.h>

namespace {

// U+2068 opens an isolate whose direction follows its first strong character, and U+2069 closes
// it.
const QString fsi = QString(QChar(0x2068));
const QString pdi = QString(QChar(0x2069));

TEST(OutsideText, OneLineRemovesControlsAndIsolates)
{
    struct Case {
        QString in;
        QString out;
    };
    // "\r\n" becomes one space, not two. Only the escape and bell characters of a terminal
    // sequence go, so its printable rest stays: ESC ]0;t BEL title leaves "]0;ttitle". Markup
    // passes through unchanged, and direction characters already in the input are dropped.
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
        EXPECT_EQ(OutsideText::line(c.in), c.out) << c.in.toStdString();
    }
}

// Only text that runs right to left can reorder what surrounds it, so only it is isolated: the isolates are
// in no font the app ships, and a machine's fallback font for them can be taller than the app's own line.
TEST(OutsideText, OnlyRightToLeftTextIsIsolated)
{
    const QString hebrew = QString::fromUtf8("\u05e9\u05dc\u05d5\u05dd");
    const QString arabicDigits = QString::fromUtf8("\u0661\u0662");
    // Stored as a surrogate pair, so a check that looked at single UTF-16 units would not see its
    // direction.
    const QString adlam = QString::fromUcs4(U"\U0001E900");  // right to left, outside the first plane
    // The emoji is a surrogate pair as well, which shows that a pair alone does not cause
    // isolation.
    const QString ltr[] = {QStringLiteral("plain 12 + ~/x"), QString::fromUtf8("caf\u00e9 \u2026 \u4e2d\u6587 \U0001F600")};
    for (const QString& text : ltr) {
        EXPECT_EQ(OutsideText::line(text), text) << text.toStdString();
    }
    // One right-to-left character or Arabic digit is enough, even after a Latin letter, and the
    // isolates then enclose the whole line.
    for (const QString& text : {hebrew, QStringLiteral("v") + arabicDigits, QStringLiteral("x ") + adlam}) {
        EXPECT_EQ(OutsideText::line(text), fsi + text + pdi) << text.toStdString();
    }
    // Isolation is decided line by line: "one" stays bare although the next line is wrapped.
    EXPECT_EQ(OutsideText::block(QStringLiteral("one\n") + hebrew),
              QStringLiteral("one\n") + fsi + hebrew + pdi);
}

TEST(OutsideText, BlockKeepsLinesAndIsolatesEachOne)
{
    // Unlike line(), block() keeps tabs and turns "\r\n" into a single "\n".
    EXPECT_EQ(OutsideText::block(QStringLiteral("one\r\ntwo\x1b\tx")),
              QStringLiteral("one\ntwo\tx"));
    EXPECT_EQ(OutsideText::stripped(QStringLiteral("a\r\nb") + QChar(0x202e) + QStringLiteral("\x01")),
              QStringLiteral("a\nb"));
}

TEST(OutsideText, SelectableTextCarriesNoIsolates)
{
    const QString in = QStringLiteral("ls\t-la") + QChar(0x202e) + QStringLiteral("\r\nnext") + pdi;
    // Isolates would travel along when the user copies the text, so the selectable forms remove
    // direction characters and add none.
    EXPECT_EQ(OutsideText::selectableLine(in), QStringLiteral("ls -la next"));
    EXPECT_EQ(OutsideText::selectableBlock(in), QStringLiteral("ls\t-la\nnext"));
}

TEST(OutsideText, ButtonTextShowsAmpersands)
{
    // Qt takes a single "&" in a button's text as the mark of a shortcut key and shows "&&" as
    // one, so the two ampersands here become four.
    EXPECT_EQ(OutsideText::buttonText(QStringLiteral("Always allow: make && rm\nx")), QStringLiteral("Always allow: make &&&& rm x"));
    EXPECT_EQ(OutsideText::ampersandsShown(QStringLiteral("R&D")), QStringLiteral("R&&D"));
}

TEST(OutsideText, CappedKeepsTheStartAndSaysHowMuchMore)
{
    struct Case {
        QString in;
        qsizetype limit;
        QString out;
    };
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");  // two UTF-16 units
    // The size left out is rounded up: "abcdef" cut at 2 leaves 4 bytes, shown as 1 KB. Cutting
    // "a" plus the emoji at 2 would split the pair, so only "a" is kept.
    const Case cases[] = {
        {QStringLiteral("short"), 5, QStringLiteral("short")},
        {QStringLiteral("abcdef"), 2, QStringLiteral("ab\n… (1 KB more)")},
        {QString(3 * 1024 * 1024 + 2, QLatin1Char('x')), 2, QStringLiteral("xx\n… (3.0 MB more)")},
        {QStringLiteral("a") + smile, 2, QStringLiteral("a\n… (1 KB more)")},
        // What was left out counts in UTF-8 bytes; a lone surrogate counts as the replacement character.
        {QStringLiteral("a") + QString(1024 * 1024, QChar(0xe9)), 1, QStringLiteral("a\n… (2.0 MB more)")},
        {QStringLiteral("a") + QString(1024 * 1024, QChar(0x20ac)), 1, QStringLiteral("a\n… (3.0 MB more)")},
        {QStringLiteral("a") + smile.repeated(512 * 1024), 1, QStringLiteral("a\n… (2.0 MB more)")},
        {QStringLiteral("a") + QString(1024 * 1024, QChar(0xd800)), 1, QStringLiteral("a\n… (3.0 MB more)")},
    };
    for (const Case& c : cases) {
        // Prints the sizes rather than the input, which runs to millions of characters in some
        // cases.
        EXPECT_EQ(OutsideText::capped(c.in, c.limit), c.out) << c.limit << " " << c.in.size();
    }
}

TEST(OutsideText, ShortenedKeepsTheStartWhole)
{
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");  // two UTF-16 units
    // The ellipsis comes on top of the limit: "abcdef" at 3 gives three letters and "…". A cut
    // inside a surrogate pair moves back before it, so the third case keeps one unit instead of
    // two.
    const struct {
        QString in;
        qsizetype limit;
        QString out;
    } cases[] = {
        {QStringLiteral("short"), 5, QStringLiteral("short")},
        {QStringLiteral("abcdef"), 3, QStringLiteral("abc…")},
        {QStringLiteral("a") + smile + QStringLiteral("b"), 2, QStringLiteral("a…")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OutsideText::shortened(c.in, c.limit), c.out) << c.limit;
    }
}

// A terminal's text keeps its end in whole lines and says how much came before.
TEST(OutsideText, TailKeepsTheLastWholeLines)
{
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
    const QString kilobyte(1024, QLatin1Char('x'));
    // The last 8 units of "one\ntwo\nthree" are "wo\nthree", which starts inside a line, so only
    // "three" stays; with 9 the cut falls right after a newline and "two" survives. In the
    // kilobyte case 2048 letters and their newline are left out, 2049 bytes, rounded up to 3 KB. A
    // newline that ends the text does not count as a place to start, hence "ine\n".
    const struct {
        QString in;
        qsizetype limit;
        QString text;
        QString earlier;
    } cases[] = {
        {QStringLiteral("one\ntwo"), 7, QStringLiteral("one\ntwo"), QString()},
        {QStringLiteral("one\ntwo\nthree"), 8, QStringLiteral("three"), QStringLiteral("… (1 KB earlier)")},
        {QStringLiteral("one\ntwo\nthree"), 9, QStringLiteral("two\nthree"), QStringLiteral("… (1 KB earlier)")},
        {kilobyte + kilobyte + QStringLiteral("\nend"), 4, QStringLiteral("end"), QStringLiteral("… (3 KB earlier)")},
        {QString(3 * 1024 * 1024, QLatin1Char('x')) + QStringLiteral("\nend"), 10, QStringLiteral("end"),
         QStringLiteral("… (3.0 MB earlier)")},
        // One line longer than the limit: its last characters, never half a surrogate pair.
        {QStringLiteral("abcdefgh"), 3, QStringLiteral("fgh"), QStringLiteral("… (1 KB earlier)")},
        {QStringLiteral("ab") + smile + QStringLiteral("c"), 2, QStringLiteral("c"), QStringLiteral("… (1 KB earlier)")},
        {QStringLiteral("long line\n"), 4, QStringLiteral("ine\n"), QStringLiteral("… (1 KB earlier)")},
    };
    for (const auto& c : cases) {
        const OutsideText::Tail tail = OutsideText::tail(c.in, c.limit);
        EXPECT_EQ(tail.text, c.text) << c.in.left(40).toStdString() << " " << c.limit;
        EXPECT_EQ(tail.earlier, c.earlier) << c.in.left(40).toStdString() << " " << c.limit;
    }
}

} // namespace
