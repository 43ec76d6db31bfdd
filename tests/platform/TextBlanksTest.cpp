#include "platform/TextBlanks.h"

#include <QString>

#include <gtest/gtest.h>

TEST(TextBlanks, TrimBlanksButNoLineBreaks)
{
    const struct {
        const char16_t* text;
        const char16_t* trimmed;
        const char16_t* spacesAndTabsTrimmed;
    } cases[] = {
        {u"", u"", u""},
        {u" \t ", u"", u""},
        {u"\t a b \t", u"a b", u"a b"},
        // No-break, em and ideographic spaces are blanks, but not ASCII ones.
        {u"\u00a0\u2003host\u3000", u"host", u"\u00a0\u2003host\u3000"},
        // A carriage return before the line feed stays.
        {u"value\r", u"value\r", u"value\r"},
        {u"\nvalue\n", u"\nvalue\n", u"\nvalue\n"},
        // A zero-width space is a format character, not a blank.
        {u"\u200bvalue", u"\u200bvalue", u"\u200bvalue"},
    };
    for (const auto& sample : cases) {
        const QString text = QString::fromUtf16(sample.text);
        EXPECT_EQ(TextBlanks::trimmed(text).toString(), QString::fromUtf16(sample.trimmed)) << text.toStdString();
        EXPECT_EQ(TextBlanks::trimmedSpacesAndTabs(text).toString(), QString::fromUtf16(sample.spacesAndTabsTrimmed))
            << text.toStdString();
    }
}
