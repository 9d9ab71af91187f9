/*
 * Checks the strict JSON layer from parsing through typed reading to writing. Most tests feed a
 * small literal through reader() and ask one typed accessor for a key, expecting either the exact
 * value or a JsonDecodeError. The Fruit enum is registered with its raw strings so that the enum
 * reading and writing tests have something to work on.
 */
#include "base/StrictJson.h"

#include <gtest/gtest.h>

using namespace scryline;

namespace {
enum class Fruit { apple, pear };
}
SCRYLINE_ENUM_RAW_VALUES(Fruit, {Fruit::apple, "apple"}, {Fruit::pear, "pear"})

namespace {

// The parse throws JsonDecodeError too, so a literal meant to fail in an accessor must itself be a
// valid object; otherwise the test would pass without reaching the accessor.
JsonReader reader(const char *json)
{
    return JsonReader(parseJsonObject(QByteArray(json)));
}

struct RequiredCase {
    const char *json;
    bool ok;
};

} // namespace

TEST(StrictJson, RequiredStringRules)
{
    // Unknown keys are ignored, but a required string treats null like a missing key, and neither
    // a number nor an array is converted.
    const RequiredCase cases[] = {
        {R"({"k":"v"})", true},
        {R"({"k":"v","extra":1})", true},
        {R"({})", false},
        {R"({"k":null})", false},
        {R"({"k":1})", false},
        {R"({"k":["v"]})", false},
    };
    for (const auto &c : cases) {
        if (c.ok)
            EXPECT_EQ(reader(c.json).string(QStringLiteral("k")), QStringLiteral("v")) << c.json;
        else
            EXPECT_THROW(reader(c.json).string(QStringLiteral("k")), JsonDecodeError) << c.json;
    }
}

TEST(StrictJson, OptionalsAcceptAbsentAndNullButNotWrongTypes)
{
    EXPECT_EQ(reader(R"({})").optionalBoolean(QStringLiteral("k")), std::nullopt);
    EXPECT_EQ(reader(R"({"k":null})").optionalBoolean(QStringLiteral("k")), std::nullopt);
    // A present false comes back as an optional holding false, distinct from the nullopt of the
    // two lines above.
    EXPECT_EQ(reader(R"({"k":false})").optionalBoolean(QStringLiteral("k")), false);
    EXPECT_THROW(reader(R"({"k":0})").optionalBoolean(QStringLiteral("k")), JsonDecodeError);
}

TEST(StrictJson, IntegersMustBeWholeAndFit)
{
    // An empty expected value means the read must throw. 3.0 passes because its value is whole,
    // while 1e300 is whole but beyond qint64. 9007199254740993 is 2^53 + 1, which a double can't
    // hold, so reading it through one would give a neighbouring number.
    struct {
        const char *json;
        std::optional<qint64> expected;
    } cases[] = {
        {R"({"k":42})", 42},
        {R"({"k":-7})", -7},
        {R"({"k":3.0})", 3},
        {R"({"k":9007199254740993})", 9007199254740993LL},
        {R"({"k":3.5})", std::nullopt},
        {R"({"k":1e300})", std::nullopt},
        {R"({"k":"3"})", std::nullopt},
        {R"({"k":true})", std::nullopt},
    };
    for (const auto &c : cases) {
        if (c.expected)
            EXPECT_EQ(reader(c.json).integer(QStringLiteral("k")), *c.expected) << c.json;
        else
            EXPECT_THROW(reader(c.json).integer(QStringLiteral("k")), JsonDecodeError) << c.json;
    }
}

TEST(StrictJson, EnumsMatchRawValuesExactly)
{
    EXPECT_EQ(reader(R"({"f":"pear"})").enumValue<Fruit>(QStringLiteral("f")), Fruit::pear);
    for (const char *bad : {R"({"f":"Pear"})", R"({"f":"banana"})", R"({"f":""})", R"({"f":1})"})
        EXPECT_THROW(reader(bad).enumValue<Fruit>(QStringLiteral("f")), JsonDecodeError) << bad;
    EXPECT_EQ(rawValue(Fruit::apple), QStringLiteral("apple"));
    EXPECT_EQ(allCases<Fruit>().size(), 2u);
}

TEST(StrictJson, NestedErrorsNameTheirPath)
{
    try {
        auto r = reader(R"({"user":{"ids":["a",2]}})");
        // The first element is a valid string and the second is not, so the zero-based index in
        // the path is 1.
        r.object(QStringLiteral("user")).list<QString>(QStringLiteral("ids"), jsonString);
        FAIL() << "expected a decode error";
    } catch (const JsonDecodeError &error) {
        EXPECT_EQ(error.path(), QStringLiteral("user.ids[1]"));
    }
}

TEST(StrictJson, ParseAcceptsOneValueOfAnyKind)
{
    EXPECT_EQ(parseJson("3").toInt(), 3);
    EXPECT_EQ(parseJson(" \"x\" ").toString(), QStringLiteral("x"));
    EXPECT_TRUE(parseJson("null").isNull());
    for (const char *bad : {"", "{", "1 2", "<html>", "{} {}"})
        EXPECT_THROW(parseJson(QByteArray(bad)), JsonDecodeError) << bad;
    EXPECT_THROW(parseJsonObject("[1]"), JsonDecodeError);
}

TEST(StrictJson, WriterOmitsAbsentOptionals)
{
    JsonWriter writer;
    // An absent optional leaves its key out instead of writing null, while an optional holding
    // false is still written.
    writer.set(QStringLiteral("a"), 1).setOptional(QStringLiteral("b"), std::optional<QString>())
        .setOptional(QStringLiteral("c"), std::optional<bool>(false)).set(QStringLiteral("f"), Fruit::pear);
    const QJsonObject object = writer.object();
    EXPECT_FALSE(object.contains(QStringLiteral("b")));
    EXPECT_EQ(object.value(QStringLiteral("c")), QJsonValue(false));
    EXPECT_EQ(object.value(QStringLiteral("f")), QJsonValue(QStringLiteral("pear")));
    EXPECT_EQ(parseJsonObject(writer.toJson()), object);
}
