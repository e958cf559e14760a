/*
 * Tests for TMP3File's read side: how tag-library result codes map to audio result codes, which
 * ordinals the result enumeration keeps, the default modes, and what ReadFromFile and
 * ReadTagSizesFromFile report for files assembled from test_util tags and MPEG frames. The
 * MP3FileRead fixture writes those bytes under a name in its TempDir and hands back the UTF-16
 * path the facade takes. Most cases check the ID3v2 and ID3v1 sizes, the offset of the first
 * frame, the audio properties, and whether a failed read leaves the object cleared. Table-driven
 * cases repeat the same checks over many file layouts.
 */
#include "tagwerk/audio/MP3File.h"

#include <gtest/gtest.h>

#include <string>

#include "tagwerk/platform/Text.h"
#include "tagwerk/io/Streams.h"
#include "test_util/ID3v2Builder.h"
#include "test_util/MpegFrames.h"
#include "test_util/TempDir.h"

using namespace tagwerk;

namespace {

using test_util::Cbr128;
using test_util::Cbr128Stream;
using test_util::FrameHeader;
using test_util::kCbr128Length;
using test_util::MpegFrames;

// MP3ERR_FOpenRW and MP3ERR_FOpenW both map to FileErr_FileOpenRW. The values 15 and 255, which
// name no known code, must fall back to Mp3ERR_Unclassified.
TEST(MapMp3Error, MapsEveryTagLibraryResult) {
  const struct {
    TMP3Error from;
    TAudioError to;
  } cases[] = {
      {MP3ERR_None, FileErr_None},
      {MP3ERR_NoFile, FileErr_NoFile},
      {MP3ERR_FOpenCrt, FileErr_FileCreate},
      {MP3ERR_FOpenR, FileErr_FileOpenR},
      {MP3ERR_FOpenRW, FileErr_FileOpenRW},
      {MP3ERR_FOpenW, FileErr_FileOpenRW},
      {MP3ERR_SRead, MP3ERR_StreamRead},
      {MP3ERR_SWrite, MP3ERR_StreamWrite},
      {ID3ERR_Cache, Mp3ERR_Cache},
      {ID3ERR_NoTag, Mp3ERR_NoTag},
      {ID3ERR_Invalid_Header, MP3ERR_Invalid_Header},
      {ID3ERR_Compression, Mp3ERR_Compression},
      {ID3ERR_Unclassified, Mp3ERR_Unclassified},
      {MPEGERR_NoFrame, MP3ERR_NoMpegFrame},
      {ID3ERR_TagTooLarge, Mp3ERR_TagTooLarge},
      {static_cast<TMP3Error>(15), Mp3ERR_Unclassified},
      {static_cast<TMP3Error>(255), Mp3ERR_Unclassified},
  };
  for (const auto& c : cases) {
    // The message shows the numeric code of the failing case.
    EXPECT_EQ(MapMp3Error(c.from), c.to) << "TMP3Error " << int{c.from};
  }
}

TEST(TAudioError, KeepsItsOrdinals) {
  // The enumeration takes one byte. Samples from each range (file, MP3, Ogg, FLAC, APE, M4A and
  // the last code) pin the ordinals, so inserting a member anywhere earlier fails here.
  static_assert(sizeof(TAudioError) == 1);
  EXPECT_EQ(FileErr_ReadOnly, 5);
  EXPECT_EQ(MP3ERR_NoMpegFrame, 13);
  EXPECT_EQ(OVErr_InvalidFirstPageHeader, 14);
  EXPECT_EQ(FlacErr_InvalidFlacFile, 22);
  EXPECT_EQ(ApeErr_InvalidApeFile, 27);
  EXPECT_EQ(M4AErr_64BitNotSupported, 32);
  EXPECT_EQ(M4aErr_RemovingNotSupported, 46);
  EXPECT_EQ(FileErr_NotSupportedFileType, 47);
}

TEST(MP3File, StartsEmptyWithItsDefaultModes) {
  TMP3File file;
  // A fresh object writes the tags that exist, falls back to both tags when none were read, and
  // removes both. It reports no size and no valid audio.
  EXPECT_EQ(file.TagWriteMode(), id3_existing);
  EXPECT_EQ(file.TagDefaultMode(), id3_def_both);
  EXPECT_EQ(file.TagDeleteMode(), id3_del_both);
  EXPECT_EQ(file.FileSize(), 0);
  EXPECT_FALSE(file.Valid());
  EXPECT_EQ(file.ID3v1TagSize(), 0);
  EXPECT_EQ(file.ID3v2TagSize(), 0);

  // The three modes are set and read independently of each other.
  file.SetTagWriteMode(id3_v2);
  file.SetTagDefaultMode(id3_def_v1);
  file.SetTagDeleteMode(id3_del_v2);
  EXPECT_EQ(file.TagWriteMode(), id3_v2);
  EXPECT_EQ(file.TagDefaultMode(), id3_def_v1);
  EXPECT_EQ(file.TagDeleteMode(), id3_del_v2);
}

class MP3FileRead : public ::testing::Test {
 protected:
  // Writing the same name again overwrites the file, which lets table cases reuse one name.
  std::u16string Write(const std::string& name, const std::string& bytes) {
    test_util::WriteFile(dir_.Path(name), bytes);
    return platform::Utf8ToU16(dir_.Path(name));
  }

  // ID3v2 tag, 128 kbit/s audio, ID3v1 tag.
  std::u16string FullyTagged() {
    return Write("full.mp3", test_util::ID3v2TitleTag("Titel", 200) +
                                 MpegFrames(Cbr128(), kCbr128Length, 20) +
                                 test_util::ID3v1Tag("Titel"));
  }

  // The state a failed read must leave: zero sizes and properties, no valid audio.
  void ExpectCleared(const TMP3File& file) {
    EXPECT_EQ(file.FileSize(), 0);
    EXPECT_EQ(file.Duration(), 0);
    EXPECT_EQ(file.Bitrate(), 0);
    EXPECT_EQ(file.Samplerate(), 0);
    EXPECT_EQ(file.Channels(), 0);
    EXPECT_FALSE(file.Valid());
    EXPECT_EQ(file.ID3v1TagSize(), 0);
    EXPECT_EQ(file.ID3v2TagSize(), 0);
  }

  test_util::TempDir dir_;
};

TEST_F(MP3FileRead, FileWithBothTagsAndAudio) {
  const std::string id3v2 = test_util::ID3v2TitleTag("Titel", 200);
  const std::u16string name = FullyTagged();
  TMP3File file;
  ASSERT_EQ(file.ReadFromFile(name), FileErr_None);
  EXPECT_EQ(file.ID3v2TagSize(), static_cast<int64_t>(id3v2.size()));
  EXPECT_EQ(file.ID3v1TagSize(), 128);
  // 128 kbit/s frames at 44100 Hz without padding take 144 × 128000 / 44100 = 417 bytes, so 20
  // frames make 8340 bytes between the two tags.
  EXPECT_EQ(file.FileSize(), static_cast<int64_t>(id3v2.size() + 20 * 417 + 128));
  EXPECT_TRUE(file.Valid());
  EXPECT_EQ(file.Bitrate(), 128);
  EXPECT_EQ(file.Samplerate(), 44100);
  EXPECT_EQ(file.Channels(), 2);
  // The first frame header sits right behind the ID3v2 tag.
  EXPECT_EQ(file.MpegInfo().FirstHeaderPosition(), static_cast<int64_t>(id3v2.size()));
}

TEST_F(MP3FileRead, ScanStartsBehindTheID3v2Tag) {
  FrameHeader embedded = Cbr128();
  // With 64 kbit/s frames inside the tag body, a scan from offset 0 would find them first and
  // report bitrate 64. The expected 128 and first position show the scan starts at the tag's end.
  embedded.bitrateIndex = 5;  // 64 kbit/s frames hidden in the tag body
  const std::string body = MpegFrames(embedded, 208, 3) + std::string(50, '\0');
  const std::string tag = test_util::ID3v2Tag(body, static_cast<uint32_t>(body.size()));
  TMP3File file;
  ASSERT_EQ(file.ReadFromFile(Write("hidden.mp3", tag + MpegFrames(Cbr128(), kCbr128Length, 3))),
            FileErr_None);
  EXPECT_EQ(file.MpegInfo().FirstHeaderPosition(), static_cast<int64_t>(tag.size()));
  EXPECT_EQ(file.Bitrate(), 128);
}

TEST_F(MP3FileRead, OnlyAnID3v1TagReportsNoTagButValidAudio) {
  // 4,000,000 bytes in all: the tag counts as audio for the playing time.
  const std::string audio = Cbr128Stream("", 4'000'000 - 128);
  TMP3File file;
  // With no ID3v2 tag the result is Mp3ERR_NoTag, even though an ID3v1 tag is found and the audio
  // is valid.
  EXPECT_EQ(file.ReadFromFile(Write("v1.mp3", audio + test_util::ID3v1Tag("x"))), Mp3ERR_NoTag);
  EXPECT_EQ(file.ID3v1TagSize(), 128);
  EXPECT_EQ(file.ID3v2TagSize(), 0);
  EXPECT_TRUE(file.Valid());
  EXPECT_EQ(file.Duration(), 250);
  EXPECT_EQ(file.Dauer(), 250);
  EXPECT_EQ(file.FileSize(), 4'000'000);
}

TEST_F(MP3FileRead, ID3v2TagWithoutAudio) {
  const std::string tag = test_util::ID3v2TitleTag("Titel", 100);
  TMP3File file;
  // The full file is read first, so the second read must replace every value and not keep the
  // earlier audio properties.
  ASSERT_EQ(file.ReadFromFile(FullyTagged()), FileErr_None);
  // 3000 zero bytes hold no frame sync, so the read succeeds for the tag alone and every audio
  // value stays zero.
  EXPECT_EQ(file.ReadFromFile(Write("noaudio.mp3", tag + std::string(3000, '\0'))), FileErr_None);
  EXPECT_EQ(file.ID3v2TagSize(), static_cast<int64_t>(tag.size()));
  EXPECT_EQ(file.ID3v1TagSize(), 0);
  EXPECT_FALSE(file.Valid());
  EXPECT_EQ(file.Duration(), 0);
  EXPECT_EQ(file.Bitrate(), 0);
  EXPECT_EQ(file.Samplerate(), 0);
  EXPECT_EQ(file.Channels(), 0);
  EXPECT_FALSE(file.MpegInfo().Valid());
}

// Where the tool takes the audio to begin and end: the ID3v2 size counts
// only for a recognised tag, and the scan starts there whatever the result.
TEST_F(MP3FileRead, TagOutcomesDecideWhereTheAudioBeginsAndEnds) {
  using test_util::ID3v2TagBuilder;
  // These 64 kbit/s frames serve as the body of tags that are either not recognised or not
  // decoded, to show where the scan starts.
  FrameHeader hiddenHeader = Cbr128();
  hiddenHeader.bitrateIndex = 5;  // 64 kbit/s, 208 bytes a frame
  const std::string hidden = MpegFrames(hiddenHeader, 208, 3);
  const std::string audio = MpegFrames(Cbr128(), kCbr128Length, 3);
  const auto tag = [](const ID3v2TagBuilder& builder) {
    return test_util::ToString(builder.Build());
  };
  struct Case {
    const char* name;
    std::string bytes;
    TAudioError result;
    int64_t id3v2Size;
    int64_t id3v1Size;
    int64_t firstFrame;  // -1: no audio recognised
  };
  // 10 header bytes + 13 for the TIT2 frame (10 header + 3 text) + 7 padding = 30.
  const std::string v3 = tag(ID3v2TagBuilder(3).Frame("TIT2", "abc").Padding(7));
  // Flag 0x10 adds a 10-byte footer: 10 + 13 + 10 = 33.
  const std::string v4Footer =
      tag(ID3v2TagBuilder(4).Flags(0x10).Frame("TIT2", "abc").Footer());
  // 3 hidden frames of 208 bytes make 624 body bytes. The compression flag changes the result, but
  // the size still counts, so the audio starts at 634.
  const std::string compressed = tag(ID3v2TagBuilder(2).Flags(0x40).Add(test_util::ToBytes(hidden)));
  // An unknown major version counts for size 0. The scan then meets the hidden frames right behind
  // the 10-byte header, at offset 10.
  const std::string version5 = tag(ID3v2TagBuilder(5).Add(test_util::ToBytes(hidden)));
  const Case cases[] = {
      {"no tags", audio, Mp3ERR_NoTag, 0, 0, 0},
      {"ID3v2.3 and ID3v1", v3 + audio + test_util::ID3v1Tag("x"), FileErr_None, 30, 128, 30},
      {"ID3v2.4 with footer", v4Footer + audio, FileErr_None, 33, 0, 33},
      {"declared size 0", tag(ID3v2TagBuilder(3)) + audio, FileErr_None, 10, 0, 10},
      {"unknown major version is no tag", version5 + audio, MP3ERR_Invalid_Header, 0, 0, 10},
      {"compressed ID3v2.2 still ends where it says", compressed + audio, Mp3ERR_Compression,
       10 + 624, 0, 10 + 624},
      {"file shorter than a tag header", "ID3\x03", MP3ERR_StreamRead, 0, 0, -1},
      {"extended header cut short", tag(ID3v2TagBuilder(3).Flags(0x40).DeclaredSize(30)) + "\0\0",
       MP3ERR_StreamRead, 40, 0, -1},
      {"unsynchronised tag running past the end",
       tag(ID3v2TagBuilder(3).Flags(0x80).DeclaredSize(5000).Frame("TIT2", "abc")), FileErr_None,
       5010, 0, -1},
      {"only an ID3v1 record", test_util::ID3v1Tag("x"), Mp3ERR_NoTag, 0, 128, -1},
      {"TAG in a file of 127 bytes", test_util::ID3v1Tag("x").substr(0, 127), Mp3ERR_NoTag, 0, 0,
       -1},
      {"TAG not 128 bytes before the end", audio + test_util::ID3v1Tag("x") + "\xFF",
       Mp3ERR_NoTag, 0, 0, 0},
  };
  // In the table, "extended header cut short" keeps a declared 40 bytes against 12 in the file. A
  // file of 127 bytes is too short for an ID3v1 tag, and one trailing byte moves "TAG" off its
  // place 128 bytes before the end.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMP3File file;
    EXPECT_EQ(file.ReadFromFile(Write("outcome.mp3", c.bytes)), c.result);
    EXPECT_EQ(file.ID3v2TagSize(), c.id3v2Size);
    EXPECT_EQ(file.ID3v1TagSize(), c.id3v1Size);
    EXPECT_EQ(file.Valid(), c.firstFrame >= 0);
    EXPECT_EQ(file.MpegInfo().FirstHeaderPosition(), c.firstFrame);
    EXPECT_EQ(file.FileSize(), static_cast<int64_t>(c.bytes.size()));

    // Reading the sizes alone places the audio in the same spot.
    TMP3File sizes;
    // A sizes-only read must give the same result and sizes for every layout, yet never analyses
    // audio or parses frames.
    EXPECT_EQ(sizes.ReadTagSizesFromFile(Write("outcome.mp3", c.bytes)), c.result);
    EXPECT_EQ(sizes.ID3v2TagSize(), c.id3v2Size);
    EXPECT_EQ(sizes.ID3v1TagSize(), c.id3v1Size);
    EXPECT_EQ(sizes.FileSize(), static_cast<int64_t>(c.bytes.size()));
    EXPECT_FALSE(sizes.Valid());
    EXPECT_EQ(sizes.ID3v2Tag().FrameCount(), 0u);
  }
}

TEST_F(MP3FileRead, SizesOnlyReadAndFullReadFollowEachOther) {
  const std::u16string small = Write("small.mp3", test_util::ID3v2TitleTag("a", 10));
  TMP3File file;
  ASSERT_EQ(file.ReadTagSizesFromFile(FullyTagged()), FileErr_None);
  // ID3v2TitleTag("Titel", 200) comes to 226 bytes, and the "a" tag with 10 bytes of padding to
  // 32.
  EXPECT_EQ(file.ID3v2TagSize(), 226);
  EXPECT_EQ(file.ID3v1TagSize(), 128);
  ASSERT_EQ(file.ReadFromFile(small), FileErr_None);
  EXPECT_EQ(file.ID3v2TagSize(), 32);
  EXPECT_EQ(file.ID3v1TagSize(), 0);
  ASSERT_EQ(file.ReadTagSizesFromFile(FullyTagged()), FileErr_None);
  EXPECT_EQ(file.ID3v2TagSize(), 226);
  // Frames parsed by the full read before are dropped by the sizes-only read.
  EXPECT_EQ(file.ID3v2Tag().FrameCount(), 0u);
  EXPECT_EQ(file.ReadTagSizesFromFile(platform::Utf8ToU16(dir_.Path("missing.mp3"))),
            FileErr_NoFile);
  ExpectCleared(file);
}

TEST_F(MP3FileRead, ChannelsFollowTheChannelMode) {
  const struct {
    int mode;
    int32_t channels;
  } cases[] = {{0, 2}, {1, 2}, {2, 2}, {3, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    FrameHeader h = Cbr128();
    h.channelMode = c.mode;
    TMP3File file;
    // Frames without any tag read as valid audio with the result Mp3ERR_NoTag.
    ASSERT_EQ(file.ReadFromFile(Write("mode.mp3", MpegFrames(h, kCbr128Length, 3))), Mp3ERR_NoTag);
    EXPECT_TRUE(file.Valid());
    EXPECT_EQ(file.Channels(), c.channels);
  }
}

TEST_F(MP3FileRead, MissingFileClearsEverythingButTheMpegAnalysis) {
  TMP3File file;
  ASSERT_EQ(file.ReadFromFile(FullyTagged()), FileErr_None);
  EXPECT_EQ(file.ReadFromFile(platform::Utf8ToU16(dir_.Path("missing.mp3"))), FileErr_NoFile);
  ExpectCleared(file);
  // The facade is cleared, but the MPEG analysis from the earlier read is kept.
  EXPECT_EQ(file.MpegInfo().Bitrate(), 128);
}

TEST_F(MP3FileRead, FileHeldByAnotherWriterCannotBeRead) {
  const std::u16string name = FullyTagged();
  TMP3File file;
  ASSERT_EQ(file.ReadFromFile(name), FileErr_None);
  {
    // The exclusive read-write holder makes the open for reading fail. The facade maps
    // MP3ERR_FOpenR to FileErr_FileOpenR and gives a reason.
    TFileStream holder(name, TFileMode::ReadWriteExclusive);
    EXPECT_EQ(file.ReadFromFile(name), FileErr_FileOpenR);
    ExpectCleared(file);
    EXPECT_EQ(file.LastResult().Code, MP3ERR_FOpenR);
    EXPECT_FALSE(file.LastResult().Reason.empty());
  }
  // Once the holder's scope ends, the same file reads again.
  EXPECT_EQ(file.ReadFromFile(name), FileErr_None);
}

// A tag the file cuts short is a read error, told apart from a file that
// cannot be opened, and the result says why.
TEST_F(MP3FileRead, ID3v2TagLongerThanTheFileFailsButKeepsItsSize) {
  const std::string body = std::string(100, '\0');
  // A declared 5000 bytes against 100 in the file: the read fails, yet the tag size stays 5010 and
  // the ID3v1 tag is still found.
  const std::string tag = test_util::ID3v2Tag(body, 5000);
  TMP3File file;
  EXPECT_EQ(file.ReadFromFile(Write("short.mp3", tag + test_util::ID3v1Tag("x"))), MP3ERR_StreamRead);
  EXPECT_EQ(file.LastResult().Code, MP3ERR_SRead);
  EXPECT_EQ(file.LastResult().Reason, u"The tag declares more bytes than the file holds.");
  EXPECT_EQ(file.ID3v2TagSize(), 5010);
  EXPECT_EQ(file.ID3v1TagSize(), 128);
  EXPECT_EQ(file.FileSize(), static_cast<int64_t>(tag.size() + 128));
  EXPECT_FALSE(file.Valid());

  TMP3File sizes;
  EXPECT_EQ(sizes.ReadTagSizesFromFile(Write("short.mp3", tag + test_util::ID3v1Tag("x"))),
            MP3ERR_StreamRead);
  EXPECT_EQ(sizes.ID3v2TagSize(), 5010);
  EXPECT_EQ(sizes.ID3v1TagSize(), 128);
}

}  // namespace
