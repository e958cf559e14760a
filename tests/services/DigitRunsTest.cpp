#include "services/DigitRuns.h"

#include <gtest/gtest.h>

#include "tagwerk/platform/Text.h"

namespace {

// The fallback's own part: digit runs by value; the rest goes to the text
// order it is given (here plain code units, so that the cases show what
// the digit runs decide).
int ByUnits(const std::u16string& a, const std::u16string& b) { return a < b ? -1 : a == b ? 0 : 1; }

int Sign(int value) { return value < 0 ? -1 : value > 0 ? 1 : 0; }

TEST(CompareByDigitRuns, NumbersCountByValue) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    int order;
  } const cases[] = {
      {u"Teil 2", u"Teil 10", -1},
      {u"Teil 10", u"Teil 9", 1},
      {u"Teil 02", u"Teil 2", 0},  // equal by value: the caller breaks the tie
      {u"Teil 007", u"Teil 10", -1},
      {u"CD2/Track 9", u"CD10/Track 1", -1},
      {u"Teil 2a", u"Teil 2b", -1},
      {u"Teil 2", u"Teil 2 Ende", -1},
      {u"Teil 123456789012345678901234567890", u"Teil 99", 1},  // past any integer type
      {u"Teil", u"Teil 1", -1},
      {u"10", u"9", 1},
      {u"", u"", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Sign(services::CompareByDigitRuns(c.a, c.b, ByUnits)), c.order)
        << tagwerk::platform::U16ToUtf8(c.a) << " / " << tagwerk::platform::U16ToUtf8(c.b);
    EXPECT_EQ(Sign(services::CompareByDigitRuns(c.b, c.a, ByUnits)), -c.order)
        << tagwerk::platform::U16ToUtf8(c.b) << " / " << tagwerk::platform::U16ToUtf8(c.a);
  }
}

}  // namespace
