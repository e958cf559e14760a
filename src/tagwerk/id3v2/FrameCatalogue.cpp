/*
 * Holds one row per known frame, giving its identifier in each ID3v2 version, and maps between
 * those identifiers and the TFrameIDs enumeration, whose values index the rows. VersionColumn
 * turns a major version into a column. FrameTableID reads a row's cell, and FindFrameTableRow
 * scans a column for a cell. Used together they carry an identifier across versions: TYER in
 * version 3 finds IDv2_YEAR, which is TDRC in version 4. A version without the frame has a
 * placeholder cell instead of an identifier.
 */
#include "tagwerk/id3v2/FrameCatalogue.h"

namespace tagwerk {

namespace {

// Columns 0, 1 and 2 hold ID3v2.2, ID3v2.3 and ID3v2.4; every version other than 2 and 3,
// including 0 or 5, falls to the ID3v2.4 column.
int VersionColumn(uint8_t majorVersion) {
  switch (majorVersion) {
    case 2: return 0;
    case 3: return 1;
    default: return 2;
  }
}

}  // namespace

// Row order is part of the contract: lookups take the lowest matching row,
// so an ID3v2.4 "TDRC" is IDv2_YEAR, not IDv2_RECORDINGTIME.
const std::array<TFrameTableRow, kFrameIDCount> ID3v2FrameTable = {{
    {{"XXX", "XXXX", "XXXX"}, u"Unknown/experimental Frame"},
    {{"XMP", "XMP3", "XMP3"}, u"TagWerk experimental Frame"},
    {{"TP1", "TPE1", "TPE1"}, u"Lead artist(s)/Lead performer(s)/Soloist(s)/Performing group"},
    {{"TT2", "TIT2", "TIT2"}, u"Title/Songname/Content description"},
    {{"TAL", "TALB", "TALB"}, u"Album/Movie/Show title"},
    {{"TYE", "TYER", "TDRC"}, u"Year"},
    {{"TCO", "TCON", "TCON"}, u"Content type"},
    {{"TRK", "TRCK", "TRCK"}, u"Track number/Position in set"},
    {{"TCM", "TCOM", "TCOM"}, u"Composer"},
    {{"TOA", "TOPE", "TOPE"}, u"Original artist(s)/performer(s)"},
    {{"TCR", "TCOP", "TCOP"}, u"Copyright message"},
    {{"TEN", "TENC", "TENC"}, u"Encoded by"},
    {{"TLA", "TLAN", "TLAN"}, u"Language(s)"},
    {{"TSS", "TSSE", "TSSE"}, u"Software/hardware and settings used for encoding"},
    {{"TMT", "TMED", "TMED"}, u"Media type"},
    {{"TLE", "TLEN", "TLEN"}, u"Length"},
    {{"TPB", "TPUB", "TPUB"}, u"Publisher"},
    {{"TOF", "TOFN", "TOFN"}, u"Original filename"},
    {{"TOL", "TOLY", "TOLY"}, u"Original Lyricist(s)/text writer(s)"},
    {{"TOR", "TORY", "TDOR"}, u"Original release year"},
    {{"TOT", "TOAL", "TOAL"}, u"Original album/Movie/Show title"},
    {{"TBP", "TBPM", "TBPM"}, u"BPM (Beats Per Minute)"},
    {{"TDY", "TDLY", "TDLY"}, u"Playlist delay"},
    {{"TFT", "TFLT", "TFLT"}, u"File type"},
    {{"TKE", "TKEY", "TKEY"}, u"Initial key"},
    {{"TP2", "TPE2", "TPE2"}, u"Band/Orchestra/Accompaniment"},
    {{"TP3", "TPE3", "TPE3"}, u"Conductor/Performer refinement"},
    {{"TP4", "TPE4", "TPE4"}, u"Interpreted, remixed, or otherwise modified by"},
    {{"TPA", "TPOS", "TPOS"}, u"Part of a set"},
    {{"TRC", "TSRC", "TSRC"}, u"ISRC (International Standard Recording Code)"},
    {{"TT1", "TIT1", "TIT1"}, u"Content group description"},
    {{"TT3", "TIT3", "TIT3"}, u"Subtitle/Description refinement"},
    {{"TXT", "TEXT", "TEXT"}, u"Lyricist/text writer"},
    {{"---", "TOWN", "TOWN"}, u"File owner/licensee"},
    {{"---", "TRSN", "TRSN"}, u"Internet radio station name"},
    {{"---", "TRSO", "TRSO"}, u"Internet radio station owner"},
    {{"---", "----", "TDEN"}, u"Encoding time"},
    {{"---", "----", "TDRC"}, u"Recording time"},
    {{"---", "----", "TDRL"}, u"Release time"},
    {{"---", "----", "TDTG"}, u"Tagging time"},
    {{"---", "----", "TMCL"}, u"Musician credits list"},
    {{"---", "----", "TMOO"}, u"Mood"},
    {{"---", "----", "TPRO"}, u"Produced notice"},
    {{"---", "----", "TSOA"}, u"Album sort order"},
    {{"---", "----", "TSOP"}, u"Performer sort order"},
    {{"---", "----", "TSOT"}, u"Title sort order"},
    {{"---", "----", "TSST"}, u"Set subtitle"},
    {{"TXX", "TXXX", "TXXX"}, u"User defined text information frame"},
    {{"WAF", "WOAF", "WOAF"}, u"Official audio file webpage"},
    {{"WAR", "WOAR", "WOAR"}, u"Official artist/performer webpage"},
    {{"WAS", "WOAS", "WOAS"}, u"Official audio source webpage"},
    {{"WCM", "WCOM", "WCOM"}, u"Commercial information"},
    {{"WCP", "WCOP", "WCOP"}, u"Copyright/Legal information"},
    {{"WPB", "WPUB", "WPUB"}, u"Publishers official webpage"},
    {{"---", "WORS", "WORS"}, u"Official internet radio station homepage"},
    {{"---", "WPAY", "WPAY"}, u"Payment"},
    {{"PIC", "APIC", "APIC"}, u"Attached picture"},
    {{"ULT", "USLT", "USLT"}, u"Unsychronized lyric/text transcription"},
    {{"COM", "COMM", "COMM"}, u"Comments"},
    {{"POP", "POPM", "POPM"}, u"Popularimeter"},
    {{"WXX", "WXXX", "WXXX"}, u"User defined URL link frame"},
    {{"BUF", "RBUF", "RBUF"}, u"Recommended buffer size"},
    {{"CNT", "PCNT", "PCNT"}, u"Play counter"},
    {{"CRA", "AENC", "AENC"}, u"Audio encryption"},
    {{"ETC", "ETCO", "ETCO"}, u"Event timing codes"},
    {{"EQU", "EQUA", "EQU2"}, u"Equalization"},
    {{"GEO", "GEOB", "GEOB"}, u"General encapsulated object"},
    {{"LNK", "LINK", "LINK"}, u"Linked information"},
    {{"MCI", "MCDI", "MCDI"}, u"Music CD Identifier"},
    {{"MLL", "MLLT", "MLLT"}, u"MPEG location lookup table"},
    {{"REV", "RVRB", "RVRB"}, u"Reverb"},
    {{"RVA", "RVAD", "RVA2"}, u"Relative volume adjustment"},
    {{"SLT", "SYLT", "SYLT"}, u"Synchronized lyric/text"},
    {{"STC", "SYTC", "SYTC"}, u"Synced tempo codes"},
    {{"UFI", "UFID", "UFID"}, u"Unique file identifier"},
    {{"---", "COMR", "COMR"}, u"Commercial frame"},
    {{"---", "ENCR", "ENCR"}, u"Encryption method registration"},
    {{"---", "GRID", "GRID"}, u"Group identification registration"},
    {{"---", "OWNE", "OWNE"}, u"Ownership frame"},
    {{"PRV", "PRIV", "PRIV"}, u"Private frame"},
    {{"---", "POSS", "POSS"}, u"Position synchronisation frame"},
    {{"---", "USER", "USER"}, u"Terms of use"},
    {{"---", "----", "ASPI"}, u"Audio seek point index"},
    {{"---", "----", "SEEK"}, u"Seek frame"},
    {{"---", "----", "SIGN"}, u"Signature frame"},
    {{"IPL", "IPLS", "TIPL"}, u"Involved people list"},
    {{"CRM", "----", "----"}, u"Encrypted meta frame"},
    {{"TRD", "TRDA", "----"}, u"Recording dates"},
    {{"TDA", "TDAT", "----"}, u"Date"},
    {{"TIM", "TIME", "----"}, u"Time"},
    {{"TSI", "TSIZ", "----"}, u"Size"},
    {{"---", "CHAP", "CHAP"}, u"Chapter"},
    {{"---", "CTOC", "CTOC"}, u"Table of contents"},
}};

std::string FrameTableID(TFrameIDs frame, uint8_t majorVersion) {
  // The frame value indexes the table directly, and the static_assert keeps one row per
  // enumerator. A placeholder comes back as is when the version lacks the frame: IDv2_DATE in
  // version 4 gives "----", while IDv2_YEAR in version 2 gives "TYE".
  return ID3v2FrameTable[frame].IDs[VersionColumn(majorVersion)];
}

// Uses the same column as FrameTableID, so a found row converts back to the same id in the same
// version.
std::optional<TFrameIDs> FindFrameTableRow(const std::string& id, uint8_t majorVersion) {
  const int column = VersionColumn(majorVersion);
  // A linear scan over all 93 rows in which the first match wins. Row 0 gives IDv2_UNKNOWN, so a
  // found value may still be IDv2_UNKNOWN, as with "XXXX" in version 3.
  for (int row = 0; row < kFrameIDCount; ++row) {
    // Placeholders are not filtered here: "----" in version 3 matches the row of
    // IDv2_ENCODINGTIME, so callers must reject such identifiers first.
    if (id == ID3v2FrameTable[row].IDs[column]) return static_cast<TFrameIDs>(row);
  }
  // TDRC in version 3 gives nothing, because the rows that hold it in version 4 hold TYER or a
  // placeholder in that column.
  return std::nullopt;
}

}  // namespace tagwerk
