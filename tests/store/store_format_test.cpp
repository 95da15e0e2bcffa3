/*
 * Checks the encoder and the decoder of the store's text against fixed bytes and against each
 * other. A table of entries is encoded, compared with the exact text and decoded again, so a
 * change on one side alone shows up. Two helpers build deep values, one as text and one as a tree,
 * to test the nesting limit on its exact border: kMaxNesting levels decode, one more fails. Broken
 * texts and texts that are not a single object must be refused as well.
 */
#include "store/store_format.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace vd::store {
namespace {

struct FormatCase {
  std::string name;
  Entries entries;
  std::string expected;
};

// Keys come out in byte order at each level, so "B" stands before "a". Whole doubles such as
// 7200000.0 lose their fraction, while 1e21 keeps its exponent and -0.0 its sign. The zero byte is
// appended through std::string(1, '\0'), because a literal would end there.
std::vector<FormatCase> format_cases() {
  return {
      {"empty", {}, "{}"},
      {"five_settings",
       {{"url", "https://example.org/board?x=1"},
        {"autostart", true},
        {"intervalMin", "120"},
        {"intervalTime", 120 * 60 * 1000},
        {"power", false}},
       "{\n"
       "  \"autostart\": true,\n"
       "  \"intervalMin\": \"120\",\n"
       "  \"intervalTime\": 7200000,\n"
       "  \"power\": false,\n"
       "  \"url\": \"https://example.org/board?x=1\"\n"
       "}"},
      {"nested",
       {{"n",
         Json{{"b", Json::array({1, Json{{"z", 1}, {"a", Json::array()}}})}, {"a", Json::object()}, {"B", nullptr}}},
        {"list", Json::array({Json::array(), "x"})}},
       "{\n"
       "  \"list\": [\n"
       "    [],\n"
       "    \"x\"\n"
       "  ],\n"
       "  \"n\": {\n"
       "    \"B\": null,\n"
       "    \"a\": {},\n"
       "    \"b\": [\n"
       "      1,\n"
       "      {\n"
       "        \"a\": [],\n"
       "        \"z\": 1\n"
       "      }\n"
       "    ]\n"
       "  }\n"
       "}"},
      {"strings",
       {{"s", std::string("q\"b\\s/ \xc3\xa9\xe2\x82\xac\b\f\n\r\t") + std::string(1, '\0') + "\x01\x1f\x7f"},
        {"k\"\n", "key escaped too"}},
       "{\n"
       "  \"k\\\"\\n\": \"key escaped too\",\n"
       "  \"s\": \"q\\\"b\\\\s/ \xc3\xa9\xe2\x82\xac\\b\\f\\n\\r\\t\\u0000\\u0001\\u001f\x7f\"\n"
       "}"},
      {"integers",
       {{"min", INT64_MIN}, {"max", UINT64_MAX}, {"zero", 0}, {"neg", -42}},
       "{\n"
       "  \"max\": 18446744073709551615,\n"
       "  \"min\": -9223372036854775808,\n"
       "  \"neg\": -42,\n"
       "  \"zero\": 0\n"
       "}"},
      {"fractions",
       {{"a", 0.1},
        {"b", 1.5},
        {"c", 1e300},
        {"d", -0.0},
        {"e", 9007199254740992.0},
        {"f", 7200000.0},
        {"g", 1e-7},
        {"h", 5e-324},
        {"i", 0.1 + 0.2},
        {"j", -2.5e-300},
        {"k", 1e21}},
       "{\n"
       "  \"a\": 0.1,\n"
       "  \"b\": 1.5,\n"
       "  \"c\": 1e300,\n"
       "  \"d\": -0.0,\n"
       "  \"e\": 9007199254740992,\n"
       "  \"f\": 7200000,\n"
       "  \"g\": 1e-7,\n"
       "  \"h\": 5e-324,\n"
       "  \"i\": 0.30000000000000004,\n"
       "  \"j\": -2.5e-300,\n"
       "  \"k\": 1e21\n"
       "}"},
      {"null", {{"intervalTime", nullptr}}, "{\n  \"intervalTime\": null\n}"},
  };
}

TEST(StoreFormat, EncodesExactBytes) {
  for (const auto& c : format_cases()) {
    SCOPED_TRACE(c.name);
    std::string text = encode_store(c.entries);
    EXPECT_EQ(text, c.expected);
    // Whatever is written must read back to the same entries (-0.0 equals 0.0 here, its sign is kept above).
    auto back = decode_store(text);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, c.entries);
  }
}

TEST(StoreFormat, ShortestFormReadsBackExactly) {
  for (double d : {0.1, 1.0 / 3, 2.0 / 3 * 1e-200, 123456.789, 1.7976931348623157e308, 4.9406564584124654e-324}) {
    std::string text = encode_value(d);
    EXPECT_EQ(Json::parse(text).get<double>(), d) << text;
    // Exponents are written without a plus sign, as in 1e21; a printf-style e+21 would fail here.
    EXPECT_EQ(text.find('+'), std::string::npos) << text;
  }
}

// An object holding `levels` - 1 nested arrays: `levels` levels in all.
std::string nested(std::size_t levels) {
  return "{\"url\": " + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
}

// Counts arrays alone, without an object round them: nested_value(1) is [] and nested_value(3) is
// [[[]]]. Each pass moves the inner value, because copying it would make building 200000 levels
// very slow.
Json nested_value(std::size_t levels) {
  Json value = Json::array();
  for (std::size_t i = 1; i < levels; ++i) value = Json::array({std::move(value)});
  return value;
}

TEST(StoreFormat, DecodesOnlyObjects) {
  struct Case {
    std::string text;
    std::optional<Entries> expected;
  };
  // The object round the url value takes one level of the limit, hence kMaxNesting - 1 for the
  // value. Of a key given twice the last value counts, here 2 for a.
  const std::vector<Case> cases = {
      {nested(kMaxNesting), Entries{{"url", nested_value(kMaxNesting - 1)}}},
      {nested(kMaxNesting + 1), std::nullopt},
      // Brackets inside strings are no nesting.
      {"{\"url\": \"" + std::string(2000, '[') + "\\\"{\"}", Entries{{"url", std::string(2000, '[') + "\"{"}}},
      {R"({"a": 1, "b": [true], "a": 2})", Entries{{"a", 2}, {"b", Json::array({true})}}},
      {"{}", Entries{}},
      {"", std::nullopt},
      {"{\"a\": ", std::nullopt},
      {"not json", std::nullopt},
      {"[1, 2]", std::nullopt},
      {"\"text\"", std::nullopt},
      {"null", std::nullopt},
      {"{} {}", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 80));
    auto got = decode_store(c.text);
    ASSERT_EQ(got.ok(), c.expected.has_value());
    if (got) {
      EXPECT_EQ(*got, *c.expected);
    }
  }
}

TEST(StoreFormat, NestingIsMeasuredWithoutRecursion) {
  // A value exactly at the limit is not deeper than it, and a number has no level at all.
  EXPECT_FALSE(nests_deeper_than(Json(5), 0));
  EXPECT_FALSE(nests_deeper_than(nested_value(10), 10));
  EXPECT_TRUE(nests_deeper_than(nested_value(11), 10));
  // Four levels against a limit of 3: the outer object, the object under b, the array under c and
  // the empty object in it.
  EXPECT_TRUE(nests_deeper_than(Json{{"a", 1}, {"b", {{"c", Json::array({Json::object()})}}}}, 3));
  // Far deeper than a stack allows to walk by recursion.
  EXPECT_TRUE(nests_deeper_than(nested_value(200000), kMaxNesting));
}

}  // namespace
}  // namespace vd::store
