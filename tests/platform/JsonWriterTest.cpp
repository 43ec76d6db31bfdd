/*
 * Pins the exact bytes JsonWriter produces for whole documents and for single values, and checks
 * that fragments read back to the value they came from. Comparing bytes rather than parsed values
 * is what catches a change in key order, spacing or escaping.
 */
#include "platform/JsonWriter.h"

#include <gtest/gtest.h>

TEST(JsonWriter, CompactWithSortedKeysWhateverTheInsertionOrder)
{
    QJsonObject first;
    first.insert("zeta", 1);
    first.insert("alpha", QJsonArray{true, "x"});
    // The nested object is filled in the opposite order in `second`, so sorting has to hold below
    // the top level too.
    first.insert("mid", QJsonObject{{"b", 2}, {"a", QJsonValue::Null}});
    QJsonObject second;
    second.insert("mid", QJsonObject{{"a", QJsonValue::Null}, {"b", 2}});
    second.insert("alpha", QJsonArray{true, "x"});
    second.insert("zeta", 1);

    const QByteArray expected = R"({"alpha":[true,"x"],"mid":{"a":null,"b":2},"zeta":1})";
    EXPECT_EQ(platform::JsonWriter::write(first), expected);
    EXPECT_EQ(platform::JsonWriter::write(second), expected);
    EXPECT_EQ(platform::JsonWriter::write(QJsonArray{1, "two"}), QByteArray(R"([1,"two"])"));
}

TEST(JsonWriter, FragmentsAreWrittenCompactSortedWithSlashesEscaped)
{
    const struct {
        QJsonValue value;
        QByteArray bytes;
    } cases[] = {
        {7, "7"},
        {"abc", R"("abc")"},
        {"a/b \"q\" \\ \n\t\x01 é", "\"a\\/b \\\"q\\\" \\\\ \\n\\t\\u0001 \xc3\xa9\""},
        {-1.5, "-1.5"},
        {0.1, "0.1"},
        {1e300, "1e+300"},
        {QJsonValue::Null, "null"},
        {QJsonObject{{"z", QJsonArray{1, false}}, {"_meta", QJsonValue::Null}, {"a/b", "c/d"}},
         R"({"_meta":null,"a\/b":"c\/d","z":[1,false]})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::JsonWriter::writeFragment(c.value), c.bytes) << c.bytes.constData();
        // Without slashes, the same bytes as Qt's own writer, and reading gives the value back.
        if (c.value.isObject() && !c.bytes.contains('/')) {
            EXPECT_EQ(*platform::JsonWriter::writeFragment(c.value), platform::JsonWriter::write(c.value.toObject()));
        }
        EXPECT_EQ(platform::JsonWriter::readFragment(c.bytes), c.value) << c.bytes.constData();
    }
    // Undefined has no JSON text, so there is no result rather than "null".
    EXPECT_EQ(platform::JsonWriter::writeFragment(QJsonValue::Undefined), std::nullopt);
    // A fragment is exactly one value: "1,2" would be valid between array brackets, but it is two.
    EXPECT_EQ(platform::JsonWriter::readFragment("1,2"), std::nullopt);
    EXPECT_EQ(platform::JsonWriter::readFragment("]"), std::nullopt);
}
