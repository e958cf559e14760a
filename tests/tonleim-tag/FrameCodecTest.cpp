// The text forms of binary frame data: base64 for pictures, hex for the
// rest, both ways.
#include "tonleim-tag/FrameCodec.h"
#include "tonleim-tag/JsonWriter.h"

#include <gtest/gtest.h>

#include <string>

#include "tagwerk/id3v2/ID3v2Frame.h"

namespace tagtool {
namespace {

TEST(FrameCodecTest, Base64GivesTheStandardTextForEveryRemainder) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},           {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
      {std::string("\xFF\xFE\x00\x01", 4), "//4AAQ=="}};
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(ToBase64(bytes), text) << text;
    EXPECT_EQ(FromBase64(text), bytes) << text;
  }
  std::string appended = "x";
  AppendBase64(appended, "foobar");
  EXPECT_EQ(appended, "xZm9vYmFy");
}

TEST(FrameCodecTest, EveryByteSurvivesBase64AndHex) {
  std::string all;
  for (int round = 0; round < 3; ++round)
    for (int c = 0; c < 256; ++c) all.push_back(static_cast<char>(c ^ (round * 85)));
  for (size_t length : {all.size(), all.size() - 1, all.size() - 2}) {
    const std::string bytes = all.substr(0, length);
    EXPECT_EQ(FromBase64(ToBase64(bytes)), bytes);
    EXPECT_EQ(FromHex(ToHex(bytes)), bytes);
  }
  EXPECT_FALSE(FromBase64("Zm9"));
  EXPECT_FALSE(FromBase64("Zm9v!A=="));
  EXPECT_FALSE(FromHex("abc"));
}

// The text written straight for a report is the decoded value's text, for
// every kind, for bodies too short for their layout, and for text that is
// no valid UTF-8 or holds control characters.
TEST(FrameCodecTest, ContentTextIsTheDecodedValueAsText) {
  using namespace std::string_literals;
  const struct {
    const char* id;
    int version;
    std::string body;
  } cases[] = {
      {"TIT2", 3, "\x00Titel\x00Zwei\x00"s},
      {"TIT2", 4, "\x03" "bad \xC3\x28 utf-8\x00ok"s},
      {"TPE1", 3, "\x01\xFF\xFEK\x00\xFC\x00\x00\x00\xFE\xFF\x00X"s},
      {"TXXX", 4, "\x00" "Desc\x00line\nwith \"quotes\" \\ and \x01 tab\t"s},
      {"COMM", 3, "\x00" "deu\x00Kommentar"s},
      {"COMM", 3, "\x00" "de"s},
      {"USLT", 4, "\x03" "eng\x00Zeile\rZeile\b\f"s},
      {"WOAR", 3, "https://example.org/\x00"s},
      {"WXXX", 3, "\x00Shop\x00https://shop.example/"s},
      {"APIC", 3, "\x00image/png\x00\x03" "Cover\x00\x89PNG\r\n"s},
      {"APIC", 3, "\x00image/png"s},
      {"PIC", 2, "\x00PNG\x04\x00\x01\x02\x03\x04"s},
      {"POPM", 3, "me@example.org\x00\xC4\x00\x00\x01\x02"s},
      {"PCNT", 3, "\x00\x00\x00\x2A"s},
      {"PRIV", 3, "owner\x00\x01\x02"s},
      {"MCDI", 3, "\x01\x02\x03"s},
      {"TALB", 3, "\x07unknown encoding"s},
      {"TALB", 3, ""s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " " + ToHex(c.body));
    std::string text = "prefix";
    tagwerk::TID3v2Frame frame(c.id, static_cast<uint8_t>(c.version));
    frame.ReplaceBody({reinterpret_cast<const uint8_t*>(c.body.data()), c.body.size()});
    JsonWriter json(text);
    WriteFrameContent(json, frame);
    const Json value = DecodeFrameBody(frame);
    // nlohmann's own text of the decoded value: the writer must agree.
    EXPECT_EQ(text, "prefix" + value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }
}

}  // namespace
}  // namespace tagtool
