#include "platform/TextBlanks.h"

#include <QString>

#include <gtest/gtest.h>

TEST(TextBlanks, TrimsTabsAndSpacesOfAnyWidthButNoLineBreaks)
{
    const struct {
        const char16_t* text;
        const char16_t* trimmed;
    } cases[] = {
        {u"", u""},
        {u" \t ", u""},
        {u"\t a b \t", u"a b"},
        {u"\u00a0\u2003host\u3000", u"host"},  // no-break, em and ideographic spaces
        {u"value\r", u"value\r"},              // a carriage return before the line feed stays
        {u"\nvalue\n", u"\nvalue\n"},
        {u"\u200bvalue", u"\u200bvalue"},      // a zero-width space is a format character, not a blank
    };
    for (const auto& sample : cases) {
        const QString text = QString::fromUtf16(sample.text);
        EXPECT_EQ(TextBlanks::trimmed(text).toString(), QString::fromUtf16(sample.trimmed)) << text.toStdString();
    }
}
