// The text forms of binary frame data: base64 for pictures, hex for the
// rest, both ways.
#include "tonleim-tag/FrameCodec.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace tagtool
