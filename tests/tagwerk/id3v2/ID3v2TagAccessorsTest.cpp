/*
 * Tests the read and write accessors of TID3v2Tag. They cover text properties, genre numbers,
 * comments, lyrics, user text, URLs, pictures, popularimeter rating and counter, private frames,
 * frame lists, the frames each version allows, adding and deleting frames, and a full
 * write-and-reread round trip. Tests that need a particular tag version read bytes from
 * ID3v2TagBuilder through a memory stream. Other tests start from a default-constructed tag. Each
 * test checks frame order with FrameIDs and raw frame bodies with Body or Hex.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "tagwerk/id3v2/ID3v2Tag.h"
#include "tagwerk/support/TagHelpers.h"
#include "test_util/ID3v2Builder.h"

using namespace tagwerk;

namespace {

using test_util::Bytes;
using test_util::Concat;
using test_util::FrameBytes;
using test_util::Hex;
using test_util::ID3v2TagBuilder;
using test_util::ToBytes;

class TagAccessors : public ::testing::Test {
 protected:
};

// Fills a memory stream with the bytes and parses it into the tag. The ASSERT_EQ inside this
// helper ends only this function on failure; the calling test keeps running.
void Read(TID3v2Tag& tag, const Bytes& bytes) {
  TMemoryStream stream;
  test_util::Fill(stream, bytes);
  ASSERT_EQ(tag.ReadFromStream(stream), MP3ERR_None);
}

// An empty tag of the given version: only padding.
void MakeEmpty(TID3v2Tag& tag, uint8_t major) {
  Read(tag, ID3v2TagBuilder(major).Padding(4).Build());
}

// Frames go into the tag in the order given, followed by four padding bytes, so the tag's frame
// indices follow the list.
void MakeWithFrames(TID3v2Tag& tag, uint8_t major, std::initializer_list<Bytes> frames) {
  ID3v2TagBuilder builder(major);
  for (const Bytes& frame : frames) builder.Add(frame);
  Read(tag, builder.Padding(4).Build());
}

// Gives the IDs in the tag's own frame order, so tests can check where a new frame lands as well
// as which frames exist.
std::vector<std::string> FrameIDs(const TID3v2Tag& tag) {
  std::vector<std::string> ids;
  for (const auto& frame : tag.Frames()) ids.push_back(frame->FrameIDString());
  return ids;
}

// The body keeps embedded zero bytes. The expected values elsewhere are built as
// std::string(literal, length) because a plain literal would end at its first NUL.
std::string Body(const TID3v2Frame& frame) { return test_util::ToString(frame.Data()); }

// The tag's frames as a file would hold them, without padding, read back by
// a fresh tag.
void WriteAndReread(TID3v2Tag& tag, TID3v2Tag& reread) {
  // Uses the source tag's major version, so each frame header written below matches the layout the
  // builder and the reader expect.
  ID3v2TagBuilder builder(tag.Version().Major);
  for (const auto& frame : tag.Frames()) {
    TMemoryStream out;
    frame->WriteToStream(out);
    builder.Add(out.Bytes());
  }
  // No padding is added here, so the reread tag holds only what the frames themselves wrote.
  Read(reread, builder.Build());
}

// ------------------------------------------------------------ text properties

TEST_F(TagAccessors, YearUsesTheVersionsFrame) {
  // Each major version keeps the year in a different frame: the three-letter ID in version 2, TYER
  // in version 3 and TDRC in version 4.
  const std::pair<uint8_t, const char*> cases[] = {{2, "TYE"}, {3, "TYER"}, {4, "TDRC"}};
  for (const auto& [major, id] : cases) {
    SCOPED_TRACE(id);
    TID3v2Tag tag;
    MakeEmpty(tag, major);
    tag.SetYear(u"2001");
    EXPECT_EQ(FrameIDs(tag), std::vector<std::string>{id});
    EXPECT_EQ(tag.Year(), u"2001");
  }
}

TEST_F(TagAccessors, YearRule) {
  struct Case {
    std::u16string written;
    std::u16string stored;  // empty: no year frame
  };
  // Valid input is trimmed and zero-padded to four digits, e.g. " 99 " becomes "0099"; a
  // five-digit value with a leading zero stays as written. Dates, zero, letters, values above
  // 9999, negatives, empty input and overflowing digit strings all leave no year frame.
  const Case cases[] = {
      {u" 99 ", u"0099"}, {u"1", u"0001"},   {u"9999", u"9999"}, {u"02001", u"02001"},
      {u"2001-05-01", u""}, {u"0", u""},    {u"abc", u""},      {u"10000", u""},
      {u"-5", u""},          {u"", u""},     {u"99999999999", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.written.begin(), c.written.end()));
    TID3v2Tag tag;
    // The starting frame holds encoding byte 0 and "1990". An invalid year must therefore delete
    // an existing frame, not only skip creating one.
    MakeWithFrames(tag, 3, {FrameBytes(3, "TYER", ToBytes({0x00, '1', '9', '9', '0'}))});
    tag.SetYear(c.written);
    EXPECT_EQ(tag.Year(), c.stored);
    EXPECT_EQ(tag.FrameCount(), c.stored.empty() ? 0u : 1u);
  }
}

TEST_F(TagAccessors, GenreIsEncodedWithItsNumber) {
  TID3v2Tag tag;
  tag.SetGenre(u"rock");
  // "rock" matches genre 17 regardless of case and is stored as "(17)" plus the written text after
  // the encoding byte. Reading back gives the list name "Rock", not the text as written.
  EXPECT_EQ(Body(tag.Frame(0)), std::string("\0(17)rock", 9));
  EXPECT_EQ(tag.Genre(), u"Rock");
  tag.SetGenre(u"Pop Art");
  // A name with no genre number is stored as plain text, replacing the earlier body in the same
  // frame.
  EXPECT_EQ(Body(tag.Frame(0)), std::string("\0Pop Art", 8));
}

TEST_F(TagAccessors, GenreIsDecodedFromItsNumber) {
  struct Case {
    std::u16string stored;
    std::u16string read;
  };
  // Known numbers in parentheses decode to their names, with or without trailing text, and "17)"
  // with no opening parenthesis still decodes. Unknown numbers, letters, ")17(" and "()" come back
  // unchanged.
  const Case cases[] = {
      {u"(17)", u"Rock"},  {u"(17)Rock", u"Rock"}, {u"(300)", u"Space"},
      {u"(200)", u"(200)"}, {u"(ab)", u"(ab)"},     {u"Pop Art", u"Pop Art"},
      {u"17)", u"Rock"},   {u")17(", u")17("},     {u"()", u"()"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.stored.begin(), c.stored.end()));
    EXPECT_EQ(TID3v2Tag::DecodeGenre(c.stored), c.read);
  }
}

// Setting empty text removes the frame. Setting text again appends a new frame after the others,
// while changing an existing frame keeps its position.
TEST_F(TagAccessors, EmptyTextDeletesAndANewFrameGoesToTheEnd) {
  TID3v2Tag tag;
  tag.SetTitle(u"T");
  tag.SetArtist(u"A");
  tag.SetTitle(u"");
  EXPECT_EQ(FrameIDs(tag), (std::vector<std::string>{"TPE1"}));
  tag.SetTitle(u"again");
  EXPECT_EQ(FrameIDs(tag), (std::vector<std::string>{"TPE1", "TIT2"}));
  tag.SetTitle(u"changed");  // in place
  EXPECT_EQ(FrameIDs(tag), (std::vector<std::string>{"TPE1", "TIT2"}));
  EXPECT_EQ(tag.Title(), u"changed");
}

TEST_F(TagAccessors, SettersForFramesTheVersionLacksDoNothing) {
  TID3v2Tag tag;
  MakeEmpty(tag, 3);
  // Version 3 has no recording-time frame, so this call and the URL call add nothing.
  tag.SetText(IDv2_RECORDINGTIME, u"2001");
  tag.SetURL(IDv2_PUBLISHERSURL, "");
  EXPECT_EQ(tag.FrameCount(), 0u);
  TID3v2Tag v2;
  MakeEmpty(v2, 2);
  v2.SetURL(IDv2_RADIOSTATIONURL, "http://radio");  // WORS has no version 2 form
  v2.SetText(IDv2_MOOD, u"calm");
  EXPECT_EQ(v2.FrameCount(), 0u);
  v2.SetURL(IDv2_ARTISTURL, "http://artist");
  // Version 2 stores the artist URL under the three-letter ID WAR, and GetURL finds it by the same
  // abstract ID.
  EXPECT_EQ(FrameIDs(v2), std::vector<std::string>{"WAR"});
  EXPECT_EQ(v2.GetURL(IDv2_ARTISTURL), "http://artist");
}

TEST_F(TagAccessors, NewFramesTakeTheTagsTextSettings) {
  TID3v2Tag tag;
  tag.SetAlwaysWriteUnicode(true);
  tag.SetTitle(u"x");
  // Encoding byte 01 selects UTF-16 with a byte order mark: FF FE marks little-endian, and 78 00
  // is "x".
  EXPECT_EQ(Hex(tag.Frame(0).Data()), "01 FF FE 78 00");
  EXPECT_TRUE(tag.Frame(0).AlwaysWriteUnicode());
}

// ------------------------------------------------------------- comments, URL

TEST_F(TagAccessors, CommentFindsAnyLanguageAndRewritesItToEng) {
  TID3v2Tag tag;
  // The first comment body is encoding 0, language "deu", description "x", a terminator and the
  // text "no". The second comment has the same language and an empty description with the text
  // "ja".
  MakeWithFrames(tag, 3,
                 {FrameBytes(3, "COMM", ToBytes({0x00, 'd', 'e', 'u', 'x', 0x00, 'n', 'o'})),
                  FrameBytes(3, "COMM", ToBytes({0x00, 'd', 'e', 'u', 0x00, 'j', 'a'}))});
  // Comment() finds the frame with the empty description even though its language is "deu".
  EXPECT_EQ(tag.Comment(), u"ja");
  EXPECT_EQ(tag.GetExtendedComment("deu", u"x"), u"no");
  // An empty language matches any language when reading, but "eng" does not match "deu".
  EXPECT_EQ(tag.GetExtendedComment("", u"x"), u"no");
  EXPECT_EQ(tag.GetExtendedComment("eng", u"x"), u"");

  tag.SetComment(u"yes");
  // The empty-description frame at index 1 is rewritten in place with its language changed to
  // "eng".
  EXPECT_EQ(Body(tag.Frame(1)), std::string("\0eng\0yes", 8));

  // An empty language means "eng" when setting: a new frame.
  tag.SetExtendedComment("", u"x", u"new");
  EXPECT_EQ(tag.FrameCount(), 3u);
  EXPECT_EQ(Body(tag.Frame(2)), std::string("\0engx\0new", 9));

  // Description "*" changes the first comment and stores "*".
  tag.SetExtendedComment("deu", u"*", u"star");
  EXPECT_EQ(Body(tag.Frame(0)), std::string("\0deu*\0star", 10));

  // A "*" language and "*" description match the first comment; empty text deletes it, going from
  // three frames to two.
  tag.SetExtendedComment("*", u"*", u"");
  EXPECT_EQ(tag.FrameCount(), 2u);
}

TEST_F(TagAccessors, LyricsAndUniquenessChecks) {
  TID3v2Tag tag;
  tag.SetLyrics("deu", u"v1", u"la la");
  EXPECT_EQ(tag.GetLyrics("deu", u"v1"), u"la la");
  EXPECT_EQ(tag.Lyrics(), u"");  // its description is not empty
  // A new lyric frame is refused when one with the same language and description exists. An empty
  // language, or "*" for both fields, also matches the existing frame.
  EXPECT_FALSE(tag.ValidNewLyricFrame("deu", u"v1"));
  EXPECT_FALSE(tag.ValidNewLyricFrame("", u"v1"));
  EXPECT_FALSE(tag.ValidNewLyricFrame("*", u"*"));
  EXPECT_TRUE(tag.ValidNewLyricFrame("eng", u"v1"));
  EXPECT_TRUE(tag.ValidNewLyricFrame("d", u"v1"));  // no language rule here
  // No comment frames exist here, so even the wildcard pair finds nothing and the new frame is
  // allowed.
  EXPECT_TRUE(tag.ValidNewCommentFrame("*", u"*"));
}

TEST_F(TagAccessors, UserTextIgnoresLetterCase) {
  TID3v2Tag tag;
  // Lookups match the description without regard to letter case. Setting through a differently
  // cased description rewrites the same frame and stores the new spelling.
  tag.SetUserText(u"Mood", u"calm");
  EXPECT_EQ(tag.GetUserText(u"MOOD"), u"calm");
  tag.SetUserText(u"mood", u"wild");
  EXPECT_EQ(tag.FrameCount(), 1u);
  std::u16string description;
  EXPECT_EQ(tag.Frame(0).GetUserText(description), u"wild");
  EXPECT_EQ(description, u"mood");
  tag.SetUserText(u"MoOd", u"");
  EXPECT_EQ(tag.FrameCount(), 0u);
}

TEST_F(TagAccessors, UserDefinedURL) {
  TID3v2Tag tag;
  // The plain URL and the user-defined URLs are separate frames, so one does not hide the other.
  tag.SetURL(std::string("http://home"));
  tag.SetUserDefinedURL(u"shop", "http://shop");
  EXPECT_EQ(tag.URL(), "http://home");
  EXPECT_EQ(tag.GetUserDefinedURL(u"shop"), "http://shop");
  EXPECT_EQ(tag.GetUserDefinedURL(u"none"), "");
  EXPECT_EQ(tag.GetUserDefinedURL(u"*"), "");  // no wildcard
  // Unlike the lookup in GetUserText, this uniqueness check compares the description with its
  // case, so "SHOP" counts as new.
  EXPECT_FALSE(tag.ValidNewUserDefUrlFrame(u"shop"));
  EXPECT_TRUE(tag.ValidNewUserDefUrlFrame(u"SHOP"));
  tag.SetUserDefinedURL(u"shop", "");
  EXPECT_EQ(tag.FrameCount(), 1u);
}

// ------------------------------------------------------------------ pictures

Bytes StreamBytes(TMemoryStream& stream) { return stream.Bytes(); }

TEST_F(TagAccessors, PictureWildcards) {
  TID3v2Tag tag;
  TMemoryStream empty;
  tag.SetPicture("*", 3, u"*", &empty);
  EXPECT_EQ(tag.FrameCount(), 0u);  // an empty stream makes no picture
  tag.SetPicture("*", 3, u"*", nullptr);
  EXPECT_EQ(tag.FrameCount(), 0u);

  TMemoryStream picture;
  test_util::Fill(picture, ToBytes({1, 2, 3}));
  tag.SetPicture("*", 3, u"*", &picture);
  ASSERT_EQ(tag.FrameCount(), 1u);
  // A new picture with "*" as MIME type gets "image/jpeg". The body is encoding 0, the MIME type,
  // its terminator, picture type 3, an empty description terminator and the data bytes 1 2 3.
  EXPECT_EQ(Hex(tag.Frame(0).Data()), Hex(Concat({ToBytes({0x00}), ToBytes("image/jpeg"),
                                                   ToBytes({0x00, 3, 0x00, 1, 2, 3})})));
  // An empty description and the wildcard both match the existing frame, which has an empty
  // description.
  EXPECT_FALSE(tag.ValidNewPictureFrame(u""));
  EXPECT_FALSE(tag.ValidNewPictureFrame(u"*"));
  EXPECT_TRUE(tag.ValidNewPictureFrame(u"front"));

  // An empty stream keeps the old data and receives a copy of it; "*" keeps
  // MIME type and description; the type always comes from the caller.
  tag.Frame(0).SetPicture("image/png", 3, u"front", picture);
  TMemoryStream keep;
  // The empty stream is filled with the stored data 01 02 03. Only the picture type changes, to 4,
  // while MIME type "image/png" and description "front" stay.
  tag.SetPicture("*", 4, u"*", &keep);
  EXPECT_EQ(Hex(StreamBytes(keep)), "01 02 03");
  EXPECT_EQ(Hex(tag.Frame(0).Data()), Hex(Concat({ToBytes({0x00}), ToBytes("image/png"),
                                                   ToBytes({0x00, 4}), ToBytes("front"),
                                                   ToBytes({0x00, 1, 2, 3})})));

  TMemoryStream out;
  EXPECT_EQ(tag.GetPicture(out, u"front"), "image/png");
  EXPECT_EQ(Hex(StreamBytes(out)), "01 02 03");
  TMemoryStream untouched;
  // An unmatched description returns an empty MIME type and leaves the output stream at size 0.
  EXPECT_EQ(tag.GetPicture(untouched, u"back"), "");
  EXPECT_EQ(untouched.Size(), 0);

  // A null stream with a matching description removes the frame.
  tag.SetPicture("image/png", 0, u"front", nullptr);
  EXPECT_EQ(tag.FrameCount(), 0u);
}

// ------------------------------------------------------------- popularimeter

TEST_F(TagAccessors, RatingZeroCreatesThenDeletes) {
  TID3v2Tag tag;
  // With no popularimeter present, even rating 0 creates a frame. Its body is the default owner,
  // the owner's terminator and rating byte 0, with no counter bytes.
  tag.SetRating(0);
  ASSERT_EQ(tag.FrameCount(), 1u);
  EXPECT_EQ(Body(tag.Frame(0)), DefaultRatingEMail() + std::string("\0\0", 2));
  // Now a frame exists with rating 0 and no counter, so the same call deletes it.
  tag.SetRating(0);
  EXPECT_EQ(tag.FrameCount(), 0u);
}

TEST_F(TagAccessors, RatingAndCounterRules) {
  struct Case {
    const char* name;
    Bytes stored;  // popularimeter body; empty = no frame
    int32_t rating;
    int32_t counter;
    std::optional<Bytes> result;  // nullopt = deleted or none
  };
  const Bytes owner = ToBytes({'o', 0x00});
  // A value of -1 keeps the stored rating or counter. The counter is four bytes, big-endian, so 0
  // 0 0 1 is 1, and a counter of 0 writes no counter bytes. A rating of 300 keeps only its low
  // byte: 300 is 0x12C, so 0x2C, which is 44, is stored.
  const Case cases[] = {
      {"both zero deletes", Concat({owner, ToBytes({9, 0, 0, 0, 1})}), 0, 0, std::nullopt},
      {"rating zero, counter kept zero deletes", Concat({owner, ToBytes({9})}), 0, -1,
       std::nullopt},
      {"rating zero, counter kept 1 stays", Concat({owner, ToBytes({9, 0, 0, 0, 1})}), 0, -1,
       Concat({owner, ToBytes({0, 0, 0, 0, 1})})},
      {"counter zero, rating kept zero deletes", Concat({owner, ToBytes({0, 0, 0, 0, 1})}), -1,
       0, std::nullopt},
      {"counter zero, rating kept 9 stays", Concat({owner, ToBytes({9, 0, 0, 0, 1})}), -1, 0,
       Concat({owner, ToBytes({9})})},
      {"rating keeps owner", Concat({owner, ToBytes({9})}), 300, -1,
       Concat({owner, ToBytes({44})})},
      {"both kept leaves the body", Concat({owner, ToBytes({9})}), -1, -1,
       Concat({owner, ToBytes({9})})},
      {"negative counter stores 0", Concat({owner, ToBytes({9, 0, 0, 0, 1})}), -1, INT32_MIN,
       Concat({owner, ToBytes({9})})},
      {"none: both kept gives an empty frame", {}, -1, -1, Bytes{}},
      {"none: counter only", {}, -1, 5,
       Concat({ToBytes(DefaultRatingEMail()), ToBytes({0x00, 0, 0, 0, 0, 5})})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TID3v2Tag tag;
    if (c.stored.empty()) {
      MakeEmpty(tag, 3);
    } else {
      MakeWithFrames(tag, 3, {FrameBytes(3, "POPM", c.stored)});
    }
    // The owner "*" selects the first popularimeter frame and leaves its owner unchanged.
    tag.SetRatingAndCounter("*", c.rating, c.counter);
    ASSERT_EQ(tag.FrameCount(), c.result ? 1u : 0u);
    if (c.result) {
      EXPECT_EQ(Hex(tag.Frame(0).Data()), Hex(*c.result));
    }
  }
}

TEST_F(TagAccessors, PlayCounterAboveTwoToThe31) {
  TID3v2Tag tag;
  tag.SetRating(7);
  tag.SetPlayCounter(12);
  EXPECT_EQ(tag.PlayCounter(), 12u);
  // The unsigned argument reaches an int32 parameter, so 4294967295 arrives as -1, the keep
  // marker.
  tag.SetPlayCounter(4294967295u);  // arrives as -1: the counter stays
  EXPECT_EQ(tag.PlayCounter(), 12u);
  // 2147483648 arrives as INT32_MIN. Like any negative other than -1, it stores a counter of 0,
  // while the rating and the single frame remain.
  tag.SetPlayCounter(2147483648u);  // any other negative value stores 0
  EXPECT_EQ(tag.PlayCounter(), 0u);
  EXPECT_EQ(tag.Rating(), 7);
  EXPECT_EQ(tag.FrameCount(), 1u);
}

TEST_F(TagAccessors, PopularimeterOwners) {
  TID3v2Tag tag;
  tag.SetRatingAndCounter("a@x", 10, 1);
  tag.SetRatingAndCounter("b@x", 20, -1);
  EXPECT_EQ(tag.GetRating("b@x"), 20);
  // "*" reads the first frame, owned by a@x. An owner with no frame reads rating 0.
  EXPECT_EQ(tag.GetRating("*"), 10);
  EXPECT_EQ(tag.GetPersonalPlayCounter("a@x"), 1u);
  EXPECT_EQ(tag.GetRating("c@x"), 0);
  EXPECT_FALSE(tag.ValidNewPopularimeterFrame("a@x"));
  EXPECT_TRUE(tag.ValidNewPopularimeterFrame("c@x"));
  tag.SetRatingAndCounter("*", 11, -1);  // the first frame keeps its owner
  EXPECT_EQ(tag.GetRating("a@x"), 11);
  // The wildcard update changed the existing frame instead of adding a third one.
  EXPECT_EQ(tag.GetAllPopularimeterFrames().size(), 2u);
}

// ------------------------------------------------------------------- private

TEST_F(TagAccessors, PrivateFrames) {
  TID3v2Tag tag;
  TMemoryStream data;
  test_util::Fill(data, ToBytes({0, 1}));
  // The owner identifies the frame. An empty stream for an unknown owner adds nothing, and for a
  // known owner it deletes that frame.
  tag.SetPrivateFrame("me", &data);
  TMemoryStream out;
  EXPECT_TRUE(tag.GetPrivateFrame("me", out));
  EXPECT_EQ(Hex(out.Bytes()), "00 01");
  EXPECT_FALSE(tag.GetPrivateFrame("*", out));  // no wildcard
  TMemoryStream empty;
  tag.SetPrivateFrame("other", &empty);
  EXPECT_EQ(tag.FrameCount(), 1u);
  tag.SetPrivateFrame("me", &empty);
  EXPECT_EQ(tag.FrameCount(), 0u);
}

// -------------------------------------------------------------- frame lists

TEST_F(TagAccessors, FrameListsByKindBorrowTheFrames) {
  TID3v2Tag tag;
  tag.SetTitle(u"t");
  tag.SetUserText(u"d", u"v");
  tag.SetURL(IDv2_ARTISTURL, "http://a");
  tag.SetComment(u"c");
  tag.SetLyrics(u"l");
  tag.SetURL(std::string("u"));
  tag.SetRating(1);
  tag.SetArtist(u"a");
  TMemoryStream data;
  test_util::Fill(data, ToBytes({1}));
  tag.SetPrivateFrame("o", &data);
  // The ten setters above each create one frame, so every kind list below can be counted against
  // its own setter.
  tag.SetPicture("*", 0, u"", &data);

  EXPECT_EQ(tag.GetAllFrames().size(), 10u);
  const auto texts = tag.GetAllTextFrames();
  ASSERT_EQ(texts.size(), 2u);
  // The lists hold pointers to the tag's own frames in tag order, so the first text frame is the
  // title at index 0.
  EXPECT_EQ(texts[0], &tag.Frame(0));
  EXPECT_EQ(texts[1]->FrameIDString(), "TPE1");
  EXPECT_EQ(tag.GetAllUserTextFrames().size(), 1u);
  EXPECT_EQ(tag.GetAllURLFrames().size(), 1u);
  EXPECT_EQ(tag.GetAllCommentFrames().size(), 1u);
  EXPECT_EQ(tag.GetAllLyricFrames().size(), 1u);
  EXPECT_EQ(tag.GetAllUserDefinedURLFrames().size(), 1u);
  EXPECT_EQ(tag.GetAllPopularimeterFrames().size(), 1u);
  EXPECT_EQ(tag.GetAllPrivateFrames().size(), 1u);
  EXPECT_EQ(tag.GetAllPictureFrames().size(), 1u);

  // The three null entries must vanish, because the list is cleared before the comment frame is
  // added.
  TID3v2Tag::TFrameRefList list{nullptr, nullptr, nullptr};
  tag.GetAllCommentFrames(list);  // emptied first
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]->FrameIDString(), "COMM");
}

// ------------------------------------------------------------ allowed frames

TEST_F(TagAccessors, AllowedFramesPerVersion) {
  struct Case {
    uint8_t major;
    size_t text;
    size_t url;
  };
  // The allowed lists contain 31, 34 or 45 text IDs and 6, 8 or 8 URL IDs for versions 2, 3 and 4.
  // Each list starts with the artist.
  for (const Case& c : {Case{2, 31, 6}, Case{3, 34, 8}, Case{4, 45, 8}}) {
    SCOPED_TRACE(static_cast<int>(c.major));
    TID3v2Tag tag;
    MakeEmpty(tag, c.major);
    const auto text = tag.GetAllowedTextFrames();
    EXPECT_EQ(text.size(), c.text);
    EXPECT_EQ(text.front(), IDv2_ARTIST);
    EXPECT_EQ(tag.GetAllowedURLFrames().size(), c.url);
    tag.SetTitle(u"t");
    tag.SetURL(IDv2_ARTISTURL, "a");
    // An ID already present in the tag is left out of the allowed list, so one title and one
    // artist URL each drop a count by one.
    EXPECT_EQ(tag.GetAllowedTextFrames().size(), c.text - 1);
    EXPECT_EQ(tag.GetAllowedURLFrames().size(), c.url - 1);
  }
}

TEST_F(TagAccessors, VersionFourYearAndRecordingTimeShareTheirFrame) {
  TID3v2Tag tag;
  MakeEmpty(tag, 4);
  tag.SetText(IDv2_RECORDINGTIME, u"2001-05");
  EXPECT_EQ(tag.Year(), u"2001-05");
  const auto allowed = tag.GetAllowedTextFrames();
  // In version 4, year and recording time both map to TDRC. One frame therefore removes two IDs,
  // leaving 45 minus 2, which is 43.
  EXPECT_EQ(allowed.size(), 43u);
  EXPECT_EQ(std::count(allowed.begin(), allowed.end(), IDv2_YEAR), 0);
  EXPECT_EQ(std::count(allowed.begin(), allowed.end(), IDv2_RECORDINGTIME), 0);
}

// ------------------------------------------------------- adding and deleting

TEST_F(TagAccessors, AddFrameKeepsDefaultsUntilCharCodeIsSet) {
  const TCodePage cyrillic{u"Cyrillic", 1251, 7};
  TID3v2Tag tag;
  tag.SetAlwaysWriteUnicode(true);
  tag.SetCharCode(cyrillic);
  tag.SetAutoCorrectCodepage(true);
  TID3v2Frame* added = tag.AddFrame(IDv2_TITEL);
  ASSERT_EQ(tag.FrameCount(), 1u);
  EXPECT_EQ(added, &tag.Frame(0));
  EXPECT_EQ(added->FrameIDString(), "TIT2");
  // The added frame starts with code page 0 and both flags off, although the tag's settings were
  // set before the call.
  EXPECT_EQ(added->CharCode().CodePage, 0u);
  EXPECT_FALSE(added->AutoCorrectCodepage());
  EXPECT_FALSE(added->AlwaysWriteUnicode());

  // Setting the code page on the tag again applies it to frames that already exist, including the
  // one just added.
  tag.SetCharCode(cyrillic);
  EXPECT_EQ(added->CharCode().CodePage, 1251u);
  EXPECT_EQ(added->CharCode().Index, 7);
  tag.SetAutoCorrectCodepage(true);
  EXPECT_TRUE(added->AutoCorrectCodepage());

  // Reading 8-bit text now uses the tag's code page: E0 is Cyrillic a.
  TMemoryStream body;
  test_util::Fill(body, ToBytes({0x00, 0xE0}));
  // Body encoding 0 marks 8-bit text, which is decoded with the frame's code page.
  added->SetData(body);
  EXPECT_EQ(tag.Title(), u"\u0430");
}

TEST_F(TagAccessors, AddFrameForAFrameTheVersionLacks) {
  TID3v2Tag tag;
  MakeEmpty(tag, 3);
  // An ID the version has no form for produces a frame with the ID "XXXX" instead of no frame.
  EXPECT_EQ(tag.AddFrame(IDv2_SEEKFRAME)->FrameIDString(), "XXXX");
}

TEST_F(TagAccessors, DeleteFrameOnlyDeletesItsOwnFrames) {
  TID3v2Tag tag;
  tag.SetTitle(u"t");
  tag.SetArtist(u"a");
  TID3v2Frame stranger("TIT2", 3);
  // A frame the tag does not own and a null pointer are both ignored, so the tag's two frames
  // stay.
  tag.DeleteFrame(&stranger);
  tag.DeleteFrame(nullptr);
  EXPECT_EQ(tag.FrameCount(), 2u);
  tag.DeleteFrame(&tag.Frame(0));
  EXPECT_EQ(FrameIDs(tag), std::vector<std::string>{"TPE1"});
}

// ---------------------------------------------------------------- round trip

TEST_F(TagAccessors, PropertiesSurviveWritingAndReadingInEveryVersion) {
  for (uint8_t major : {2, 3, 4}) {
    SCOPED_TRACE(static_cast<int>(major));
    TID3v2Tag tag;
    MakeEmpty(tag, major);
    tag.SetTitle(u"T\u00EFtle");
    // U+1F3B5 lies outside the 16-bit range, so it takes a surrogate pair in UTF-16 and must
    // survive that encoding in every version.
    tag.SetArtist(u"\u0391rtist \U0001F3B5");
    tag.SetAlbum(u"Album");
    tag.SetGenre(u"Jazz");
    tag.SetTrack(u"3/12");
    tag.SetYear(u"1999");
    tag.SetComment(u"Comment \u20AC");
    tag.SetLyrics(u"Lyrics");
    tag.SetURL(std::string("http://x"));
    tag.SetRating(200);
    tag.SetPlayCounter(70000);
    tag.SetComposer(u"Composer");
    tag.SetOriginalAlbumTitel(u"Original");
    tag.SetUserText(u"\u00C4", u"value");
    TMemoryStream picture;
    test_util::Fill(picture, ToBytes({0xFF, 0xD8, 0x00}));
    tag.SetPicture("image/png", 3, u"Cover", &picture);

    TID3v2Tag reread;
    WriteAndReread(tag, reread);
    EXPECT_EQ(reread.FrameCount(), tag.FrameCount());
    EXPECT_EQ(reread.Title(), u"T\u00EFtle");
    EXPECT_EQ(reread.Artist(), u"\u0391rtist \U0001F3B5");
    EXPECT_EQ(reread.Album(), u"Album");
    EXPECT_EQ(reread.Genre(), u"Jazz");
    EXPECT_EQ(reread.Track(), u"3/12");
    EXPECT_EQ(reread.Year(), u"1999");
    EXPECT_EQ(reread.Comment(), u"Comment \u20AC");
    EXPECT_EQ(reread.Lyrics(), u"Lyrics");
    EXPECT_EQ(reread.URL(), "http://x");
    EXPECT_EQ(reread.Rating(), 200);
    EXPECT_EQ(reread.PlayCounter(), 70000u);
    EXPECT_EQ(reread.Composer(), u"Composer");
    EXPECT_EQ(reread.OriginalAlbumTitel(), u"Original");
    // The description was stored as uppercase "Ä" and is found with lowercase "ä", so the
    // case-insensitive match reaches beyond ASCII.
    EXPECT_EQ(reread.GetUserText(u"\u00E4"), u"value");
    TMemoryStream out;
    // Version 2 stores a short picture format instead of a MIME type, so "image/png" reads back as
    // "PNG".
    EXPECT_EQ(reread.GetPicture(out, u"Cover"), major == 2 ? "PNG" : "image/png");
    EXPECT_EQ(Hex(out.Bytes()), "FF D8 00");
  }
}

}  // namespace
