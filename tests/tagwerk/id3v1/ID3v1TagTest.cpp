/*
 * Tests reading, writing and removing the 128-byte ID3v1 record at the end of memory streams and
 * files. RecordBuilder lays out records by byte offset, and WrittenRecord captures what a tag
 * writes. Together they check the v1.0/v1.1 track rule, how genre, track, year and text fields are
 * stored and cut, and how code pages decode fields. They also cover how stream exceptions, short
 * writes and unopenable files turn into error codes. Each test builds its own streams and tags, so
 * there is no shared state between tests.
 */
#include "tagwerk/id3v1/ID3v1Tag.h"

#include <gtest/gtest.h>

#include <string>

#include "tagwerk/platform/Text.h"
#include "tagwerk/support/ErrorBox.h"
#include "tagwerk/support/TagHelpers.h"
#include "test_util/TempDir.h"

using namespace tagwerk;

namespace {

using platform::Utf8ToU16;
using test_util::ReadFile;
using test_util::TempDir;
using test_util::WriteFile;

// The record always takes the last 128 bytes of a stream. That is why streams shorter than this
// cannot hold one.
constexpr size_t kRecordSize = 128;
const std::string kComment28 = "abcdefghijklmnopqrstuvwxyzAB";

// A 128-byte ID3v1 record; every field is zero-padded to its length.
struct RecordBuilder {
  std::string title = "Title";
  std::string artist = "Artist";
  std::string album = "Album";
  std::string year = "1999";
  std::string comment = kComment28;  // up to 30 bytes, covers 125 and 126
  uint8_t genre = 17;

  // Offsets: "TAG" at 0, title at 3, artist at 33, album at 63, year at 93 (4 bytes), comment at
  // 97 and genre at 127. Bytes that no field sets stay zero.
  std::string Build() const {
    std::string record(kRecordSize, '\0');
    record.replace(0, 3, "TAG");
    record.replace(3, title.size(), title);
    record.replace(33, artist.size(), artist);
    record.replace(63, album.size(), album);
    record.replace(93, year.size(), year);
    record.replace(97, comment.size(), comment);
    record[127] = static_cast<char>(genre);
    return record;
  }
  // The comment is cut or padded to 28 bytes before the two bytes are added. For example, (0, 7)
  // puts 0 at byte 125 and 7 at byte 126, which reads as a v1.1 record with track 7.
  RecordBuilder& Bytes125And126(uint8_t b125, uint8_t b126) {
    comment.resize(28, '\0');
    comment += static_cast<char>(b125);
    comment += static_cast<char>(b126);
    return *this;
  }
};

// Filler bytes 0xAA never spell "TAG", so the only record a read can find is one placed
// explicitly.
std::string Audio(size_t size) { return std::string(size, '\xAA'); }

// The stream is cleared first, so it holds exactly the given bytes and nothing left from an
// earlier fill.
void Fill(TMemoryStream& stream, const std::string& bytes) {
  stream.Clear();
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

std::string Contents(const TMemoryStream& stream) {
  return std::string(stream.Bytes().begin(), stream.Bytes().end());
}

// Returns an empty string when the data is shorter than one record. Otherwise it returns the final
// 128 bytes.
std::string LastRecord(const std::string& bytes) {
  return bytes.size() < kRecordSize ? std::string() : bytes.substr(bytes.size() - kRecordSize);
}

// The record a tag writes to an empty stream.
std::string WrittenRecord(TID3v1Tag& tag) {
  TMemoryStream stream;
  EXPECT_EQ(tag.WriteToStream(stream), MP3ERR_None);
  return Contents(stream);
}

class ID3v1TagTest : public testing::Test {
 protected:
};

TEST_F(ID3v1TagTest, ReadsEveryField) {
  TMemoryStream stream;
  Fill(stream, Audio(300) + RecordBuilder().Bytes125And126(0, 7).Build());
  TID3v1Tag tag;
  ASSERT_EQ(tag.ReadFromStream(stream), MP3ERR_None);
  EXPECT_TRUE(tag.Exists());
  EXPECT_TRUE(tag.TagExists());
  EXPECT_EQ(tag.Title(), u"Title");
  EXPECT_EQ(tag.Artist(), u"Artist");
  EXPECT_EQ(tag.Album(), u"Album");
  EXPECT_EQ(tag.Year(), "1999");
  EXPECT_EQ(tag.Genre(), u"Rock");
  // A successful read leaves the stream position at the end of the stream.
  EXPECT_EQ(stream.Position(), stream.Size());
}

// A record counts as v1.1 (Version 1) only when byte 125 is zero and byte 126 is non-zero. In
// every other case the record is version 0 and the track reads "0".
TEST_F(ID3v1TagTest, Version11NeedsZeroThenNonZero) {
  struct Case {
    const char* name;
    uint8_t b125, b126;
    int version;
    std::u16string track;
    std::u16string comment;
  };
  const std::u16string letters = Utf8ToU16(kComment28);
  // Traces: (0, 7) gives version 1 with track 7. (0, 0) gives version 0. (32, 7) gives version 0
  // because byte 125 is not zero. ('x', 'y') makes the comment the full 30 bytes.
  const Case cases[] = {
      {"track 7", 0, 7, 1, u"7", letters},
      {"no track", 0, 0, 0, u"0", letters},
      {"blank before 7 is comment text", 32, 7, 0, u"0", letters},
      {"letters", 'x', 'y', 0, u"0", letters + u"xy"},
      {"track 255", 0, 255, 1, u"255", letters},
  };
  for (const auto& c : cases) {
    TMemoryStream stream;
    Fill(stream, RecordBuilder().Bytes125And126(c.b125, c.b126).Build());
    TID3v1Tag tag;
    ASSERT_EQ(tag.ReadFromStream(stream), MP3ERR_None) << c.name;
    EXPECT_EQ(tag.Version(), c.version) << c.name;
    EXPECT_EQ(tag.Track(), c.track) << c.name;
    EXPECT_EQ(tag.Comment(), c.comment) << c.name;
  }
}

// Before each bad read, a good read fills the tag. The checks then show that a failed read clears
// it: title empty, track "0", genre Blues (number 0) and a year of four zero bytes.
TEST_F(ID3v1TagTest, ShortOrForeignStreamsLeaveTheTagCleared) {
  struct Case {
    const char* name;
    std::string bytes;
    TMP3Error expected;
  };
  // Fewer than 128 bytes gives MP3ERR_SRead. With 128 or more bytes, no "TAG" exactly 128 bytes
  // from the end gives ID3ERR_NoTag. The marker is matched case-sensitively.
  const Case cases[] = {
      {"empty", "", MP3ERR_SRead},
      {"127 bytes", RecordBuilder().Build().substr(0, 127), MP3ERR_SRead},
      {"128 bytes without TAG", Audio(128), ID3ERR_NoTag},
      {"tag not at the end", RecordBuilder().Build() + Audio(1), ID3ERR_NoTag},
      {"lower-case tag", "tag" + RecordBuilder().Build().substr(3), ID3ERR_NoTag},
  };
  for (const auto& c : cases) {
    TMemoryStream good;
    Fill(good, RecordBuilder().Bytes125And126(0, 3).Build());
    TID3v1Tag tag;
    ASSERT_EQ(tag.ReadFromStream(good), MP3ERR_None);

    TMemoryStream stream;
    Fill(stream, c.bytes);
    EXPECT_EQ(tag.ReadFromStream(stream), c.expected) << c.name;
    EXPECT_FALSE(tag.Exists()) << c.name;
    EXPECT_EQ(tag.Title(), u"") << c.name;
    EXPECT_EQ(tag.Track(), u"0") << c.name;
    EXPECT_EQ(tag.Genre(), u"Blues") << c.name;
    EXPECT_EQ(tag.Year(), std::string(4, '\0')) << c.name;
  }
}

// In the default code page, 'ä' is written as the single byte 0xE4. Track 9 goes to byte 126 with
// byte 125 left at zero, which makes the record v1.1. Jazz is stored as genre number 8.
TEST_F(ID3v1TagTest, WritesTheRecordLayout) {
  TID3v1Tag tag;
  tag.SetTitle(u"T\u00E4");
  tag.SetArtist(u"Ar");
  tag.SetAlbum(u"Al");
  tag.SetYear("2024");
  tag.SetComment(u"Co");
  tag.SetTrack(u"9");
  tag.SetGenre(u"Jazz");
  std::string expected(kRecordSize, '\0');
  expected.replace(0, 3, "TAG");
  expected.replace(3, 2, "T\xE4");
  expected.replace(33, 2, "Ar");
  expected.replace(63, 2, "Al");
  expected.replace(93, 4, "2024");
  expected.replace(97, 2, "Co");
  expected[126] = 9;
  expected[127] = 8;
  EXPECT_EQ(WrittenRecord(tag), expected);
}

// The first write appends a record: 200 + 128 = 328 bytes. The second write finds that record and
// overwrites it in place, so the size stays 328 and the audio bytes before it are unchanged.
TEST_F(ID3v1TagTest, WritingAppendsOnceThenReplaces) {
  const std::string audio = Audio(200);
  TMemoryStream stream;
  Fill(stream, audio);
  TID3v1Tag tag;
  tag.SetTitle(u"First");
  ASSERT_EQ(tag.WriteToStream(stream), MP3ERR_None);
  EXPECT_EQ(stream.Size(), 328);
  tag.SetTitle(u"Second");
  ASSERT_EQ(tag.WriteToStream(stream), MP3ERR_None);
  EXPECT_EQ(stream.Size(), 328);
  EXPECT_EQ(Contents(stream).substr(0, 200), audio);
  EXPECT_FALSE(tag.Exists()) << "writing does not change what the last read found";

  TID3v1Tag reread;
  ASSERT_EQ(reread.ReadFromStream(stream), MP3ERR_None);
  EXPECT_EQ(reread.Title(), u"Second");
}

// Ten bytes cannot hold a record. Remove reports ID3ERR_NoTag and changes nothing, while a write
// appends the record at offset 10, giving 10 + 128 = 138 bytes.
TEST_F(ID3v1TagTest, ShortStreamGetsRecordAppendedButNothingRemoved) {
  TMemoryStream stream;
  Fill(stream, Audio(10));
  TID3v1Tag tag;
  EXPECT_EQ(tag.RemoveFromStream(stream), ID3ERR_NoTag);
  EXPECT_EQ(Contents(stream), Audio(10));
  ASSERT_EQ(tag.WriteToStream(stream), MP3ERR_None);
  EXPECT_EQ(stream.Size(), 138);
  EXPECT_EQ(Contents(stream).substr(10, 3), "TAG");
}

// Removing truncates exactly the last 128 bytes. A second remove finds no "TAG" and leaves the 300
// audio bytes as they are.
TEST_F(ID3v1TagTest, RemovingCutsTheRecordOnly) {
  TMemoryStream stream;
  Fill(stream, Audio(300) + RecordBuilder().Build());
  TID3v1Tag tag;
  ASSERT_EQ(tag.RemoveFromStream(stream), MP3ERR_None);
  EXPECT_EQ(Contents(stream), Audio(300));
  EXPECT_EQ(tag.RemoveFromStream(stream), ID3ERR_NoTag);
  EXPECT_EQ(Contents(stream), Audio(300));
}

// Setting track "0" on a tag read as v1.1 writes zeros to both bytes 125 and 126. A reread then
// reports version 0.
TEST_F(ID3v1TagTest, ClearingTrackOfV11TagWritesV10) {
  TMemoryStream stream;
  Fill(stream, RecordBuilder().Bytes125And126(0, 5).Build());
  TID3v1Tag tag;
  ASSERT_EQ(tag.ReadFromStream(stream), MP3ERR_None);
  ASSERT_EQ(tag.Version(), 1);
  tag.SetTrack(u"0");
  ASSERT_EQ(tag.WriteToStream(stream), MP3ERR_None);
  const std::string record = LastRecord(Contents(stream));
  EXPECT_EQ(record[125], '\0');
  EXPECT_EQ(record[126], '\0');
  TID3v1Tag reread;
  ASSERT_EQ(reread.ReadFromStream(stream), MP3ERR_None);
  EXPECT_EQ(reread.Version(), 0);
  EXPECT_EQ(reread.Track(), u"0");
}

// A fresh tag reads genre Blues and writes "TAG" followed by 125 zero bytes, so its genre byte is
// number 0.
TEST_F(ID3v1TagTest, ClearedTagWritesGenreZero) {
  TID3v1Tag tag;
  EXPECT_EQ(tag.Genre(), u"Blues");
  const std::string record = WrittenRecord(tag);
  EXPECT_EQ(record.substr(0, 3), "TAG");
  EXPECT_EQ(record.substr(3), std::string(kRecordSize - 3, '\0'));
}

// Only genre numbers up to 125 are written. Names that map higher, such as Goa (126) and Synthpop
// (147), and unknown or empty names store 255 and read back as empty. Reading any stored byte from
// 126 up also gives an empty name.
TEST_F(ID3v1TagTest, GenreKeepsOnlyNumbersUpTo125) {
  struct Case {
    std::u16string name;
    uint8_t stored;
    std::u16string readBack;
  };
  const Case cases[] = {
      {u"rock", 17, u"Rock"},       {u"Dance Hall", 125, u"Dance Hall"},
      {u"Goa", 255, u""},           {u"Synthpop", 255, u""},
      {u"No such genre", 255, u""}, {u"", 255, u""},
  };
  for (const auto& c : cases) {
    TID3v1Tag tag;
    tag.SetGenre(c.name);
    EXPECT_EQ(static_cast<uint8_t>(WrittenRecord(tag)[127]), c.stored) << platform::U16ToUtf8(c.name);
    EXPECT_EQ(tag.Genre(), c.readBack) << platform::U16ToUtf8(c.name);
  }
  for (uint8_t stored : {126, 147, 200, 255}) {
    TMemoryStream stream;
    RecordBuilder record;
    record.genre = stored;
    Fill(stream, record.Build());
    TID3v1Tag tag;
    ASSERT_EQ(tag.ReadFromStream(stream), MP3ERR_None);
    EXPECT_EQ(tag.Genre(), u"") << int(stored);
  }
}

// The track text is parsed as a whole signed number and only its low 8 bits are kept: "300"
// becomes 300 - 256 = 44, and "-1" becomes 255. Text that does not parse fully, such as "12a", "
// 7" or "-", gives 0. A number too large to parse also gives 0, not its low byte.
TEST_F(ID3v1TagTest, TrackKeepsLowEightBitsOfTheNumber) {
  struct Case {
    std::u16string text;
    uint8_t stored;
  };
  const Case cases[] = {
      {u"7", 7},   {u"300", 44}, {u"256", 0}, {u"-1", 255}, {u"+5", 5},    {u"abc", 0},
      {u"", 0},    {u"12a", 0},  {u" 7", 0},  {u"-", 0},    {u"99999999999", 0},
  };
  for (const auto& c : cases) {
    TID3v1Tag tag;
    tag.SetTrack(c.text);
    EXPECT_EQ(tag.Track(), Utf8ToU16(std::to_string(c.stored))) << platform::U16ToUtf8(c.text);
    EXPECT_EQ(static_cast<uint8_t>(WrittenRecord(tag)[126]), c.stored)
        << platform::U16ToUtf8(c.text);
  }
}

// Text fields are capped at 30 bytes, and cutting the title leaves byte 33, where the artist field
// starts, at zero.
TEST_F(ID3v1TagTest, TextIsCutAtThirtyBytes) {
  TID3v1Tag tag;
  tag.SetTitle(std::u16string(40, u'x'));
  EXPECT_EQ(tag.Title(), std::u16string(30, u'x'));
  const std::string record = WrittenRecord(tag);
  EXPECT_EQ(record.substr(3, 30), std::string(30, 'x'));
  EXPECT_EQ(record[33], '\0') << "the artist field is untouched";

  // In UTF-8 twenty umlauts take 40 bytes; the field keeps the first 30.
  TID3v1Tag utf8;
  // Encoding only switches to UTF-8 with both code page 65001 and the auto-correct flag set. The
  // cut keeps whole characters: 30 bytes hold 15 two-byte umlauts, and Title then reads back as
  // those 15.
  utf8.SetCharCode(TCodePage{u"UTF-8", 65001, 0});
  utf8.SetAutoCorrectCodepage(true);
  utf8.SetTitle(std::u16string(20, u'\u00E4'));
  std::string expected;
  for (int i = 0; i < 15; ++i) expected += "\xC3\xA4";
  EXPECT_EQ(WrittenRecord(utf8).substr(3, 30), expected);
  EXPECT_EQ(utf8.Title(), std::u16string(15, u'\u00E4'));
}

// With the flag off, the two UTF-8 bytes of "ä" read as two one-byte characters. Setting only the
// code page changes nothing. Turning the flag on makes the same stored bytes read as UTF-8. Clear
// resets the fields but keeps the code page and the flag.
TEST_F(ID3v1TagTest, CodePageDecidesHowFieldsReadAndWrite) {
  TMemoryStream stream;
  RecordBuilder record;
  record.artist = "\xC3\xA4rger";
  Fill(stream, record.Build());
  TID3v1Tag tag;
  ASSERT_EQ(tag.ReadFromStream(stream), MP3ERR_None);
  EXPECT_EQ(tag.Artist(), u"\u00C3\u00A4rger");
  tag.SetCharCode(TCodePage{u"UTF-8", 65001, 0});
  EXPECT_EQ(tag.Artist(), u"\u00C3\u00A4rger") << "the flag is off";
  tag.SetAutoCorrectCodepage(true);
  EXPECT_EQ(tag.Artist(), u"\u00E4rger");
  tag.Clear();
  EXPECT_EQ(tag.CharCode().CodePage, 65001u) << "Clear keeps the code page";
  EXPECT_TRUE(tag.AutoCorrectCodepage());
}

// The year is kept as four raw bytes. A short value reads back zero-padded, "20245" is cut to
// "2024", and non-digits are accepted. "ab" reads back as two characters but is written padded to
// four bytes.
TEST_F(ID3v1TagTest, YearIsKeptAsBytes) {
  TMemoryStream stream;
  RecordBuilder record;
  record.year = "99";
  Fill(stream, record.Build());
  TID3v1Tag tag;
  ASSERT_EQ(tag.ReadFromStream(stream), MP3ERR_None);
  EXPECT_EQ(tag.Year(), std::string("99\0\0", 4));
  tag.SetYear("20245");
  EXPECT_EQ(tag.Year(), "2024");
  tag.SetYear("ab");
  EXPECT_EQ(tag.Year(), "ab");
  EXPECT_EQ(WrittenRecord(tag).substr(93, 4), std::string("ab\0\0", 4));
}

// A memory stream that fails in the ways a real one can.
class FaultyStream : public TMemoryStream {
 public:
  bool throwOnSize = false;
  bool refuseWrites = false;
  // When throwOnSize is set, every call to Size throws EReadError instead of returning.
  int64_t Size() override {
    if (throwOnSize) throw EReadError();
    return TMemoryStream::Size();
  }
  // Returning 0 acts as a write that stored nothing, without throwing.
  int64_t Write(const void* buffer, int64_t count) override {
    return refuseWrites ? 0 : TMemoryStream::Write(buffer, count);
  }
};

// Each of the three calls catches the exception raised by Size, reports it through the error box
// with caption "Error", and returns ID3ERR_Unclassified. The handler is reset before the check so
// that no later code calls a lambda that refers to this test's local string.
TEST_F(ID3v1TagTest, StreamExceptionsGoToTheErrorBox) {
  std::u16string shown;
  SetErrorBoxHandler([&](const std::u16string& caption, const std::u16string& message) {
    shown += caption + u": " + message + u"\n";
  });
  FaultyStream stream;
  Fill(stream, RecordBuilder().Build());
  stream.throwOnSize = true;
  TID3v1Tag tag;
  EXPECT_EQ(tag.ReadFromStream(stream), ID3ERR_Unclassified);
  EXPECT_FALSE(tag.Exists());
  EXPECT_EQ(tag.WriteToStream(stream), ID3ERR_Unclassified);
  EXPECT_EQ(tag.RemoveFromStream(stream), ID3ERR_Unclassified);
  SetErrorBoxHandler(nullptr);
  EXPECT_EQ(shown, std::u16string(u"Error: Stream read error\n") + u"Error: Stream read error\n" +
                       u"Error: Stream read error\n");
}

// A write that stores fewer bytes than a full record is reported as MP3ERR_SWrite.
TEST_F(ID3v1TagTest, ShortWriteGivesSWrite) {
  FaultyStream stream;
  Fill(stream, Audio(50));
  stream.refuseWrites = true;
  TID3v1Tag tag;
  EXPECT_EQ(tag.WriteToStream(stream), MP3ERR_SWrite);
}

// 872 + 128 = 1000 bytes. A rewrite replaces the record in place, so the file stays at 1000 bytes.
// Removing it leaves exactly the 872 audio bytes, and after that both remove and read report
// ID3ERR_NoTag.
TEST_F(ID3v1TagTest, FileFormsReadWriteAndRemove) {
  TempDir dir;
  const std::string path = dir.Path("song.mp3");
  WriteFile(path, Audio(872) + RecordBuilder().Build());
  const std::u16string name = Utf8ToU16(path);

  TID3v1Tag tag;
  ASSERT_EQ(tag.ReadFromFile(name), MP3ERR_None);
  EXPECT_EQ(tag.Title(), u"Title");
  tag.SetTitle(u"Changed");
  ASSERT_EQ(tag.WriteToFile(name), MP3ERR_None);
  EXPECT_EQ(ReadFile(path).size(), 1000u);
  TID3v1Tag reread;
  ASSERT_EQ(reread.ReadFromFile(name), MP3ERR_None);
  EXPECT_EQ(reread.Title(), u"Changed");

  ASSERT_EQ(tag.RemoveFromFile(name), MP3ERR_None);
  EXPECT_EQ(ReadFile(path), Audio(872));
  EXPECT_EQ(tag.RemoveFromFile(name), ID3ERR_NoTag);
  EXPECT_EQ(reread.ReadFromFile(name), ID3ERR_NoTag);
  EXPECT_FALSE(reread.Exists());
}

// A missing path and a directory path both give MP3ERR_NoFile for every file operation. The tag
// keeps its fields, and no file is created at the missing path.
TEST_F(ID3v1TagTest, MissingFileGivesNoFileAndKeepsFields) {
  TempDir dir;
  const std::u16string missing = Utf8ToU16(dir.Path("missing.mp3"));
  TID3v1Tag tag;
  tag.SetTitle(u"Kept");
  EXPECT_EQ(tag.ReadFromFile(missing), MP3ERR_NoFile);
  EXPECT_EQ(tag.WriteToFile(missing), MP3ERR_NoFile);
  EXPECT_EQ(tag.RemoveFromFile(missing), MP3ERR_NoFile);
  EXPECT_EQ(tag.ReadFromFile(Utf8ToU16(dir.Root())), MP3ERR_NoFile);
  EXPECT_EQ(tag.Title(), u"Kept");
  EXPECT_FALSE(TagFileExists(missing)) << "nothing was created";
}

// While the holder keeps the file open for exclusive read-write, reading fails with MP3ERR_FOpenR,
// and writing and removing fail with MP3ERR_FOpenRW. After the holder closes, the file is byte for
// byte unchanged. Exists stays false because no read succeeded.
TEST_F(ID3v1TagTest, FileHeldByAnotherWriterCannotBeOpened) {
  TempDir dir;
  const std::string path = dir.Path("song.mp3");
  const std::string original = Audio(300) + RecordBuilder().Build();
  WriteFile(path, original);
  const std::u16string name = Utf8ToU16(path);

  TID3v1Tag tag;
  tag.SetTitle(u"Kept");
  {
    TFileStream holder(name, TFileMode::ReadWriteExclusive);
    EXPECT_EQ(tag.ReadFromFile(name), MP3ERR_FOpenR);
    EXPECT_EQ(tag.WriteToFile(name), MP3ERR_FOpenRW);
    EXPECT_EQ(tag.RemoveFromFile(name), MP3ERR_FOpenRW);
  }
  EXPECT_EQ(tag.Title(), u"Kept");
  EXPECT_FALSE(tag.Exists());
  EXPECT_EQ(ReadFile(path), original);
}

}  // namespace
