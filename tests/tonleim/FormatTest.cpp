/*
 * Checks Format, which fills each placeholder with the next argument in turn, and IntToStr, which
 * writes integers in decimal.
 */
#include "tonleim/Format.h"

#include <gtest/gtest.h>

namespace {

TEST(Format, FillsPlaceholdersInTurn) {
  struct Case {
    const char16_t* pattern;
    std::initializer_list<std::u16string_view> args;
    const char16_t* result;
  };
  // "%%" yields one percent sign, while "%x" and a lone trailing "%" stay as written. A
  // placeholder with no argument left becomes empty.
  const Case cases[] = {
      {u"Die Outdatei \"%s\" wurde gelöscht!", {u"a.mp3"}, u"Die Outdatei \"a.mp3\" wurde gelöscht!"},
      {u"Anzahl Indateien: %d", {u"12"}, u"Anzahl Indateien: 12"},
      {u"%s|%s", {u"a", u"b"}, u"a|b"},
      {u"%s%s", {u"%s", u"x"}, u"%sx"},  // inserted text is not scanned again
      {u"100%% %x %", {}, u"100% %x %"},
      {u"[%s]", {}, u"[]"},
  };
  for (const auto& c : cases) EXPECT_EQ(Format(c.pattern, c.args), c.result) << "pattern";
}

TEST(IntToStr, WritesDecimalDigits) {
  EXPECT_EQ(IntToStr(0), u"0");
  EXPECT_EQ(IntToStr(-42), u"-42");
  // One past the 32-bit int maximum: the value must survive a wider type.
  EXPECT_EQ(IntToStr(2147483648LL), u"2147483648");
}

}  // namespace
