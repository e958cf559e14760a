/*
 * Tests that TID3v2Frame turns its body into typed values and back. Each setter is checked byte
 * for byte against the body it must produce, and each getter against hand-built bodies. Malformed,
 * short or unparsable bodies must give empty or partial results. Frames come either fresh from
 * NewFrame, which fixes the version and the always-Unicode switch, or from a raw body through
 * FrameWithBody, which hands a filled memory stream to SetData. Most tests run a table of cases
 * under SCOPED_TRACE so a failure names its case, and bodies are compared as hex strings so a
 * mismatch shows the bytes.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tagwerk/id3v2/ID3v2Frame.h"
#include "test_util/ID3v2Builder.h"

using namespace tagwerk;

namespace {

using test_util::Bytes;
using test_util::Concat;
using test_util::Hex;
using test_util::ToBytes;

// Builds a frame straight from a raw body, with no header parsing. An empty id picks the title
// frame of the version: three characters for version 2, four otherwise. The picture, URL and
// popularimeter getters are called on such title frames below and still parse the body.
TID3v2Frame FrameWithBody(const Bytes& body, uint8_t version = 3, const std::string& id = "") {
  TID3v2Frame frame(id.empty() ? (version == 2 ? "TT2" : "TIT2") : id, version);
  TMemoryStream data;
  test_util::Fill(data, body);
  frame.SetData(data);
  return frame;
}

// A fresh frame with an empty body. alwaysUnicode makes the text setters pick UTF-16 even when
// every character would fit in 8 bits, as the "always Unicode" cases show.
TID3v2Frame NewFrame(uint8_t version = 3, bool alwaysUnicode = false) {
  TID3v2Frame frame(version == 2 ? "TT2" : "TIT2", version);
  frame.SetAlwaysWriteUnicode(alwaysUnicode);
  return frame;
}

// UTF-16 little-endian bytes of a text, without a byte order mark.
Bytes Utf16LE(const std::u16string& text) {
  Bytes out;
  for (char16_t c : text) {
    out.push_back(static_cast<uint8_t>(c & 0xFF));
    // The high byte goes second. Characters above U+FFFF arrive as two surrogate units, so U+1F3B5
    // (D83C DFB5) becomes 3C D8 B5 DF.
    out.push_back(static_cast<uint8_t>(c >> 8));
  }
  return out;
}

// The little-endian byte order mark that the setters put before each UTF-16 string written with
// encoding byte 1.
Bytes Bom() { return ToBytes({0xFF, 0xFE}); }

// ------------------------------------------------------------------ decoding

struct DecodeCase {
  const char* name;
  Bytes body;
  std::u16string expected;
};

// The first body byte selects the encoding. 0 and unknown values such as 7 or 0xFF read as 8-bit.
// 1 is UTF-16, little-endian unless a FE FF mark says otherwise. 2 is big-endian UTF-16 and 3 is
// UTF-8. Blanks, controls and terminators at both ends are trimmed, but a zero between two strings
// stays, so 41 00 42 reads as three characters.
TEST(FrameContent, GetTextDecodesEveryEncoding) {
  const DecodeCase cases[] = {
      {"8-bit with terminator", ToBytes({0x00, 'A', 'B', 'C', 0x00}), u"ABC"},
      {"only the encoding byte", ToBytes({0x00}), u""},
      {"empty body", {}, u""},
      {"UTF-16 FF FE", ToBytes({0x01, 0xFF, 0xFE, 'A', 0, 'B', 0}), u"AB"},
      {"UTF-16 FE FF", ToBytes({0x01, 0xFE, 0xFF, 0, 'A', 0, 'B'}), u"AB"},
      {"UTF-16 without mark is little-endian", ToBytes({0x01, 'A', 0, 'B', 0}), u"AB"},
      {"UTF-16BE", ToBytes({0x02, 0, 'A', 0, 'B'}), u"AB"},
      {"UTF-8", ToBytes({0x03, 0xC3, 0xA4, 'b'}), u"\u00E4b"},
      {"UTF-8 above U+FFFF", ToBytes({0x03, 0xF0, 0x9F, 0x8E, 0xB5}), u"\U0001F3B5"},
      {"encoding byte 7 reads as 8-bit", ToBytes({0x07, 'A', 0xE4}), u"A\u00E4"},
      {"encoding byte 0xFF reads as 8-bit", ToBytes({0xFF, 'x'}), u"x"},
      {"8-bit Latin-1 letters", ToBytes({0x00, 'M', 0xFC, 'l', 'l', 'e', 'r'}), u"M\u00FCller"},
      {"blanks at both ends trimmed", ToBytes({0x00, ' ', 'A', ' ', 'B', ' '}), u"A B"},
      {"controls trimmed in UTF-16", ToBytes({0x01, 0xFF, 0xFE, 0x09, 0, 'A', 0, 0, 0}), u"A"},
      {"several strings keep zero between",
       ToBytes({0x00, 'A', 0x00, 'B'}), std::u16string(u"A\0B", 3)},
      {"UTF-16 terminator trimmed", ToBytes({0x01, 0xFF, 0xFE, 'A', 0, 0, 0}), u"A"},
      {"UTF-16 only a mark", ToBytes({0x01, 0xFF, 0xFE}), u""},
      {"UTF-16 surrogate pair", Concat({ToBytes({0x01}), Bom(), Utf16LE(u"\U0001F3B5")}),
       u"\U0001F3B5"},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // FrameWithBody defaults to version 3, so each body is read as a version 3 title frame.
    EXPECT_EQ(FrameWithBody(c.body).GetText(), c.expected);
  }
}

// --------------------------------------------------------------- text setter

struct SetTextCase {
  const char* name;
  std::u16string value;
  bool alwaysUnicode;
  Bytes body;
};

// SetText writes encoding 0 while every character is at most U+00FF, so M, ü, l, l, e, r take one
// byte each. A character above that, or the always-Unicode switch, gives encoding 1, the mark FF
// FE and little-endian units. No terminator is written, and an empty Unicode text still gets its
// mark, giving 01 FF FE.
TEST(FrameContent, SetTextWritesExactBodies) {
  const SetTextCase cases[] = {
      {"plain 8-bit", u"Abc", false, ToBytes({0x00, 'A', 'b', 'c'})},
      {"umlaut stays 8-bit", u"M\u00FCller", false, ToBytes({0x00, 'M', 0xFC, 'l', 'l', 'e', 'r'})},
      {"empty 8-bit", u"", false, ToBytes({0x00})},
      {"above 0xFF needs Unicode", u"A\u0100", false,
       Concat({ToBytes({0x01}), Bom(), Utf16LE(u"A\u0100")})},
      {"always Unicode", u"Ab", true, Concat({ToBytes({0x01}), Bom(), Utf16LE(u"Ab")})},
      {"empty always Unicode", u"", true, ToBytes({0x01, 0xFF, 0xFE})},
      {"above U+FFFF as surrogates", u"\U0001F3B5", false,
       Concat({ToBytes({0x01}), Bom(), ToBytes({0x3C, 0xD8, 0xB5, 0xDF})})},
  };
  for (const SetTextCase& c : cases) {
    SCOPED_TRACE(c.name);
    TID3v2Frame frame = NewFrame(3, c.alwaysUnicode);
    frame.SetText(c.value);
    EXPECT_EQ(Hex(frame.Data()), Hex(c.body));
    // The text read back must equal the one set, so the setter and the decoder agree on every
    // layout above.
    EXPECT_EQ(frame.GetText(), c.value);
  }
}

TEST(FrameContent, SetterUpdatesSizeFieldAndClearsFlagsThatNoLongerHold) {
  // Version 4, status: read only (0x10) and tag alter (0x40); format:
  // grouping (0x40), compression (0x08), unsynchronisation (0x02).
  TMemoryStream stored;
  test_util::Fill(stored, test_util::FrameBytes(4, "TIT2", ToBytes({0x07, 0x00, 'x', 'y'}), 0x50,
                                                0x4A));
  TID3v2Frame frame("TIT2", 4);
  stored.SetPosition(4);
  frame.ReadFromStream(stored);
  // Compression makes the frame unparsable, so GetText yields nothing instead of decoding 07 00
  // 'x' 'y'.
  ASSERT_FALSE(frame.Parsable());
  EXPECT_EQ(frame.GetText(), u"");

  // Expected header: size 6 is the encoding byte plus five letters. Status keeps tag alter 0x40
  // but loses read only 0x10. Format keeps grouping 0x40 but loses compression 0x08 and
  // unsynchronisation 0x02.
  frame.SetText(u"Hello");
  EXPECT_EQ(Hex(frame.Header()), Hex(ToBytes({'T', 'I', 'T', '2', 0, 0, 0, 6, 0x40, 0x40})));
  EXPECT_EQ(frame.GetText(), u"Hello");
  TMemoryStream written;
  frame.WriteToStream(written);
  TID3v2Frame reread("TIT2", 4);
  written.SetPosition(4);
  reread.ReadFromStream(written);
  // The grouping bit survives the write, yet the group byte read back is 0, not the 07 that led
  // the old body.
  EXPECT_EQ(reread.GroupID(), 0);
  EXPECT_EQ(reread.GetText(), u"Hello");
}

// ------------------------------------------------------- setters, exact bodies

struct BodyCase {
  const char* name;
  uint8_t version;
  bool alwaysUnicode;
  std::function<void(TID3v2Frame&)> set;
  Bytes body;
};

// A zero in the middle of the data, so a setter that stopped copying at a zero would cut the
// picture or private data short.
Bytes Stream3() { return ToBytes({0xAA, 0x00, 0xBB}); }

// Hands SetPicture a stream whose position is not at the start; the expected bodies show the whole
// stream is copied all the same.
void SetPictureFrom(TID3v2Frame& frame, const std::string& mime, uint8_t type,
                    const std::u16string& description, const Bytes& data) {
  TMemoryStream stream;
  test_util::Fill(stream, data);
  stream.SetPosition(2);  // the setter reads from the start whatever the position
  frame.SetPicture(mime, type, description, stream);
}

// User text is encoding, description, terminator (one zero byte for 8-bit, two for UTF-16), then
// the value, and a UTF-16 value gets its own mark. Comments add a three-letter language after the
// encoding byte, and any language not three letters long becomes eng. One character above U+00FF
// in either part switches both parts to UTF-16. User URLs keep encoding 0 even with always-Unicode
// on, and an empty URL is stored as one blank.
TEST(FrameContent, SettersWriteExactBodies) {
  const Bytes uD = Concat({Bom(), Utf16LE(u"D\u0100")});  // description needing Unicode
  // Pictures store encoding, MIME with its zero, type, description with terminator, then the data.
  // Version 3 pictures ignore always-Unicode and use UTF-16 only for a wide description. Type 21
  // is stored as 0. Version 2 writes a three-letter format: image/jpeg gives JPG and image/png
  // gives PNG. Any three-character value is kept, while IMAGE/PNG falls back to JPG.
  const BodyCase cases[] = {
      {"user text 8-bit", 3, false, [](TID3v2Frame& f) { f.SetUserText(u"De", u"Va"); },
       ToBytes({0x00, 'D', 'e', 0x00, 'V', 'a'})},
      {"user text Unicode by value", 3, false,
       [](TID3v2Frame& f) { f.SetUserText(u"De", u"V\u0100"); },
       Concat({ToBytes({0x01}), Bom(), Utf16LE(u"De"), ToBytes({0, 0}), Bom(),
               Utf16LE(u"V\u0100")})},
      {"user text always Unicode, both empty", 3, true,
       [](TID3v2Frame& f) { f.SetUserText(u"", u""); },
       ToBytes({0x01, 0xFF, 0xFE, 0, 0, 0xFF, 0xFE})},
      {"comment 8-bit", 3, false,
       [](TID3v2Frame& f) { f.SetCommentsLyrics("deu", u"d", u"Text"); },
       ToBytes({0x00, 'd', 'e', 'u', 'd', 0x00, 'T', 'e', 'x', 't'})},
      {"comment short language becomes eng", 3, false,
       [](TID3v2Frame& f) { f.SetCommentsLyrics("de", u"", u"x"); },
       ToBytes({0x00, 'e', 'n', 'g', 0x00, 'x'})},
      {"comment long language becomes eng", 3, false,
       [](TID3v2Frame& f) { f.SetCommentsLyrics("deut", u"", u"x"); },
       ToBytes({0x00, 'e', 'n', 'g', 0x00, 'x'})},
      {"comment Unicode by description", 3, false,
       [](TID3v2Frame& f) { f.SetCommentsLyrics("eng", u"D\u0100", u"x"); },
       Concat({ToBytes({0x01, 'e', 'n', 'g'}), uD, ToBytes({0, 0}), Bom(), Utf16LE(u"x")})},
      {"user URL 8-bit ignores always Unicode", 3, true,
       [](TID3v2Frame& f) { f.SetUserdefinedURL(u"d", "http://a"); },
       Concat({ToBytes({0x00, 'd', 0x00}), ToBytes("http://a")})},
      {"user URL Unicode description", 3, false,
       [](TID3v2Frame& f) { f.SetUserdefinedURL(u"D\u0100", "u"); },
       Concat({ToBytes({0x01}), uD, ToBytes({0, 0, 'u'})})},
      {"URL", 3, false, [](TID3v2Frame& f) { f.SetURL("http://x"); }, ToBytes("http://x")},
      {"empty URL is one blank", 3, false, [](TID3v2Frame& f) { f.SetURL(""); }, ToBytes(" ")},
      {"picture v3 8-bit", 3, true,
       [&](TID3v2Frame& f) { SetPictureFrom(f, "image/png", 3, u"c", Stream3()); },
       Concat({ToBytes({0x00}), ToBytes("image/png"), ToBytes({0x00, 3, 'c', 0x00}), Stream3()})},
      {"picture v3 Unicode", 3, false,
       [&](TID3v2Frame& f) { SetPictureFrom(f, "image/png", 3, u"D\u0100", Stream3()); },
       Concat({ToBytes({0x01}), ToBytes("image/png"), ToBytes({0x00, 3}), uD, ToBytes({0, 0}),
               Stream3()})},
      {"picture v4 keeps any MIME", 4, false,
       [&](TID3v2Frame& f) { SetPictureFrom(f, "PNG", 21, u"", Stream3()); },
       Concat({ToBytes({0x00}), ToBytes("PNG"), ToBytes({0x00, 0, 0x00}), Stream3()})},
      {"picture v2 jpeg", 2, false,
       [&](TID3v2Frame& f) { SetPictureFrom(f, "image/jpeg", 20, u"c", Stream3()); },
       Concat({ToBytes({0x00, 'J', 'P', 'G', 20, 'c', 0x00}), Stream3()})},
      {"picture v2 png", 2, false,
       [&](TID3v2Frame& f) { SetPictureFrom(f, "image/png", 1, u"", Stream3()); },
       Concat({ToBytes({0x00, 'P', 'N', 'G', 1, 0x00}), Stream3()})},
      {"picture v2 PNG upper case is no MIME type", 2, false,
       [&](TID3v2Frame& f) { SetPictureFrom(f, "IMAGE/PNG", 1, u"", {}); },
       ToBytes({0x00, 'J', 'P', 'G', 1, 0x00})},
      {"picture v2 three characters kept", 2, false,
       [&](TID3v2Frame& f) { SetPictureFrom(f, "gif", 1, u"D\u0100", {}); },
       Concat({ToBytes({0x01, 'g', 'i', 'f', 1}), uD, ToBytes({0, 0})})},
      {"rating with no counter", 3, false, [](TID3v2Frame& f) { f.SetRating("x", 200); },
       ToBytes({'x', 0x00, 0xC8})},
      {"counter keeps rating", 3, false,
       [](TID3v2Frame& f) {
         // A popularimeter body is email, zero and one rating byte, then an optional four-byte
         // counter. Each setter rewrites the email and keeps the other setter's value, so rating
         // C8 = 200 survives setting the counter.
         f.SetRating("x", 200);
         f.SetPersonalPlayCounter("y", 5);
       },
       ToBytes({'y', 0x00, 0xC8, 0, 0, 0, 5})},
      {"rating keeps counter", 3, false,
       [](TID3v2Frame& f) {
         // The counter 0x01020304 is stored big-endian, 01 02 03 04, behind the new rating 7.
         f.SetPersonalPlayCounter("x", 0x01020304);
         f.SetRating("y", 7);
       },
       ToBytes({'y', 0x00, 7, 1, 2, 3, 4})},
      {"counter 0 is left out", 3, false,
       [](TID3v2Frame& f) {
         // A counter of 0 removes its four bytes, leaving email, zero and a rating of 0.
         f.SetPersonalPlayCounter("x", 5);
         f.SetPersonalPlayCounter("x", 0);
       },
       ToBytes({'x', 0x00, 0x00})},
      {"private", 3, false,
       [&](TID3v2Frame& f) {
         // A private body is the owner, a zero, then the stream's bytes unchanged, including their
         // inner zero.
         TMemoryStream data;
         test_util::Fill(data, Stream3());
         f.SetPrivateFrame("own", data);
       },
       Concat({ToBytes({'o', 'w', 'n', 0x00}), Stream3()})},
  };
  for (const BodyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh frame of its own version, so no earlier body leaks into the
    // next case.
    TID3v2Frame frame = NewFrame(c.version, c.alwaysUnicode);
    c.set(frame);
    EXPECT_EQ(Hex(frame.Data()), Hex(c.body));
  }
}

// Body lengths follow from the lengths of the parts, whatever they are.
TEST(FrameContent, BodyLengthsFollowThePartLengths) {
  for (size_t ld : {0u, 1u, 5u}) {
    for (size_t lv : {0u, 3u}) {
      SCOPED_TRACE("description " + std::to_string(ld) + ", value " + std::to_string(lv));
      const std::u16string d(ld, u'd');
      const std::u16string v(lv, u'v');
      TID3v2Frame wide = NewFrame(3, true);
      wide.SetUserText(d, v);
      // Always-Unicode user text has 1 encoding byte, a 2-byte mark per string and a 2-byte
      // terminator: 7 bytes plus 2 per character. For ld 1 and lv 3 that is 15.
      EXPECT_EQ(wide.DataSize(), static_cast<int32_t>(2 * ld + 2 * lv + 7));
      wide.SetCommentsLyrics("eng", d, v);
      // A comment adds the three language bytes to the user-text layout: 10 plus 2 per character.
      EXPECT_EQ(wide.DataSize(), static_cast<int32_t>(2 * ld + 2 * lv + 10));
      TID3v2Frame narrow = NewFrame(3, false);
      narrow.SetUserText(d, v);
      // An 8-bit body has just the encoding byte and a one-byte terminator: 2 plus one per
      // character, and the comment again adds 3.
      EXPECT_EQ(narrow.DataSize(), static_cast<int32_t>(ld + lv + 2));
      narrow.SetCommentsLyrics("eng", d, v);
      EXPECT_EQ(narrow.DataSize(), static_cast<int32_t>(ld + lv + 5));
    }
  }
}

// A version 3 picture with a Unicode description of 3 characters and 100
// bytes of data.
TEST(FrameContent, PictureRoundTripWithUnicodeDescription) {
  Bytes data(100);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  TID3v2Frame frame = NewFrame(3);
  SetPictureFrom(frame, "image/png", 3, u"\u0100bc", data);
  // 1 encoding byte, 9 for image/png, its zero, the type byte, a 2-byte mark, 6 for three UTF-16
  // units, a 2-byte terminator and 100 data bytes give 122.
  EXPECT_EQ(frame.DataSize(), 1 + 9 + 1 + 1 + 2 + 6 + 2 + 100);

  std::string mime = "old";
  uint8_t type = 99;
  std::u16string description = u"old";
  TMemoryStream out;
  out.WriteBuffer("x", 1);  // the getter appends
  // The getter returns true because data follow the description, and it overwrites every "old"
  // out-value.
  EXPECT_TRUE(frame.GetPicture(mime, type, description, out));
  EXPECT_EQ(mime, "image/png");
  EXPECT_EQ(type, 3);
  EXPECT_EQ(description, u"\u0100bc");
  EXPECT_EQ(Hex(out.Bytes()), Hex(Concat({ToBytes("x"), data})));
}

TEST(FrameContent, VersionTwoPictureGivesTheStoredFormat) {
  for (const char* mime : {"image/jpeg", "image/png"}) {
    TID3v2Frame frame = NewFrame(2);
    SetPictureFrom(frame, mime, 21, u"", ToBytes({1}));
    std::string format;
    uint8_t type = 99;
    std::u16string description;
    TMemoryStream out;
    EXPECT_TRUE(frame.GetPicture(format, type, description, out));
    // The version 2 getter hands back the stored three-letter format, not the MIME type given to
    // the setter.
    EXPECT_EQ(format, std::string(mime) == "image/png" ? "PNG" : "JPG");
    EXPECT_EQ(type, 0);  // 21 is no picture type
  }
}

// ------------------------------------------------------------- other getters

TEST(FrameContent, UserTextCommentAndURLGetters) {
  std::u16string description;
  std::string language;

  // Each UTF-16 string carries its own mark: the description uses FF FE, while FE FF makes the
  // value's 00 'V' big-endian.
  TID3v2Frame user = FrameWithBody(
      Concat({ToBytes({0x01}), Bom(), Utf16LE(u"Desc"), ToBytes({0, 0}), ToBytes({0xFE, 0xFF}),
              ToBytes({0, 'V'})}));
  EXPECT_EQ(user.GetUserText(description), u"V");
  EXPECT_EQ(description, u"Desc");

  // Encoding 3 is UTF-8: language deu, description x, and value C3 BC, which is ü.
  TID3v2Frame comment = FrameWithBody(ToBytes({0x03, 'd', 'e', 'u', 'x', 0x00, 0xC3, 0xBC}));
  EXPECT_EQ(comment.GetCommentsLyrics(language, description), u"\u00FC");
  EXPECT_EQ(language, "deu");
  EXPECT_EQ(description, u"x");

  // With no byte past the language, every out-value is cleared, the language included, though deu
  // is in the body.
  TID3v2Frame shortComment = FrameWithBody(ToBytes({0x00, 'd', 'e', 'u'}));
  language = "old";
  description = u"old";
  EXPECT_EQ(shortComment.GetCommentsLyrics(language, description), u"");
  EXPECT_EQ(language, "");
  EXPECT_EQ(description, u"");

  // The URL part is always 8-bit and trimmed: ' h/' followed by 00 gives h/.
  TID3v2Frame url = FrameWithBody(ToBytes({0x00, 'd', 0x00, ' ', 'h', '/', 0x00}));
  EXPECT_EQ(url.GetUserdefinedURL(description), "h/");
  EXPECT_EQ(description, u"d");

  // GetURL returns the plain URL untrimmed, keeping the leading blank and the trailing zero.
  TID3v2Frame plainURL = FrameWithBody(ToBytes({' ', 'h', 0x00}));
  EXPECT_EQ(plainURL.GetURL(), std::string(" h\0", 3));
  // An empty URL reads back as the single blank SetURL stored.
  TID3v2Frame blank = NewFrame();
  blank.SetURL("");
  EXPECT_EQ(blank.GetURL(), " ");
}

TEST(FrameContent, PopularimeterGetters) {
  std::string email;
  // Rating C8 is 200, and the counter 00 00 00 05 is 5.
  TID3v2Frame full = FrameWithBody(ToBytes({'x', 0x00, 0xC8, 0, 0, 0, 5}));
  EXPECT_EQ(full.GetRating(email), 200);
  EXPECT_EQ(email, "x");
  EXPECT_EQ(full.GetPersonalPlayCounter(email), 5u);

  // A counter of five bytes is not read, and SetRating drops it.
  TID3v2Frame wide = FrameWithBody(ToBytes({'x', 0x00, 0xC8, 0, 0, 0, 0, 5}));
  EXPECT_EQ(wide.GetPersonalPlayCounter(email), 0u);
  wide.SetRating("x", 1);
  EXPECT_EQ(Hex(wide.Data()), Hex(ToBytes({'x', 0x00, 1})));

  // Without a zero after the email, the whole body counts as the email and the rating is 0.
  TID3v2Frame noZero = FrameWithBody(ToBytes({'x', 'y'}));
  EXPECT_EQ(noZero.GetRating(email), 0);
  EXPECT_EQ(email, "xy");
  // A body that ends at the email's zero has no rating byte, which also reads as 0.
  TID3v2Frame noRating = FrameWithBody(ToBytes({'x', 0x00}));
  EXPECT_EQ(noRating.GetRating(email), 0);
}

TEST(FrameContent, PrivateFrameGetter) {
  std::string owner;
  TMemoryStream data;
  TID3v2Frame onlyOwner = FrameWithBody(ToBytes({'o', 0x00}));
  // With only an owner and no bytes behind its zero, the getter returns false and writes nothing
  // to the stream.
  EXPECT_FALSE(onlyOwner.GetPrivateFrame(owner, data));
  EXPECT_EQ(owner, "o");
  EXPECT_EQ(data.Size(), 0);

  TID3v2Frame withData = FrameWithBody(ToBytes({'o', 0x00, 0x00, 0x01}));
  // Data that start with a zero are copied whole, not cut at that zero.
  EXPECT_TRUE(withData.GetPrivateFrame(owner, data));
  EXPECT_EQ(Hex(data.Bytes()), "00 01");
}

TEST(FrameContent, UnparsableFrameGivesEmptyResults) {
  // Version 3, format flag 0x80: compressed, not parsable.
  TMemoryStream stored;
  const Bytes body = ToBytes({0x00, 'x', 0x00, 'y', 0x00, 'z', 0x00, 1, 2});
  test_util::Fill(stored, test_util::FrameBytes(3, "APIC", body, 0, 0x80));
  TID3v2Frame frame("APIC", 3);
  stored.SetPosition(4);
  frame.ReadFromStream(stored);
  ASSERT_FALSE(frame.Parsable());

  std::u16string description = u"old";
  std::string text8 = "old";
  uint8_t type = 9;
  TMemoryStream data;
  // Every getter clears its out-values and returns empty, zero or false. It does not read the
  // compressed body, even though these bytes would parse as a picture.
  EXPECT_EQ(frame.GetText(), u"");
  EXPECT_EQ(frame.GetUserText(description), u"");
  EXPECT_EQ(description, u"");
  EXPECT_EQ(frame.GetCommentsLyrics(text8, description), u"");
  EXPECT_EQ(text8, "");
  EXPECT_EQ(frame.GetUserdefinedURL(description), "");
  EXPECT_EQ(frame.GetURL(), "");
  EXPECT_FALSE(frame.GetPicture(text8, type, description, data));
  EXPECT_EQ(type, 0);
  EXPECT_EQ(frame.GetRating(text8), 0);
  EXPECT_EQ(frame.GetPersonalPlayCounter(text8), 0u);
  EXPECT_FALSE(frame.GetPrivateFrame(text8, data));
  EXPECT_EQ(data.Size(), 0);
}

TEST(FrameContent, EightBitTextIsWrittenInTheAnsiCodePageWhateverTheFramesOwn) {
  TID3v2Frame frame = NewFrame();
  frame.SetCharCode(TCodePage{u"UTF-8", 65001, 0});
  frame.SetAutoCorrectCodepage(true);
  frame.SetText(u"\u00E4");
  // 8-bit bodies are written as Latin-1 even with a UTF-8 code page set and auto-correction on: ä
  // becomes the single byte E4.
  EXPECT_EQ(Hex(frame.Data()), "00 E4");
  // Reading uses the frame's code page: the byte E4 alone is no UTF-8.
  EXPECT_NE(frame.GetText(), u"\u00E4");
  // With auto-correction off, reading no longer goes through the UTF-8 code page, and E4 decodes
  // as ä again.
  frame.SetAutoCorrectCodepage(false);
  EXPECT_EQ(frame.GetText(), u"\u00E4");
}

// ------------------------------------------------------------------ bad input

TEST(FrameContent, BadBodiesNeverReadOutsideAndAlwaysEnd) {
  std::u16string description;
  std::string text8;
  uint8_t type = 0;

  // Odd UTF-16 byte counts: the odd last byte is ignored.
  EXPECT_EQ(FrameWithBody(ToBytes({0x01, 'A', 0, 'B'})).GetText(), u"A");
  // A mark cut to one byte leaves no unit to decode.
  EXPECT_EQ(FrameWithBody(ToBytes({0x01, 0xFF})).GetText(), u"");
  // Big-endian UTF-16 with a single byte holds no whole unit.
  EXPECT_EQ(FrameWithBody(ToBytes({0x02, 0})).GetText(), u"");

  // A wide description without terminator takes the rest; the value is empty.
  TID3v2Frame noTerminator = FrameWithBody(ToBytes({0x01, 'A', 0, 'B'}));
  EXPECT_EQ(noTerminator.GetUserText(description), u"");
  EXPECT_EQ(description, u"A");

  // The scan meets the end inside a code unit: one zero byte at the end.
  TID3v2Frame cutUnit = FrameWithBody(ToBytes({0x01, 'A', 0, 0}));
  EXPECT_EQ(cutUnit.GetUserText(description), u"");
  EXPECT_EQ(description, u"A");

  // Zeros that straddle two code units are no terminator (offsets 2 and 3).
  TID3v2Frame unaligned = FrameWithBody(ToBytes({0x02, 'A', 0, 0, 'B', 0, 0, 0, 'C'}));
  // The units are 41 00, 00 42 and 00 00, then 00 43. The aligned 00 00 ends the description,
  // giving U+4100 U+0042, and the value is C.
  EXPECT_EQ(unaligned.GetUserText(description), u"C");
  EXPECT_EQ(description, u"\u4100\u0042");

  // 8-bit description without terminator.
  TID3v2Frame noZero = FrameWithBody(ToBytes({0x00, 'a', 'b'}));
  EXPECT_EQ(noZero.GetUserText(description), u"");
  EXPECT_EQ(description, u"ab");

  // Too short for its layout.
  EXPECT_EQ(FrameWithBody(ToBytes({0x00, 'a'})).GetUserText(description), u"");
  EXPECT_EQ(FrameWithBody(ToBytes({0x00})).GetUserdefinedURL(description), "");
  TMemoryStream data;
  // The MIME type never ends in a zero, so there is no picture type or data, and the getter
  // returns false.
  EXPECT_FALSE(FrameWithBody(ToBytes({0x00, 'a', 'b', 'c'})).GetPicture(text8, type, description,
                                                                          data));
  // A version 2 picture whose body ends right after the description's zero has no data. The getter
  // returns false, and the type comes back 0 rather than the stored 3.
  EXPECT_FALSE(FrameWithBody(ToBytes({0x00, 'P', 'N', 'G', 3, 0x00}), 2, "PIC")
                   .GetPicture(text8, type, description, data));
  EXPECT_EQ(type, 0);
  // MIME type without its zero: no picture type, no data.
  type = 0;
  EXPECT_FALSE(FrameWithBody(ToBytes({0x00, 'i', 'm', 'g', '/'})).GetPicture(text8, type,
                                                                            description, data));
  EXPECT_EQ(text8, "img/");
  EXPECT_EQ(type, 0);
  // Picture type present, description without terminator.
  EXPECT_FALSE(FrameWithBody(ToBytes({0x01, 'm', 0x00, 3, 'd', 0})).GetPicture(text8, type,
                                                                              description, data));
  EXPECT_EQ(type, 3);
  EXPECT_EQ(description, u"d");
  EXPECT_EQ(data.Size(), 0);
}

// Each invalid UTF-8 byte gets its own U+FFFD. The overlong C0 AF, the encoded surrogate ED A0 80
// and F4 90 80 80 above U+10FFFF give one per byte. The lead E2 82 cut at the end gives two.
TEST(FrameContent, MalformedUtf8BecomesReplacementCharacters) {
  const DecodeCase cases[] = {
      {"stray continuation byte", ToBytes({0x03, 'a', 0x80, 'b'}), u"a\uFFFDb"},
      {"lead byte at the end", ToBytes({0x03, 'a', 0xE2, 0x82}), u"a\uFFFD\uFFFD"},
      {"overlong form", ToBytes({0x03, 0xC0, 0xAF}), u"\uFFFD\uFFFD"},
      {"encoded surrogate", ToBytes({0x03, 0xED, 0xA0, 0x80}), u"\uFFFD\uFFFD\uFFFD"},
      {"above U+10FFFF", ToBytes({0x03, 0xF4, 0x90, 0x80, 0x80}), u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"byte FF", ToBytes({0x03, 0xFF}), u"\uFFFD"},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FrameWithBody(c.body).GetText(), c.expected);
  }
}

// What the system's conversion puts for a lead byte cut short: iconv's
// U+FFFD on POSIX, code page 932's own default character on Windows.
#ifdef _WIN32
constexpr char16_t kCutCharacter = u'\u30FB';
#else
constexpr char16_t kCutCharacter = u'\uFFFD';
#endif

TEST(FrameContent, MultiByteCodePageCutInsideACharacter) {
  // Shift-JIS: 82 A0 is one character; the lead byte 82 alone is cut short.
  TID3v2Frame frame = FrameWithBody(ToBytes({0x00, 'A', 0x82, 0xA0, 'B', 0x82}));
  frame.SetCharCode(TCodePage{u"Japanese", 932, 0});
  // With auto-correction on, 8-bit text decodes through the frame's code page 932, so 82 A0
  // becomes U+3042.
  frame.SetAutoCorrectCodepage(true);
  EXPECT_EQ(frame.GetText(), std::u16string(u"A\u3042B") + kCutCharacter);

  // The cut lead byte ends the description; the scan still stops at 00.
  TID3v2Frame user = FrameWithBody(ToBytes({0x00, 'd', 0x82, 0x00, 'v'}));
  user.SetCharCode(TCodePage{u"Japanese", 932, 0});
  user.SetAutoCorrectCodepage(true);
  std::u16string description;
  // The description scan stops at the first zero byte before decoding, so the lone 82 decodes by
  // itself and v is left as the value.
  EXPECT_EQ(user.GetUserText(description), u"v");
  EXPECT_EQ(description, std::u16string(u"d") + kCutCharacter);
}

// A stream whose size promises more than its reads deliver.
class ShortStream : public TStream {
 public:
  // announced is all that Size reports, while reads are served from held and end early.
  ShortStream(const test_util::Bytes& held, int64_t announced) : announced_(announced) {
    test_util::Fill(held_, held);
  }
  int64_t Read(void* buffer, int64_t count) override { return held_.Read(buffer, count); }
  // Writes and SetSize do nothing; only reading, seeking and Size matter to the setters under
  // test.
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override { return held_.Seek(offset, origin); }
  int64_t Size() override { return announced_; }
  void SetSize(int64_t) override {}

 private:
  TMemoryStream held_;
  int64_t announced_;
};

// The setters size the body from Size(). For the picture, 4 bytes are announced and 2 delivered,
// so the last two data bytes stay 0. The private frame likewise gets CC and two zeros.
TEST(FrameContent, SettersLeaveZerosWhereAStreamDeliversLess) {
  ShortStream picture(ToBytes({0xAA, 0xBB}), 4);
  TID3v2Frame frame = NewFrame(3);
  frame.SetPicture("m", 1, u"", picture);
  EXPECT_EQ(Hex(frame.Data()), Hex(ToBytes({0x00, 'm', 0x00, 1, 0x00, 0xAA, 0xBB, 0, 0})));

  ShortStream data(ToBytes({0xCC}), 3);
  frame.SetPrivateFrame("o", data);
  EXPECT_EQ(Hex(frame.Data()), Hex(ToBytes({'o', 0x00, 0xCC, 0, 0})));
}

}  // namespace
