#include "platform/JsonWriter.h"

#include <gtest/gtest.h>

TEST(JsonWriter, CompactWithSortedKeysWhateverTheInsertionOrder)
{
    QJsonObject first;
    first.insert("zeta", 1);
    first.insert("alpha", QJsonArray{true, "x"});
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
