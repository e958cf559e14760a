/*
 * Tests that UpgradeToVersion3 turns a tag read as ID3v2.2 into version 3. The three-letter frames
 * take their four-letter names and keep their bodies, and a PIC frame's three-byte image format
 * becomes a MIME type. Frames with no later counterpart are dropped, and their number is returned.
 * Tags already at version 3 or 4 come back unchanged. Body and RoundTrip let each test compare raw
 * frame bytes and check what a fresh read of the written tag finds.
 */
#include <gtest/gtest.h>

#include <string>

#include "tagwerk/id3v2/ID3v2Tag.h"
#include "tagwerk/id3v2/ID3v2VersionUpgrade.h"
#include "tagwerk/io/Streams.h"
#include "test_util/ID3v2Builder.h"

using namespace tagwerk;
using test_util::ID3v2TagBuilder;

namespace {

// Serialises the frame's data into a fresh memory stream and returns it as a string, so bodies can
// be compared byte for byte, embedded zeros included.
std::string Body(const TID3v2Frame& frame) {
  TMemoryStream body;
  frame.GetData(body);
  return std::string(body.Bytes().begin(), body.Bytes().end());
}

// Writes the tag and reads it back, as a player would find it.
void RoundTrip(TID3v2Tag& tag, TID3v2Tag& back) {
  // The same stream is written and then read. Because these are ASSERTs in a void helper, a
  // failure returns early and leaves back unread.
  TMemoryStream file;
  ASSERT_EQ(tag.WriteToStream(file), MP3ERR_None);
  ASSERT_EQ(back.ReadFromStream(file), MP3ERR_None);
}

TEST(UpgradeToVersion3, FramesTakeTheirLaterNamesAndKeepTheirBodies) {
  const std::string title = std::string("\x01\xFF\xFE", 3) + std::string("T\0i\0", 4);
  const std::string comment = std::string("\0eng\0Hallo", 10);
  const std::string picture = std::string("\0PNG\x03", 5) + std::string("Cover\0", 6) + "\x89PNG-data";
  const std::string link = std::string("TT2http://x\0", 12);
  const std::string unknown = "zz";
  TMemoryStream file;
  test_util::Fill(file, ID3v2TagBuilder(2)
                            .Frame("TT2", title)
                            .Frame("COM", comment)
                            .Frame("PIC", picture)
                            .Frame("LNK", link)
                            .Frame("ZZZ", unknown)
                            .Frame("TLE", "\0" "1234")
                            .Build());
  TID3v2Tag tag;
  ASSERT_EQ(tag.ReadFromStream(file), MP3ERR_None);
  ASSERT_EQ(tag.Version().Major, 2);

  // The return value counts the dropped frames: six frames go in and four come out.
  EXPECT_EQ(UpgradeToVersion3(tag), 2u);  // the link and the unknown frame
  EXPECT_EQ(tag.Version().Major, 3);
  ASSERT_EQ(tag.FrameCount(), 4u);
  EXPECT_EQ(tag.Frame(0).FrameIDString(), "TIT2");
  EXPECT_EQ(Body(tag.Frame(0)), title);
  EXPECT_EQ(tag.Frame(1).FrameIDString(), "COMM");
  EXPECT_EQ(Body(tag.Frame(1)), comment);
  EXPECT_EQ(tag.Frame(2).FrameIDString(), "APIC");
  // Only the format changes here: the three bytes "PNG" become "image/png" plus a zero terminator.
  // The encoding byte, the picture-type byte, the description and the image data pass through as
  // they were.
  EXPECT_EQ(Body(tag.Frame(2)), std::string("\0image/png\0\x03", 12) + std::string("Cover\0", 6) + "\x89PNG-data");
  EXPECT_EQ(tag.Frame(3).FrameIDString(), "TLEN");

  // Written as 2.3, read back by meaning, with room for chapters.
  TChapter chapter;
  chapter.Title = u"Kapitel";
  chapter.EndTime = 1000;
  // Chapters are accepted once the tag is at version 3, and they must survive the round trip
  // below.
  ASSERT_TRUE(tag.SetChapters({chapter}));
  TID3v2Tag back;
  RoundTrip(tag, back);
  EXPECT_EQ(back.Version().Major, 3);
  EXPECT_TRUE(back.Title() == u"Ti");
  EXPECT_TRUE(back.Comment() == u"Hallo");
  TMemoryStream data;
  EXPECT_EQ(back.GetPicture(data, u"Cover"), "image/png");
  EXPECT_EQ(std::string(data.Bytes().begin(), data.Bytes().end()), "\x89PNG-data");
  ASSERT_EQ(back.GetChapters().size(), 1u);
  EXPECT_TRUE(back.GetChapters()[0].Title == u"Kapitel");
}

TEST(UpgradeToVersion3, ATagOfALaterVersionIsLeftAlone) {
  for (uint8_t major : {3, 4}) {
    TMemoryStream file;
    test_util::Fill(file, ID3v2TagBuilder(major).Frame("TIT2", std::string("\0T", 2)).Build());
    TID3v2Tag tag;
    ASSERT_EQ(tag.ReadFromStream(file), MP3ERR_None);
    EXPECT_EQ(UpgradeToVersion3(tag), 0u);
    EXPECT_EQ(tag.Version().Major, major);
    EXPECT_EQ(tag.Frame(0).FrameIDString(), "TIT2");
  }
}

// Three bytes are too short to hold an encoding byte and a three-byte format, so the frame is only
// renamed and its body is kept verbatim.
TEST(UpgradeToVersion3, AShortPictureBodyStaysAsItWas) {
  TMemoryStream file;
  test_util::Fill(file, ID3v2TagBuilder(2).Frame("PIC", std::string("\0JP", 3)).Build());
  TID3v2Tag tag;
  ASSERT_EQ(tag.ReadFromStream(file), MP3ERR_None);
  UpgradeToVersion3(tag);
  ASSERT_EQ(tag.FrameCount(), 1u);
  EXPECT_EQ(tag.Frame(0).FrameIDString(), "APIC");
  EXPECT_EQ(Body(tag.Frame(0)), std::string("\0JP", 3));
}

}  // namespace
