/*
 * Checks the ID3v2 frame table and how a TID3v2Frame sorts an identifier by major version into a
 * frame kind, a TFrameIDs value and a description. One table-driven test builds a fresh frame per
 * identifier and compares its kind and description both before and after FrameID is asked for. The
 * others walk every row of ID3v2FrameTable for well-formed identifier columns, check that
 * FrameTableID picks the column for a version, and check exact description strings. The last shows
 * that an all-dash column entry, once handed to the frame constructor, turns into the "XXXX" row.
 */
#include "tagwerk/id3v2/FrameCatalogue.h"

#include <gtest/gtest.h>

#include <string>

#include "tagwerk/id3v2/ID3v2Frame.h"

using namespace tagwerk;

namespace {

// One expectation row: the major version and identifier go to the frame constructor, and the other
// three fields are what FrameType, FrameID and FrameTypeDescription must return.
struct LookupCase {
  uint8_t version;
  std::string id;
  TID3v2FrameTypes type;
  TFrameIDs frameID;
  std::u16string description;
};

// In version 4, TDRC resolves to IDv2_YEAR even though IDv2_RECORDINGTIME also lists TDRC for that
// version, as the FrameTableID test shows. Unlisted T-identifiers still come out as text frames,
// and their description embeds the identifier, as in "Unknown Frame (TZZZ)".
TEST(FrameCatalogue, KindIdentityAndDescriptionOfTrickyIdentifiers) {
  const LookupCase cases[] = {
      // The year moved to TDRC in 2.4; the lower row wins over "Recording time".
      {4, "TDRC", FT_TextFrame, IDv2_YEAR, u"Year"},
      {3, "TDRC", FT_TextFrame, IDv2_UNKNOWN, u"Unknown Frame (TDRC)"},
      {3, "TYER", FT_TextFrame, IDv2_YEAR, u"Year"},
      {2, "TYE", FT_TextFrame, IDv2_YEAR, u"Year"},
      // User text is never a plain text frame.
      {3, "TXXX", FT_UserTextFrame, IDv2_USERDEFINEDTEXT, u"User defined text information frame"},
      {2, "TXX", FT_UserTextFrame, IDv2_USERDEFINEDTEXT, u"User defined text information frame"},
      {2, "TXXX", FT_UNKNOWN, IDv2_UNKNOWN, u"Unknown/experimental Frame"},  // becomes XXX
      // Involved people: text in 2.4 (starts with T), unknown kind before.
      {4, "TIPL", FT_TextFrame, IDv2_INVOLVEDPEOPLE, u"Involved people list"},
      {3, "IPLS", FT_UNKNOWN, IDv2_INVOLVEDPEOPLE, u"Involved people list"},
      {2, "IPL", FT_UNKNOWN, IDv2_INVOLVEDPEOPLE, u"Involved people list"},
      // Text frames the table does not list are still text frames.
      {3, "TZZZ", FT_TextFrame, IDv2_UNKNOWN, u"Unknown Frame (TZZZ)"},
      // URL frames per version.
      {3, "WORS", FT_URLFrame, IDv2_RADIOSTATIONURL, u"Official internet radio station homepage"},
      {4, "WPAY", FT_URLFrame, IDv2_PAYMENTURL, u"Payment"},
      {4, "WOAF", FT_URLFrame, IDv2_AUDIOFILEURL, u"Official audio file webpage"},
      {2, "WAF", FT_URLFrame, IDv2_AUDIOFILEURL, u"Official audio file webpage"},
      {2, "WPB", FT_URLFrame, IDv2_PUBLISHERSURL, u"Publishers official webpage"},
      {2, "WXX", FT_UserDefinedURLFrame, IDv2_USERDEFINEDURL, u"User defined URL link frame"},
      {3, "WXXX", FT_UserDefinedURLFrame, IDv2_USERDEFINEDURL, u"User defined URL link frame"},
      {3, "WPB0", FT_UNKNOWN, IDv2_UNKNOWN, u"Unknown Frame (WPB0)"},
      // The other content kinds.
      {3, "COMM", FT_CommentFrame, IDv2_COMMENT, u"Comments"},
      {2, "COM", FT_CommentFrame, IDv2_COMMENT, u"Comments"},
      {4, "USLT", FT_LyricFrame, IDv2_LYRICS, u"Unsychronized lyric/text transcription"},
      {2, "ULT", FT_LyricFrame, IDv2_LYRICS, u"Unsychronized lyric/text transcription"},
      {3, "APIC", FT_PictureFrame, IDv2_PICTURE, u"Attached picture"},
      {2, "PIC", FT_PictureFrame, IDv2_PICTURE, u"Attached picture"},
      {4, "POPM", FT_PopularimeterFrame, IDv2_RATING, u"Popularimeter"},
      {2, "POP", FT_PopularimeterFrame, IDv2_RATING, u"Popularimeter"},
      // Known frames without a text layout.
      {3, "PCNT", FT_UNKNOWN, IDv2_PLAYCOUNTER, u"Play counter"},
      {4, "PRIV", FT_UNKNOWN, IDv2_PRIVATE, u"Private frame"},
      {3, "GEOB", FT_UNKNOWN, IDv2_GENERALOBJECT, u"General encapsulated object"},
      {4, "UFID", FT_UNKNOWN, IDv2_UNIQUEFILEID, u"Unique file identifier"},
      // Version-specific identifiers.
      {4, "EQU2", FT_UNKNOWN, IDv2_EQUALIZATION, u"Equalization"},
      {3, "EQU2", FT_UNKNOWN, IDv2_UNKNOWN, u"Unknown Frame (EQU2)"},
      {4, "RVA2", FT_UNKNOWN, IDv2_VOLUMEADJUSTMENT, u"Relative volume adjustment"},
      {4, "TDOR", FT_TextFrame, IDv2_ORIGINALRELEASEYEAR, u"Original release year"},
      {3, "TORY", FT_TextFrame, IDv2_ORIGINALRELEASEYEAR, u"Original release year"},
      {2, "CRM", FT_UNKNOWN, IDv2_ENCRYPTEDMETAFRAME, u"Encrypted meta frame"},
      {3, "TSIZ", FT_TextFrame, IDv2_SIZE, u"Size"},
      {4, "TSIZ", FT_TextFrame, IDv2_UNKNOWN, u"Unknown Frame (TSIZ)"},
      // Placeholder and experimental rows.
      {3, "XXXX", FT_UNKNOWN, IDv2_UNKNOWN, u"Unknown/experimental Frame"},
      {3, "XMP3", FT_UNKNOWN, IDv2_TagWerkExperimental, u"TagWerk experimental Frame"},
      {2, "XMP", FT_UNKNOWN, IDv2_TagWerkExperimental, u"TagWerk experimental Frame"},
  };
  for (const LookupCase& c : cases) {
    // Prefixes each failure with the version and identifier, because one loop covers all rows.
    SCOPED_TRACE("version " + std::to_string(c.version) + " " + c.id);
    // Before any identity lookup the description comes from a scan...
    TID3v2Frame fresh(c.id, c.version);
    EXPECT_EQ(fresh.FrameType(), c.type);
    EXPECT_EQ(fresh.FrameTypeDescription(), c.description);
    // ...and after it from the remembered row; both must agree.
    EXPECT_EQ(fresh.FrameID(), c.frameID);
    // FrameID is asked a second time so that a cached answer must equal the first lookup.
    EXPECT_EQ(fresh.FrameID(), c.frameID);
    EXPECT_EQ(fresh.FrameTypeDescription(), c.description);
  }
}

TEST(FrameCatalogue, EveryRowHoldsWellFormedIdentifiers) {
  // kFrameIDCount bounds the rows, so a TFrameIDs value indexes ID3v2FrameTable directly, as the
  // description test does with IDv2_ARTIST.
  for (int row = 0; row < kFrameIDCount; ++row) {
    SCOPED_TRACE(row);
    const TFrameTableRow& entry = ID3v2FrameTable[row];
    // Column 0 holds three-character identifiers and columns 1 and 2 hold four-character ones; a
    // wrong length stops the row's checks through ASSERT.
    for (int column = 0; column < 3; ++column) {
      const std::string id = entry.IDs[column];
      const size_t length = column == 0 ? 3 : 4;
      ASSERT_EQ(id.size(), length) << id;
      // An all-dash entry of the column's length, such as "---" for IDv2_FILEOWNER in version 2,
      // marks a version without that frame, and it is exempt from the character check.
      if (id == std::string(length, '-')) continue;
      // Any other entry may contain only uppercase ASCII letters and digits.
      for (char ch : id) EXPECT_TRUE((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')) << id;
    }
    // Every row needs a non-empty description, since frame descriptions are taken from it.
    EXPECT_NE(std::u16string(entry.Description), u"");
  }
}

// FrameTableID(frame, version) returns the identifier column for that version, including the dash
// placeholders and the shared TDRC entry of version 4.
TEST(FrameCatalogue, IdentifierColumnFollowsTheMajorVersion) {
  struct Case {
    TFrameIDs frame;
    uint8_t version;
    std::string id;
  };
  const Case cases[] = {
      {IDv2_YEAR, 2, "TYE"},         {IDv2_YEAR, 3, "TYER"},
      {IDv2_YEAR, 4, "TDRC"},        {IDv2_RECORDINGTIME, 4, "TDRC"},
      {IDv2_FILEOWNER, 2, "---"},    {IDv2_ENCODINGTIME, 3, "----"},
      {IDv2_SIZE, 4, "----"},        {IDv2_ARTIST, 2, "TP1"},
      {IDv2_INVOLVEDPEOPLE, 4, "TIPL"}, {IDv2_UNKNOWN, 3, "XXXX"},
  };
  // The enum value is printed as an int so a failure names which frame missed.
  for (const Case& c : cases) EXPECT_EQ(FrameTableID(c.frame, c.version), c.id) << int(c.frame);
}

// Compares the full strings, so any change to punctuation or wording in the table fails here.
TEST(FrameCatalogue, DescriptionsAreKeptCharacterForCharacter) {
  EXPECT_EQ(std::u16string(ID3v2FrameTable[IDv2_ARTIST].Description),
            u"Lead artist(s)/Lead performer(s)/Soloist(s)/Performing group");
  EXPECT_EQ(std::u16string(ID3v2FrameTable[IDv2_INTERPRETEDBY].Description),
            u"Interpreted, remixed, or otherwise modified by");
  EXPECT_EQ(std::u16string(ID3v2FrameTable[IDv2_SIZE].Description), u"Size");
}

TEST(FrameCatalogue, PlaceholderIdentifiersBecomeTheUnknownRow) {
  // A frame made from a "----" column entry stores the placeholder instead.
  TID3v2Frame frame(FrameTableID(IDv2_ENCODINGTIME, 3), 3);
  EXPECT_EQ(frame.FrameIDString(), "XXXX");
  EXPECT_EQ(frame.FrameID(), IDv2_UNKNOWN);
}

}  // namespace
