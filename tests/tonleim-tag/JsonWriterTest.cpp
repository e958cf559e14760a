// The tool's one JSON writer: its text must be what the reports always
// were (nlohmann's dump, the reference here) for strings of every kind of
// byte, for numbers, and in each layout.
#include "tonleim-tag/JsonWriter.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "tonleim-tag/FrameCodec.h"

namespace tagtool {
namespace {

using namespace std::string_literals;

std::string Reference(const Json& value, int indent = -1) {
  return value.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

TEST(JsonWriterTest, StringsAreEscapedAndInvalidUtf8IsReplacedAsBefore) {
  std::string everyControlByte;
  for (char c = 1; c < 0x20; ++c) everyControlByte += c;
  const std::string cases[] = {
      ""s,
      "plain"s,
      "\"quoted\" and \\ back\\slash"s,
      "\x00 zero byte"s,
      everyControlByte,
      "\x7F del stays"s,
      "\x01\x02" "frames\x02\x01"s,
      "Stra\xC3\x9F" "e \xE2\x98\x83 \xF0\x9F\x8E\xB5"s,  // two-, three- and four-byte sequences
      "caf\xE9"s,                  // a Latin-1 byte alone
      "\x80 lone continuation"s,
      "\xC3"s,                     // cut at the end
      "\xE2\x98"s,                 // cut at the end after two of three
      "\xE2\x98" "A"s,             // cut before an ASCII byte
      "\xC0\x80 overlong"s,
      "\xE0\x80\x80 overlong"s,
      "\xED\xA0\x80 surrogate"s,
      "\xF4\x90\x80\x80 past U+10FFFF"s,
      "\xF5\xFF\xFE"s,
      "\xE2\xC3\xA9 new sequence after a cut one"s,
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(ToHex(text));
    std::string written;
    JsonWriter::AppendString(written, text);
    EXPECT_EQ(written, Reference(Json(text)));
    EXPECT_TRUE(Json::accept(written));
  }
}

TEST(JsonWriterTest, NumbersAreWrittenAsBefore) {
  const double cases[] = {0.0,    -0.0,   1.0,     1.5,      0.1,      3.021,   -6.52,
                          0.988312, 128.0, 1e15,   1e16,     1.5e17,   1e-4,    1.2e-4,
                          1e-5,   2.5e-7, 1e300,   -1e-300,  5e-324,   1.7976931348623157e308,
                          123456.789, 0.30000000000000004, 100.0, 0.001};
  for (const double value : cases) {
    SCOPED_TRACE(Reference(Json(value)));
    std::string written;
    JsonWriter::AppendNumber(written, value);
    EXPECT_EQ(written, Reference(Json(value)));
  }
  std::string infinite;
  JsonWriter::AppendNumber(infinite, std::numeric_limits<double>::infinity());
  EXPECT_EQ(infinite, "null");
}

TEST(JsonWriterTest, DocumentsAreLaidOutAsBefore) {
  const Json document = {
      {"path", "a \"b\"\n"},
      {"size", 12},
      {"negative", -3},
      {"big", uint64_t{18446744073709551615u}},
      {"empty_object", Json::object()},
      {"empty_array", Json::array()},
      {"nested", {{"flags", {"one", "two"}}, {"none", nullptr}, {"yes", true}, {"no", false}}},
      {"list", {1, 2.5, {{"x", Json::array({Json::object()})}}}},
  };
  std::string indented, compact;
  JsonWriter(indented).Value(document);
  JsonWriter(compact, JsonWriter::Layout::Compact).Value(document);
  EXPECT_EQ(indented, Reference(document, 2));
  EXPECT_EQ(compact, Reference(document));
}

TEST(JsonWriterTest, LinesAndOneLineLayouts) {
  // The frame list of show: each frame from the left margin, its flags on
  // one line, its content compact, the bracket straight behind the last.
  std::string text;
  JsonWriter json(text);
  json.BeginObject().Key("id3v2").BeginObject().Key("frames").BeginArray(JsonWriter::Layout::Lines);
  for (int i = 0; i < 2; ++i) {
    json.BeginObject();
    json.Key("flags").BeginArray(JsonWriter::Layout::OneLine).String("a").String("b").EndArray();
    json.Key("content").BeginObject(JsonWriter::Layout::Compact).Key("n").Number(i).EndObject();
    json.EndObject();
  }
  json.EndArray().Key("after").Number(1).EndObject().EndObject();
  EXPECT_EQ(text,
            "{\n  \"id3v2\": {\n    \"frames\": [\n"
            "{\n  \"flags\": [\"a\", \"b\"],\n  \"content\": {\"n\":0}\n},\n"
            "{\n  \"flags\": [\"a\", \"b\"],\n  \"content\": {\"n\":1}\n}],\n"
            "    \"after\": 1\n  }\n}");
  EXPECT_TRUE(Json::accept(text));
}

}  // namespace
}  // namespace tagtool
