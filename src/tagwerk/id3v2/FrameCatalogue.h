// The frame identifiers the tag library knows: the content kind of a frame,
// its identity independent of the ID3v2 version, and the table that gives
// each known frame's identifier in ID3v2.2, ID3v2.3 and ID3v2.4.
//
// Thread safety: functions and constants without state of their own:
// safe from any number of threads at once. What they are given (a stream, a
// tag) is shared by that object's own rules.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace tagwerk {

// Which content accessor reads and writes a frame's body.
enum TID3v2FrameTypes : uint8_t {
  FT_INVALID,
  FT_UNKNOWN,
  FT_TextFrame,
  FT_CommentFrame,
  FT_LyricFrame,
  FT_UserDefinedURLFrame,
  FT_PictureFrame,
  FT_PopularimeterFrame,
  FT_URLFrame,
  FT_UserTextFrame,
};

// The frames the library knows, one row of ID3v2FrameTable each.
// IDv2_UNKNOWN also stands for "not looked up yet" and "not found".
enum TFrameIDs : uint8_t {
  IDv2_UNKNOWN,
  IDv2_TagWerkExperimental,
  IDv2_ARTIST,
  IDv2_TITEL,
  IDv2_ALBUM,
  IDv2_YEAR,
  IDv2_GENRE,
  IDv2_TRACK,
  IDv2_COMPOSER,
  IDv2_ORIGINALARTIST,
  IDv2_COPYRIGHT,
  IDv2_ENCODEDBY,
  IDv2_LANGUAGES,
  IDv2_SOFTWARESETTINGS,
  IDv2_MEDIATYPE,
  IDv2_LENGTH,
  IDv2_PUBLISHER,
  IDv2_ORIGINALFILENAME,
  IDv2_ORIGINALLYRICIST,
  IDv2_ORIGINALRELEASEYEAR,
  IDv2_ORIGINALALBUMTITEL,
  IDv2_BPM,
  IDv2_PLAYLISTDELAY,
  IDv2_FILETYPE,
  IDv2_INITIALKEY,
  IDv2_BANDACCOMPANIMENT,
  IDv2_CONDUCTORREFINEMENT,
  IDv2_INTERPRETEDBY,
  IDv2_PARTOFASET,
  IDv2_ISRC,
  IDv2_CONTENTGROUPDESCRIPTION,
  IDv2_SUBTITLEREFINEMENT,
  IDv2_LYRICIST,
  IDv2_FILEOWNER,
  IDv2_INTERNETRADIONAME,
  IDv2_INTERNETRADIOOWNER,
  IDv2_ENCODINGTIME,
  IDv2_RECORDINGTIME,
  IDv2_RELEASETIME,
  IDv2_TAGGINGTIME,
  IDv2_MUSICIANCREDITLIST,
  IDv2_MOOD,
  IDv2_PRODUCEDNOTICE,
  IDv2_ALBUMSORTORDER,
  IDv2_PERFORMERSORTORDER,
  IDv2_TITLESORTORDER,
  IDv2_SETSUBTITLE,
  IDv2_USERDEFINEDTEXT,
  IDv2_AUDIOFILEURL,
  IDv2_ARTISTURL,
  IDv2_AUDIOSOURCEURL,
  IDv2_COMMERCIALURL,
  IDv2_COPYRIGHTURL,
  IDv2_PUBLISHERSURL,
  IDv2_RADIOSTATIONURL,
  IDv2_PAYMENTURL,
  IDv2_PICTURE,
  IDv2_LYRICS,
  IDv2_COMMENT,
  IDv2_RATING,
  IDv2_USERDEFINEDURL,
  IDv2_RECOMMENDEDBUFFERSIZE,
  IDv2_PLAYCOUNTER,
  IDv2_AUDIOENCRYPTION,
  IDv2_EVENTTIMINGCODES,
  IDv2_EQUALIZATION,
  IDv2_GENERALOBJECT,
  IDv2_LINKEDINFORMATION,
  IDv2_MUSICCDID,
  IDv2_MPEGLOOKUPTABLE,
  IDv2_REVERB,
  IDv2_VOLUMEADJUSTMENT,
  IDv2_SYNCHRONIZEDLYRICS,
  IDv2_SYNCEDTEMPOCODES,
  IDv2_UNIQUEFILEID,
  IDv2_COMMERCIALFRAME,
  IDv2_ENCRYPTIONMETHODREGISTRATION,
  IDv2_GROUPIDREGISTRATION,
  IDv2_OWNERSHIP,
  IDv2_PRIVATE,
  IDv2_POSITIONSYNCHRONISATION,
  IDv2_TERMSOFUSE,
  IDv2_SEEKPOINTINDEX,
  IDv2_SEEKFRAME,
  IDv2_SIGNATURE,
  IDv2_INVOLVEDPEOPLE,
  IDv2_ENCRYPTEDMETAFRAME,
  IDv2_RECORDINGDATES,
  IDv2_DATE,
  IDv2_TIME,
  IDv2_SIZE,
  // The chapter frames of the ID3v2 chapter addendum (ID3v2.3 and ID3v2.4).
  // Their bodies have no text layout: their kind is FT_UNKNOWN, and the
  // chapter accessors of TID3v2Frame read them.
  IDv2_CHAPTER,
  IDv2_TABLEOFCONTENTS,
};

constexpr int kFrameIDCount = 93;

// One row: the identifier per version ("---"/"----" where the version has no
// such frame; '-' never passes the identifier check, so it never matches)
// and an English description.
struct TFrameTableRow {
  std::array<const char*, 3> IDs;  // ID3v2.2, ID3v2.3, ID3v2.4
  const char16_t* Description;
};

extern const std::array<TFrameTableRow, kFrameIDCount> ID3v2FrameTable;

// The identifier of a known frame in a tag of the given major version:
// column ID3v2.2 for 2, ID3v2.3 for 3, ID3v2.4 for any other.
std::string FrameTableID(TFrameIDs frame, uint8_t majorVersion);

// The lowest row whose identifier for the version equals id, if any.
std::optional<TFrameIDs> FindFrameTableRow(const std::string& id, uint8_t majorVersion);

static_assert(IDv2_TABLEOFCONTENTS == kFrameIDCount - 1, "one enumeration value per table row");

}  // namespace tagwerk
