/*
 * Tests the ID3v1 genre table, which holds 148 entries. Names come back by number exactly as the
 * table spells them, including the misspelled ones. A lookup by name ignores ASCII case but must
 * match the whole text, and gives -1 for any miss. Every name must also lead back to its own
 * number.
 */
#include "tagwerk/id3v1/GenreList.h"

#include <gtest/gtest.h>

#include "tagwerk/platform/Text.h"

using namespace tagwerk;

namespace {

// Raises only a to z by subtracting 32, so 'a' (97) becomes 'A' (65). Other characters pass
// unchanged, which means the round trip below tests ASCII case folding alone.
std::u16string AsciiUpper(std::u16string text) {
  for (auto& c : text) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  }
  return text;
}

TEST(GenreList, NamesByNumber) {
  ASSERT_EQ(GenreList::Count(), 148);
  const std::pair<int, std::u16string> cases[] = {
      {0, u"Blues"},          {17, u"Rock"},         {67, u"Psychadelic"},
      {78, u"Rock & Roll"},   {92, u"Progessive Rock"}, {125, u"Dance Hall"},
      {126, u"Goa"},          {133, u"Negerunk"},    {147, u"Synthpop"},
  };
  for (const auto& [number, name] : cases) EXPECT_EQ(GenreList::Name(number), name) << number;
}

TEST(GenreList, NumberByNameIgnoresCaseAndComparesWholeText) {
  const std::pair<std::u16string, int> cases[] = {
      {u"rock", 17},
      {u"ROCK & ROLL", 78},
      {u"synthpop", 147},
      {u"Blues", 0},
      {u"Psychedelic", -1},
      {u"Psychadelic", 67},
      {u"Psychedelic Rock", 93},
      {u"Rock ", -1},
      {u" Rock", -1},
      {u"", -1},
      {u"Roc", -1},
      {u"goa", 126},
  };
  for (const auto& [name, number] : cases)
    EXPECT_EQ(GenreList::NumberOf(name), number) << platform::U16ToUtf8(name);
}

// This runs both the table's own spelling and its upper-cased form through NumberOf, for every
// number from 0 to Count() - 1.
TEST(GenreList, EveryNameFindsItsOwnNumber) {
  for (int n = 0; n < GenreList::Count(); ++n) {
    EXPECT_EQ(GenreList::NumberOf(GenreList::Name(n)), n) << n;
    EXPECT_EQ(GenreList::NumberOf(AsciiUpper(GenreList::Name(n))), n) << n;
  }
}

}  // namespace
