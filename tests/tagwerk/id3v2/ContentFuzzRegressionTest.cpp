// Frame content and tag accessor inputs the fuzz targets under fuzz/ found
// mishandled, rebuilt in code.
#include <gtest/gtest.h>

#include "tagwerk/id3v2/ID3v2Frame.h"
#include "tagwerk/id3v2/ID3v2Tag.h"
#include "test_util/ID3v2Builder.h"

using namespace tagwerk;

namespace {

using test_util::Hex;

// An empty e-mail address or owner written into an empty body copied zero
// bytes to the storage of an empty buffer, which has none.
TEST(ContentFuzzRegression, EmptyKeysIntoAnEmptyBody) {
  TID3v2Frame rating("POPM", 3);
  rating.SetRating("", 5);
  EXPECT_EQ(Hex(rating.Data()), "00 05");
  TID3v2Frame counter("POPM", 3);
  counter.SetPersonalPlayCounter("", 1);
  EXPECT_EQ(Hex(counter.Data()), "00 00 00 00 00 01");
  TID3v2Frame owner("PRIV", 3);
  TMemoryStream empty;
  owner.SetPrivateFrame("", empty);
  EXPECT_EQ(Hex(owner.Data()), "00");
}

}  // namespace
