/*
 * Checks the code-page record layer on top of the platform conversions. DecodeCodePageText and
 * EncodeCodePageText choose between a TCodePage's own page and ANSI by the autoCorrect flag;
 * decoding trims padding, and encoding appends a zero terminator only when the record's page is
 * used. InternCodePage hands out one shared record per distinct description, page number and
 * index.
 */
#include "tagwerk/support/CodePage.h"

#include <gtest/gtest.h>

#include <string>

using namespace tagwerk;

namespace {

constexpr uint32_t kUnknownCodePage = 12345;

// Only the page number varies between cases; description and index are fixed.
TCodePage CodePage(uint32_t number) { return TCodePage{u"test", number, 0}; }

TEST(CodePage, DefaultIsTheSystemCodePage) {
  EXPECT_EQ(DefaultCharCode().Description, u"System default");
  EXPECT_EQ(DefaultCharCode().CodePage, 0u);
  EXPECT_EQ(DefaultCharCode().Index, 0);
}

struct DecodeCase {
  const char* name;
  std::string bytes;
  uint32_t codePage;
  bool autoCorrect;
  std::u16string expected;
};

// Trimming happens whatever the flag: every character of code 32 and below goes at both ends, so
// 0xA0 survives, while a zero inside stays. With the flag clear or an unknown page, the bytes are
// read as ANSI, so UTF-8 C3 A4 becomes the two characters U+00C3 U+00A4.
TEST(CodePage, DecodeChoosesCodePageAndTrims) {
  const DecodeCase cases[] = {
      {"zero padded field", std::string("ABC") + std::string(27, '\0'), 0, false, u"ABC"},
      {"blanks and controls at both ends", std::string("\x01 \tA B\x07 \0", 9), 1252, true, u"A B"},
      {"zero inside stays", std::string("A\0B", 3), 1252, false, std::u16string(u"A\0B", 3)},
      {"nothing but padding", std::string("  \0\0", 4), 1252, true, u""},
      {"flag set uses the record", "\xC3\xA4", 65001, true, u"\u00E4"},
      {"flag clear uses ansi", "\xC3\xA4", 65001, false, u"\u00C3\u00A4"},
      {"unknown code page falls back to ansi", "\xE4", kUnknownCodePage, true, u"\u00E4"},
      {"ansi undefined byte kept", "\x81", 0, false, u"\u0081"},
      {"character 32 and below only", "\x20\xA0\x20", 1252, false, u"\u00A0"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DecodeCodePageText(c.bytes, CodePage(c.codePage), c.autoCorrect), c.expected)
        << c.name;
}

struct EncodeCase {
  const char* name;
  std::u16string text;
  uint32_t codePage;
  bool autoCorrect;
  std::string expected;
};

// A page of 0 counts as the record's page too. An unknown page falls back to ANSI and gets no
// terminator, and empty text stays empty either way.
TEST(CodePage, EncodeAddsTerminatorOnlyWithTheRecordsCodePage) {
  const EncodeCase cases[] = {
      {"record code page", u"abc", 1252, true, std::string("abc\0", 4)},
      {"ansi", u"abc", 1252, false, "abc"},
      {"code page 0 with flag", u"abc", 0, true, std::string("abc\0", 4)},
      {"empty with flag", u"", 1252, true, ""},
      {"empty without flag", u"", 1252, false, ""},
      {"utf-8 record", u"\u00E4", 65001, true, std::string("\xC3\xA4\0", 3)},
      {"utf-8 ignored without flag", u"\u00E4", 65001, false, "\xE4"},
      {"unknown code page falls back to ansi", u"\u00E4", kUnknownCodePage, true, "\xE4"},
      {"unrepresentable character", u"\u4F60", 1252, false, "?"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(EncodeCodePageText(c.text, CodePage(c.codePage), c.autoCorrect), c.expected)
        << c.name;
}

TEST(CodePage, AnsiTextRoundTripsThroughBothRules) {
  const std::u16string text = u"Gr\u00FC\u00DFe \u20AC \u0081";
  const std::string bytes = EncodeCodePageText(text, DefaultCharCode(), false);
  // The euro and the undefined 0x81 map back to their single ANSI bytes, so the text survives both
  // directions.
  EXPECT_EQ(bytes, "Gr\xFC\xDF" "e \x80 \x81");
  EXPECT_EQ(DecodeCodePageText(bytes, DefaultCharCode(), false), text);
}

// Frames keep the interned record, so every field must survive it: two
// settings that differ in any field are two records.
TEST(CodePage, InterningSharesEqualRecordsAndKeepsDifferentOnesApart) {
  const TCodePage latin{u"Latin 1", 28591, 3};
  // Equal records share one address, and interning an already interned record returns that same
  // record.
  EXPECT_EQ(&InternCodePage(latin), &InternCodePage(TCodePage{u"Latin 1", 28591, 3}));
  EXPECT_EQ(&InternCodePage(InternCodePage(latin)), &InternCodePage(latin));
  EXPECT_EQ(&InternCodePage(DefaultCharCode()), &InternCodePage(TCodePage{u"System default", 0, 0}));
  // Each differs from latin in exactly one field: index, description or page number.
  const TCodePage others[] = {{u"Latin 1", 28591, 4}, {u"Latin-1", 28591, 3}, {u"Latin 1", 1252, 3}};
  for (const TCodePage& other : others) {
    const TCodePage& record = InternCodePage(other);
    EXPECT_NE(&record, &InternCodePage(latin));
    EXPECT_EQ(record.Description, other.Description);
    EXPECT_EQ(record.CodePage, other.CodePage);
    EXPECT_EQ(record.Index, other.Index);
  }
}

}  // namespace
