// Inputs the fuzz targets under fuzz/ found mishandled, rebuilt in code.
#include <gtest/gtest.h>

#include "tagwerk/support/Exceptions.h"
#include "tagwerk/id3v2/ID3v2Frame.h"
#include "tagwerk/id3v2/ID3v2Tag.h"
#include "test_util/ID3v2Builder.h"

using namespace tagwerk;

namespace {

using test_util::Bytes;
using test_util::FrameBytes;
using test_util::ID3v2TagBuilder;

constexpr uint8_t kTagExtended = 0x40;
constexpr uint8_t kTagFooter = 0x10;
constexpr uint8_t kFrameUnsync = 0x02;
constexpr uint8_t kFrameDataLength = 0x01;
constexpr uint8_t kV4FrameGrouping = 0x40;

// An extended header whose size reaches past the end of the file leaves an
// empty body: the tag reads without frames instead of failing as if its
// body were cut short.
TEST(FuzzRegression, ExtendedHeaderPastTheStreamEndGivesAnEmptyBody) {
  struct Case {
    const char* name;
    Bytes tag;  // declares exactly its own length
  };
  const Case cases[] = {
      {"v3, plain size", ID3v2TagBuilder(3).Flags(kTagExtended).Add(test_util::BigEndian32(5000))
                             .Padding(4).Build()},
      {"v4, syncsafe size", ID3v2TagBuilder(4).Flags(kTagExtended).Add(test_util::Syncsafe(5000))
                                .Padding(4).Build()},
      {"v4 with footer", ID3v2TagBuilder(4).Flags(kTagExtended | kTagFooter)
                             .Add(test_util::Syncsafe(0x0FFFFFFF)).Frame("TIT2", "xT")
                             .Footer().Build()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMemoryStream stream;
    test_util::Fill(stream, c.tag);
    TID3v2Tag tag;
    TMP3Error result = MP3ERR_SRead;
    ASSERT_NO_THROW(result = tag.ReadFromStream(stream));
    EXPECT_EQ(result, MP3ERR_None);
    EXPECT_TRUE(tag.Exists());
    EXPECT_EQ(tag.Size(), c.tag.size());
    EXPECT_EQ(tag.FrameCount(), 0u);
    EXPECT_EQ(tag.PaddingSize(), 0u);
  }
}

// An unsynchronised version 4 frame whose data are empty yet announce a
// group byte or a data length indicator fails with a range error; splitting
// the prefixes off must not touch the empty buffer (the sanitizer build
// reports a copy from its null storage).
TEST(FuzzRegression, EmptyUnsynchronisedFrameWithPrefixesIsARangeError) {
  const uint8_t flagSets[] = {kFrameUnsync | kFrameDataLength, kFrameUnsync | kV4FrameGrouping,
                              kFrameUnsync | kV4FrameGrouping | kFrameDataLength};
  for (const uint8_t flags : flagSets) {
    SCOPED_TRACE(static_cast<int>(flags));
    const Bytes stored = FrameBytes(4, "TIT2", {}, 0, flags);
    TMemoryStream stream;
    test_util::Fill(stream, stored);
    stream.SetPosition(4);
    TID3v2Frame frame("TIT2", 4);
    EXPECT_THROW(frame.ReadFromStream(stream), ERangeError);
  }
}

}  // namespace
