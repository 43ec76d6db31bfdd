/*
 * Runs one table of form schemas and typed answers through CodexForm::values, which gives back
 * either a JSON object or an error text. A row holds the schema as JSON text, the answers by
 * property key and one of the two outcomes; the loop at the end parses the schema, makes the call
 * and compares. Error texts are compared whole, so new wording in the form code has to be entered
 * in the table too.
 */
#include "cards/CodexForm.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// Text that does not parse gives a null document and so an empty object: a typing error in a row's
// schema acts like a schema without properties instead of failing here.
QJsonObject schema(const char* json) { return QJsonDocument::fromJson(json).object(); }

struct Case {
    const char* name;
    const char* schema;
    // Numbers, booleans and lists are still text, as typed: 3 is "3", and a list is the text
    // ["a"].
    QHash<QString, QString> answers;
    // Null selects the failure branch of the loop, so a success without values has to be written
    // "{}".
    const char* content;  // compact JSON, or nothing when it fails
    const char* message;
};

} // namespace

TEST(CodexForm, ValuesFollowTheSchema)
{
    // The bound itself passes: "0" is accepted and "-1" refused. "0x10" is read as hexadecimal and
    // comes out as 16.
    const char* integer = R"({"properties":{"n":{"type":"integer","minimum":0}}})";
    // ["a","b"] fails on the limit of one although both are choices, and ["c"] fails on the
    // choice. The repeated-entry row brings its own schema without maxItems, since this one would
    // refuse ["a","a"] for its length alone.
    const char* list = R"({"properties":{"k":{"type":"array","items":{"enum":["a","b"]},"maxItems":1}}})";
    // The emoji row passes maxLength 3 with three visible characters made of several code points
    // each, so length is counted as a reader sees it. In the anyOf row an entry without "const"
    // does no harm to the choice beside it. The last row writes b before a, yet a is reported
    // first, as QJsonObject keeps its keys sorted.
    const Case cases[] = {
        {"no properties", R"({})", {}, nullptr, "This form has no supported fields."},
        {"entry not an object", R"({"properties":{"a":1}})", {}, nullptr, "This form has no supported fields."},
        {"empty properties", R"({"properties":{}})", {}, "{}", nullptr},
        {"integer 3", integer, {{"n", "3"}}, R"({"n":3})", nullptr},
        {"integer hex", integer, {{"n", "0x10"}}, R"({"n":16})", nullptr},
        {"integer 0", integer, {{"n", "0"}}, R"({"n":0})", nullptr},
        {"integer fraction", integer, {{"n", "3.5"}}, nullptr, "Enter a valid number for n."},
        {"leading space", integer, {{"n", " 3"}}, nullptr, "Enter a valid number for n."},
        {"trailing space", integer, {{"n", "3 "}}, nullptr, "Enter a valid number for n."},
        {"below minimum", integer, {{"n", "-1"}}, nullptr, "Enter a valid number for n."},
        {"inf", integer, {{"n", "inf"}}, nullptr, "Enter a valid number for n."},
        {"nan", integer, {{"n", "nan"}}, nullptr, "Enter a valid number for n."},
        {"overflow", integer, {{"n", "1e999"}}, nullptr, "Enter a valid number for n."},
        {"number with maximum", R"({"properties":{"x":{"type":"number","maximum":2.5}}})", {{"x", "2.5e0"}}, R"({"x":2.5})", nullptr},
        {"number above maximum", R"({"properties":{"x":{"type":"number","maximum":2.5}}})", {{"x", "2.6"}}, nullptr,
         "Enter a valid number for x."},
        {"required empty", R"({"properties":{"s":{"type":"string"}},"required":["s"]})", {}, nullptr, "Complete s."},
        {"optional empty", R"({"properties":{"s":{"type":"string"}}})", {{"s", ""}}, "{}", nullptr},
        {"string kept untrimmed", R"({"properties":{"s":{"type":"string"}}})", {{"s", " a "}}, R"({"s":" a "})", nullptr},
        {"emoji length", R"({"properties":{"s":{"type":"string","maxLength":3}}})",
         {{"s", QStringLiteral("👍🏽👨‍👩‍👧🇩🇪")}}, "{\"s\":\"👍🏽👨‍👩‍👧🇩🇪\"}", nullptr},
        {"too long", R"({"properties":{"s":{"type":"string","maxLength":3}}})", {{"s", "abcd"}}, nullptr, "Check the length of s."},
        {"too short", R"({"properties":{"s":{"type":"string","minLength":2}}})", {{"s", "a"}}, nullptr, "Check the length of s."},
        {"enum miss", R"({"properties":{"s":{"type":"string","enum":["x"]}}})", {{"s", "y"}}, nullptr, "Choose an option for s."},
        {"oneOf miss", R"({"properties":{"s":{"type":"string","oneOf":[{"const":"x"}]}}})", {{"s", "y"}}, nullptr,
         "Choose an option for s."},
        {"oneOf hit", R"({"properties":{"s":{"type":"string","oneOf":[{"const":"x"}]}}})", {{"s", "x"}}, R"({"s":"x"})", nullptr},
        {"boolean yes", R"({"properties":{"b":{"type":"boolean"}}})", {{"b", "true"}}, R"({"b":true})", nullptr},
        {"boolean other", R"({"properties":{"b":{"type":"boolean"}}})", {{"b", "Yes"}}, nullptr, "Choose Yes or No for b."},
        {"boolean required", R"({"properties":{"b":{"type":"boolean"}},"required":["b"]})", {}, nullptr, "Complete b."},
        {"array one", list, {{"k", R"(["a"])"}}, R"({"k":["a"]})", nullptr},
        {"array twice", R"({"properties":{"k":{"type":"array","items":{"enum":["a","b"]}}}})", {{"k", R"(["a","a"])"}},
         nullptr, "Choose valid options for k."},
        {"array unknown", list, {{"k", R"(["c"])"}}, nullptr, "Choose valid options for k."},
        {"array too long", list, {{"k", R"(["a","b"])"}}, nullptr, "Choose valid options for k."},
        {"array not JSON", list, {{"k", "a"}}, nullptr, "Enter a JSON list of choices for k."},
        {"array of numbers", list, {{"k", "[1]"}}, nullptr, "Enter a JSON list of choices for k."},
        {"array without items", R"({"properties":{"k":{"type":"array"}}})", {{"k", "[]"}}, nullptr, "Choose valid options for k."},
        {"array anyOf", R"({"properties":{"k":{"type":"array","items":{"anyOf":[{"const":"a"},{"title":"x"}]}}}})",
         {{"k", R"(["a"])"}}, R"({"k":["a"]})", nullptr},
        {"no type", R"({"properties":{"t":{}}})", {{"t", "x"}}, nullptr, "Unsupported field type for t; nothing was submitted."},
        {"other type", R"({"properties":{"t":{"type":"object"}}})", {{"t", "x"}}, nullptr,
         "Unsupported field type for t; nothing was submitted."},
        {"first key fails first", R"({"properties":{"b":{"type":"string"},"a":{"type":"string"}},"required":["a","b"]})", {},
         nullptr, "Complete a."},
    };
    for (const Case& sample : cases) {
        const Result<QJsonObject> result = CodexForm::values(schema(sample.schema), sample.answers);
        if (sample.content) {
            // Ends the whole test on a wrong outcome, so that a value is read only from a result
            // that is ok; later rows are then not run.
            ASSERT_TRUE(result.ok()) << sample.name << ": " << result.error().toStdString();
            // Comparing bytes also pins the JSON type: {"n":3} would not match {"n":"3"}.
            EXPECT_EQ(QJsonDocument(result.value()).toJson(QJsonDocument::Compact), QByteArray(sample.content)) << sample.name;
        } else {
            ASSERT_FALSE(result.ok()) << sample.name;
            EXPECT_EQ(result.error(), QString::fromUtf8(sample.message)) << sample.name;
        }
    }
}
