/*
 * Checks how a TID3v2Frame turns its body into text and back. Frames are built either from raw
 * body bytes, loaded through SetData from a filled memory stream, or empty, with the option to
 * force Unicode. Decoding cases cover each encoding byte, byte order marks, trimming and several
 * strings in one body; the setter cases compare exact bytes and then read them back through
 * GetText. A final test reads a flagged version 4 frame, sets new text and checks the rewritten
 * header.
 */
#include <gtest/gtest.h>

#include <string>

#include "tags/ID3v2Frame.h"
#include "test_util/ID3v2Builder.h"

namespace {

using test_util::Bytes;
using test_util::Concat;
using test_util::Hex;
using test_util::ToBytes;

// An empty id picks the title frame, with the three-character ID that version 2 frames use.
TID3v2Frame FrameWithBody(const Bytes& body, uint8_t version = 3, const std::string& id = "") {
  TID3v2Frame frame(id.empty() ? (version == 2 ? "TT2" : "TIT2") : id, version);
  TMemoryStream data;
  test_util::Fill(data, body);
  frame.SetData(data);
  return frame;
}

// With alwaysUnicode set, even text that fits in 8 bits is written as UTF-16.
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
    // Low byte first: U+0100 becomes 00 01.
    out.push_back(static_cast<uint8_t>(c >> 8));
  }
  return out;
}

// FF FE is the little-endian byte order mark.
Bytes Bom() { return ToBytes({0xFF, 0xFE}); }

// ------------------------------------------------------------------ decoding

struct DecodeCase {
  const char* name;
  Bytes body;
  std::u16string expected;
};

// The first body byte selects the encoding; the cases show that unknown encoding bytes fall back
// to 8-bit, UTF-16 without a mark reads as little-endian, blanks, controls and terminators at the
// ends are trimmed, and zeros between strings are kept.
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

// Text whose code units all lie in 0..0xFF is written as encoding 0 without a terminator; anything
// above, or alwaysUnicode, gives encoding 1 with the FF FE mark, even for empty text. U+1F3B5
// becomes the surrogates D83C DFB5, stored as 3C D8 B5 DF.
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
    // Hex strings make a failure show the differing bytes.
    EXPECT_EQ(Hex(frame.Data()), Hex(c.body));
    EXPECT_EQ(frame.GetText(), c.value);
  }
}

// Status 0x50 is read only plus tag alter; format 0x4A is grouping, compression and
// unsynchronisation together.
TEST(FrameContent, SetterUpdatesSizeFieldAndClearsFlagsThatNoLongerHold) {
  // Version 4, status: read only (0x10) and tag alter (0x40); format:
  // grouping (0x40), compression (0x08), unsynchronisation (0x02).
  TMemoryStream stored;
  test_util::Fill(stored, test_util::FrameBytes(4, "TIT2", ToBytes({0x07, 0x00, 'x', 'y'}), 0x50,
                                                0x4A));
  TID3v2Frame frame("TIT2", 4);
  // Reading starts after the four ID bytes, since the frame gets its ID from the constructor.
  stored.SetPosition(4);
  frame.ReadFromStream(stored);
  // The compression flag makes the body unreadable as text, so GetText gives nothing.
  ASSERT_FALSE(frame.Parsable());
  EXPECT_EQ(frame.GetText(), u"");

  frame.SetText(u"Hello");
  // Size 6 is the encoding byte plus "Hello"; the status keeps tag alter but loses read only, and
  // the format keeps grouping but loses compression and unsynchronisation.
  EXPECT_EQ(Hex(frame.Header()), Hex(ToBytes({'T', 'I', 'T', '2', 0, 0, 0, 6, 0x40, 0x40})));
  EXPECT_EQ(frame.GetText(), u"Hello");
  TMemoryStream written;
  frame.WriteToStream(written);
  TID3v2Frame reread("TIT2", 4);
  written.SetPosition(4);
  reread.ReadFromStream(written);
  EXPECT_EQ(reread.GroupID(), 0);
  EXPECT_EQ(reread.GetText(), u"Hello");
}

}  // namespace
