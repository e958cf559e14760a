// The facade's write side: which tags its modes write and remove, what its
// merged text fields read and set.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "tagwerk/audio/MP3File.h"
#include "tagwerk/platform/Text.h"
#include "test_util/FaultInjection.h"
#include "test_util/MpegFrames.h"
#include "test_util/TempDir.h"

using namespace tagwerk;

namespace {

using platform::Utf8ToU16;

// The same 20 frames serve every file, and their presence after a removal shows the audio
// survived.
const std::string kAudio = test_util::MpegFrames(test_util::Cbr128(), test_util::kCbr128Length, 20);

struct TagsInFile {
  bool v1;
  bool v2;
};

class MP3FileWrite : public ::testing::Test {
 protected:
  // tempDir_ is declared before temp_, so its root exists when temp_ is built.
  MP3FileWrite() : temp_(tempDir_.Root()) {}

  std::u16string Name(const std::string& name) const { return Utf8ToU16(dir_.Path(name)); }

  // A file with the chosen tags, each titled "Old".
  std::u16string Make(const std::string& name, TagsInFile tags) {
    std::string bytes;
    // The ID3v2 tag carries 500 bytes of padding, so a short change fits in place without growing
    // the file.
    if (tags.v2) bytes += test_util::ID3v2TitleTag("Old", 500);
    bytes += kAudio;
    if (tags.v1) bytes += test_util::ID3v1Tag("Old");
    test_util::WriteFile(dir_.Path(name), bytes);
    return Name(name);
  }

  // Which tags the file holds now, by reading it back.
  static TagsInFile Present(const std::u16string& name) {
    TMP3File file;
    // The result is ignored on purpose: Exists() reflects only what the read found.
    file.ReadFromFile(name);
    return {file.ID3v1Tag().Exists(), file.ID3v2Tag().Exists()};
  }

  test_util::TempDir dir_;
  test_util::TempDir tempDir_;

 private:
  test_util::ScopedTempDirectory temp_;
};

struct WriteModeCase {
  const char* name;
  TTagWriteMode mode;
  TTagDefaultMode defaultMode;
  TagsInFile read;      // tags of the file read first
  TagsInFile expected;  // tags that carry the new title afterwards
};

TEST_F(MP3FileWrite, WritesTheTagsItsModesChoose) {
  // id3_both, id3_v1 and id3_v2 ignore the default mode. id3_existing writes the tags that were
  // read and consults the default only when none were.
  const WriteModeCase cases[] = {
      {"both", id3_both, id3_def_v1, {false, false}, {true, true}},
      {"v1", id3_v1, id3_def_both, {false, false}, {true, false}},
      {"v2", id3_v2, id3_def_both, {false, false}, {false, true}},
      {"existing, only v1 read", id3_existing, id3_def_both, {true, false}, {true, false}},
      {"existing, only v2 read", id3_existing, id3_def_both, {false, true}, {false, true}},
      {"existing, both read", id3_existing, id3_def_v1, {true, true}, {true, true}},
      {"existing, none read, default both", id3_existing, id3_def_both, {false, false}, {true, true}},
      {"existing, none read, default v1", id3_existing, id3_def_v1, {false, false}, {true, false}},
      {"existing, none read, default v2", id3_existing, id3_def_v2, {false, false}, {false, true}},
  };
  for (const WriteModeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case rebuilds song.mp3 with its own starting tags.
    const std::u16string name = Make("song.mp3", c.read);
    TMP3File file;
    file.ReadFromFile(name);
    file.SetTagWriteMode(c.mode);
    file.SetTagDefaultMode(c.defaultMode);
    file.SetTitle(u"New");
    ASSERT_EQ(file.WriteToFile(name), FileErr_None);

    TMP3File after;
    after.ReadFromFile(name);
    // A tag that was not written still reads "Old" or nothing, so comparing against "New" shows
    // which tags were written.
    EXPECT_EQ(after.ID3v1Tag().Title() == u"New", c.expected.v1);
    EXPECT_EQ(after.ID3v2Tag().Title() == u"New", c.expected.v2);
    EXPECT_TRUE(after.Valid());
  }
}

TEST_F(MP3FileWrite, AFailedID3v1WriteStopsBothBeforeTheID3v2Tag) {
  TONLEIM_NEEDS_FILE_SIZE_LIMIT();
  const std::u16string name = Make("song.mp3", {false, true});
  const std::string before = test_util::ReadFile(dir_.Path("song.mp3"));
  TMP3File file;
  file.ReadFromFile(name);
  file.SetTagWriteMode(id3_both);
  file.SetTitle(u"New");
  TAudioError result;
  {
    // The ID3v1 tag is appended and cannot be.
    test_util::ScopedFileSizeLimit limit(static_cast<int64_t>(before.size()));
    result = file.WriteToFile(name);
  }
  EXPECT_EQ(result, MP3ERR_StreamWrite);
  EXPECT_EQ(test_util::ReadFile(dir_.Path("song.mp3")), before);
}

// Both tags change or neither: the ID3v2 tag that would fit is not written
// when the ID3v1 tag cannot be, and the result names the ID3v1 failure.
TEST_F(MP3FileWrite, AFailedID3v1WriteLeavesTheID3v2TagAsItWasToo) {
  TONLEIM_NEEDS_FILE_SIZE_LIMIT();
  TMP3File file;
  // The read file holds both tags, so id3_existing writes both to the target.
  file.ReadFromFile(Make("read.mp3", {true, true}));
  file.SetTitle(u"New");
  // Written to another file without an ID3v1 tag: the ID3v2 tag fits in
  // place, the appended ID3v1 tag does not fit under the limit.
  const std::u16string target = Make("target.mp3", {false, true});
  const int64_t size = static_cast<int64_t>(test_util::ReadFile(dir_.Path("target.mp3")).size());
  TAudioError result;
  {
    test_util::ScopedFileSizeLimit limit(size);
    result = file.WriteToFile(target);
  }
  EXPECT_EQ(result, MP3ERR_StreamWrite);
  EXPECT_EQ(file.LastResult().Code, MP3ERR_SWrite);
  // The reason is the system's message for EFBIG, the error a write past the size limit gets.
  EXPECT_EQ(platform::U16ToUtf8(file.LastResult().Reason), std::strerror(EFBIG));
  TMP3File after;
  after.ReadFromFile(target);
  EXPECT_NE(after.ID3v2Tag().Title(), u"New");
  EXPECT_FALSE(after.ID3v1Tag().Exists());
}

struct RemoveModeCase {
  const char* name;
  TTagDeleteMode mode;
  TagsInFile before;
  TagsInFile after;
  TAudioError result;
};

TEST_F(MP3FileWrite, RemovesTheTagsItsDeleteModeChooses) {
  // A removal with nothing to remove reports Mp3ERR_NoTag. Removing both tags from a file with
  // only ID3v1 removes it and still reports Mp3ERR_NoTag, while only ID3v2 present gives
  // FileErr_None.
  const RemoveModeCase cases[] = {
      {"both from both", id3_del_both, {true, true}, {false, false}, FileErr_None},
      {"v1 from both", id3_del_v1, {true, true}, {false, true}, FileErr_None},
      {"v2 from both", id3_del_v2, {true, true}, {true, false}, FileErr_None},
      {"v2 from a file with only v1", id3_del_v2, {true, false}, {true, false}, Mp3ERR_NoTag},
      {"both from a file with only v2", id3_del_both, {false, true}, {false, false}, FileErr_None},
      {"both from a file with only v1", id3_del_both, {true, false}, {false, false}, Mp3ERR_NoTag},
      {"v1 from a file without tags", id3_del_v1, {false, false}, {false, false}, Mp3ERR_NoTag},
  };
  for (const RemoveModeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string name = Make("song.mp3", c.before);
    TMP3File file;
    file.ReadFromFile(name);
    file.SetTagDeleteMode(c.mode);
    EXPECT_EQ(file.RemoveFromFile(name), c.result);
    const TagsInFile now = Present(name);
    EXPECT_EQ(now.v1, c.after.v1);
    EXPECT_EQ(now.v2, c.after.v2);
    // The audio bytes must still be in the file after every removal.
    EXPECT_EQ(test_util::ReadFile(dir_.Path("song.mp3")).find(kAudio) != std::string::npos, true);
    // The tags in memory are as they were read.
    EXPECT_EQ(file.ID3v1Tag().Exists(), c.before.v1);
    EXPECT_EQ(file.ID3v2Tag().Exists(), c.before.v2);
  }
}

TEST_F(MP3FileWrite, MissingFilesAreReportedAsSuch) {
  TMP3File file;
  // Writing and removing both report a missing file as FileErr_NoFile.
  EXPECT_EQ(file.WriteToFile(Name("missing.mp3")), FileErr_NoFile);
  EXPECT_EQ(file.RemoveFromFile(Name("missing.mp3")), FileErr_NoFile);
}

TEST_F(MP3FileWrite, WrittenFieldsReadBackFromTheFile) {
  const std::u16string name = Make("song.mp3", {false, false});
  TMP3File file;
  file.ReadFromFile(name);
  // Non-ASCII text goes into both tags. The ID3v1 title reads back as "Título", and its year reads
  // back as a narrow string.
  file.SetTitle(u"Título");
  file.SetArtist(u"Künstler");
  file.SetAlbum(u"Album");
  file.SetYear(u"1999");
  file.SetTrack(u"7");
  file.SetGenre(u"Jazz");
  file.SetComment(u"Kommentar");
  ASSERT_EQ(file.WriteToFile(name), FileErr_None);

  TMP3File after;
  ASSERT_EQ(after.ReadFromFile(name), FileErr_None);
  EXPECT_EQ(after.Title(), u"Título");
  EXPECT_EQ(after.Artist(), u"Künstler");
  EXPECT_EQ(after.Album(), u"Album");
  EXPECT_EQ(after.Year(), u"1999");
  EXPECT_EQ(after.Track(), u"7");
  EXPECT_EQ(after.Genre(), u"Jazz");
  EXPECT_EQ(after.Comment(), u"Kommentar");
  EXPECT_EQ(after.ID3v1Tag().Title(), u"Título");
  EXPECT_EQ(after.ID3v1Tag().Year(), "1999");
}

}  // namespace

// Each getter takes the ID3v2 value when there is one and falls back to the ID3v1 value otherwise.
TEST(MP3FileFields, ReadTheID3v2ValueAndFallBackOnTheID3v1Value) {
  TMP3File file;
  file.ID3v1Tag().SetTitle(u"Eins");
  file.ID3v1Tag().SetArtist(u"Zwei");
  file.ID3v1Tag().SetYear("1987");
  file.ID3v1Tag().SetComment(u"v1 comment");
  file.ID3v2Tag().SetArtist(u"Drei");
  EXPECT_EQ(file.Title(), u"Eins");    // no ID3v2 title
  EXPECT_EQ(file.Artist(), u"Drei");   // the ID3v2 artist wins
  EXPECT_EQ(file.Year(), u"1987");
  EXPECT_EQ(file.Comment(), u"v1 comment");
  file.ID3v2Tag().SetComment(u"v2 comment");
  EXPECT_EQ(file.Comment(), u"v2 comment");
}

TEST(MP3FileFields, AnEmptyID3v1YearReadsAsNoYear) {
  TMP3File file;
  // With no tag data the year reads as empty.
  EXPECT_EQ(file.Year(), u"");
}

TEST(MP3FileFields, SettingAFieldSetsBothTags) {
  TMP3File file;
  // One setter on the facade writes the same value into both tags.
  file.SetTitle(u"Titel");
  file.SetGenre(u"Rock");
  file.SetTrack(u"12");
  EXPECT_EQ(file.ID3v1Tag().Title(), u"Titel");
  EXPECT_EQ(file.ID3v2Tag().Title(), u"Titel");
  EXPECT_EQ(file.ID3v1Tag().Genre(), u"Rock");
  EXPECT_EQ(file.ID3v2Tag().Genre(), u"Rock");
  EXPECT_EQ(file.ID3v1Tag().Track(), u"12");
  EXPECT_EQ(file.ID3v2Tag().Track(), u"12");
}

TEST(MP3FileFields, AYearOfFiveDigitsKeepsFourInTheID3v1Tag) {
  TMP3File file;
  // The ID3v2 tag keeps all five digits, the ID3v1 tag keeps the first four, and the facade reads
  // the ID3v2 value.
  file.SetYear(u"20245");
  EXPECT_EQ(file.ID3v2Tag().GetText(IDv2_YEAR), u"20245");
  EXPECT_EQ(file.ID3v1Tag().Year(), "2024");
  EXPECT_EQ(file.Year(), u"20245");
}
