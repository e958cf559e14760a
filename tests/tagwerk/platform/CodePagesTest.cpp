/*
 * Checks the platform conversions between code-page bytes and UTF-16 text: MultiByteToWide and
 * WideToMultiByte, each paired with a length function that must report the size of that result.
 * Table-driven cases cover ANSI, Latin, UTF-8, UTF-16, OEM and East Asian pages, including
 * undefined bytes, invalid input and embedded zeros. An unknown page yields empty results, and
 * code page 0 stands for CP1252.
 */
#include "tagwerk/platform/CodePages.h"

#include <gtest/gtest.h>

#include <string>

using namespace tagwerk;

namespace {

using platform::MultiByteToWide;
using platform::WideToMultiByte;

// No code page has this number, as the last test asserts through CodePageKnown.
constexpr uint32_t kUnknownCodePage = 12345;

struct DecodeCase {
  const char* name;
  uint32_t codePage;
  std::string bytes;
  std::u16string expected;
};

TEST(CodePages, DecodesBytesUnderTheNamedCodePage) {
  const DecodeCase cases[] = {
      {"ansi euro", 1252, "\x80", u"\u20AC"},
      {"ansi hole keeps its byte", 1252, "\x81\x8D\x8F\x90\x9D", u"\u0081\u008D\u008F\u0090\u009D"},
      {"code page 0 is ansi", 0, "\x80\xE4", u"\u20AC\u00E4"},
      {"latin-1", 28591, "\x80\xE4", u"\u0080\u00E4"},
      {"latin-9", 28605, "\xA4", u"\u20AC"},
      {"utf-8", 65001, "\xC3\xA4", u"\u00E4"},
      {"utf-8 invalid byte", 65001, "a\xFFz", u"a\uFFFDz"},
      {"oem 437", 437, "\x84\xE1", u"\u00E4\u00DF"},
      {"oem 850", 850, "\x84", u"\u00E4"},
      {"cyrillic", 1251, "\xC0", u"\u0410"},
      {"shift-jis", 932, "\x82\xA0", u"\u3042"},
      {"shift-jis lone lead byte", 932, "a\x82", u"a\uFFFD"},
      {"gbk", 936, "\xC4\xE3", u"\u4F60"},
      {"utf-16le", 1200, std::string("A\0\xE4\0", 4), u"A\u00E4"},
      {"utf-16be", 1201, std::string("\0A", 2), u"A"},
      {"ascii", 20127, "abc", u"abc"},
      {"zero bytes stay", 1252, std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
  };
  // The length function must agree with the conversion in every case, so a caller can size a
  // buffer from it.
  for (const auto& c : cases) {
    EXPECT_EQ(MultiByteToWide(c.codePage, c.bytes), c.expected) << c.name;
    EXPECT_EQ(platform::MultiByteToWideLength(c.codePage, c.bytes), c.expected.size()) << c.name;
  }
}

struct EncodeCase {
  const char* name;
  uint32_t codePage;
  std::u16string text;
  std::string expected;
};

// Characters a single-byte page lacks become '?', with a surrogate pair counting as one character.
// UTF-8 turns a lone surrogate into the three bytes of U+FFFD.
TEST(CodePages, EncodesTextUnderTheNamedCodePage) {
  const EncodeCase cases[] = {
      {"ansi euro", 1252, u"\u20AC\u00E4", "\x80\xE4"},
      {"ansi hole characters", 1252, u"\u0081\u009D", "\x81\x9D"},
      {"ansi cannot hold cjk", 1252, u"a\u4F60b", "a?b"},
      {"ansi surrogate pair is one character", 1252, u"\U0001F600", "?"},
      {"utf-8", 65001, u"\u00E4", "\xC3\xA4"},
      {"utf-8 lone surrogate", 65001, u"a\xD800", "a\xEF\xBF\xBD"},
      {"shift-jis", 932, u"a\u3042", "a\x82\xA0"},
      {"utf-16be", 1201, u"A", std::string("\0A", 2)},
      {"zero character stays", 1252, std::u16string(u"a\0", 2), std::string("a\0", 2)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WideToMultiByte(c.codePage, c.text), c.expected) << c.name;
    EXPECT_EQ(platform::WideToMultiByteLength(c.codePage, c.text), c.expected.size()) << c.name;
  }
}

TEST(CodePages, EveryAnsiByteSurvivesTheRoundTrip) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  // All 256 byte values, the five undefined in 1252 included, map to one UTF-16 unit each and back
  // to the same byte.
  const std::u16string text = MultiByteToWide(1252, all);
  ASSERT_EQ(text.size(), 256u);
  EXPECT_EQ(WideToMultiByte(1252, text), all);
}

TEST(CodePages, CharacterOutsideTheCodePageBecomesOneByte) {
  // Best fit or '?', depending on what the system knows; never lost, never two.
  const std::string bytes = WideToMultiByte(20127, u"x\u0100y");
  ASSERT_EQ(bytes.size(), 3u);
  EXPECT_TRUE(bytes[1] == 'A' || bytes[1] == '?') << bytes;
}

TEST(CodePages, UnknownCodePageGivesNothing) {
  EXPECT_TRUE(platform::CodePageCharset(kUnknownCodePage).empty());
  EXPECT_FALSE(platform::CodePageKnown(kUnknownCodePage));
  EXPECT_TRUE(MultiByteToWide(kUnknownCodePage, "abc").empty());
  EXPECT_TRUE(WideToMultiByte(kUnknownCodePage, u"abc").empty());
  EXPECT_EQ(platform::MultiByteToWideLength(kUnknownCodePage, "abc"), 0u);
  EXPECT_EQ(platform::WideToMultiByteLength(kUnknownCodePage, u"abc"), 0u);
  // Code page 0 is known and resolves to CP1252, the same ANSI page the decode table uses for it.
  EXPECT_TRUE(platform::CodePageKnown(0));
  EXPECT_EQ(platform::CodePageCharset(0), "CP1252");
}

}  // namespace
