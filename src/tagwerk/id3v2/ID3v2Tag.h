// One ID3v2 tag of major version 2, 3 or 4: version, header flags, the sizes
// that tell where the tag ends in the file, padding policy, the text
// settings every frame inherits, and the frames in file order.
//
// Thread safety: an object belongs to one thread at a time; several
// threads may share one only while every one of them just reads it through
// its const members. Different objects may be used on different threads at
// once, each on its own file or stream; the library keeps no state between
// them but the error box (support/ErrorBox.h). Two objects that
// change the same file at once are kept apart by its lock: the second is
// refused (MP3ERR_FOpenRW, the reason in LastResult()).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tagwerk/support/CodePage.h"
#include "tagwerk/id3v2/Chapter.h"
#include "tagwerk/id3v2/ID3v2Frame.h"
#include "tagwerk/id3v2/ID3v2Header.h"
#include "tagwerk/support/MP3Error.h"
#include "tagwerk/support/TagResult.h"
#include "tagwerk/io/Streams.h"

namespace tagwerk {

class TChangeJournal;

class TID3v2TagWriter;

class TID3v2Tag {
 public:
  using TFrameList = std::vector<std::unique_ptr<TID3v2Frame>>;

  TID3v2Tag();
  ~TID3v2Tag();
  TID3v2Tag(const TID3v2Tag&) = delete;
  TID3v2Tag& operator=(const TID3v2Tag&) = delete;

  // Resets version, flags, sizes and padding policy and destroys the frames;
  // the text settings and the file name stay.
  void Clear();

  // Reads the tag at byte 0 of the stream, whatever its position. Failures
  // come back as codes, with one exception: a body stored plainly that the
  // stream cuts short raises EReadError (Exists() and Size() are set then).
  TMP3Error ReadFromStream(TStream& stream);
  TMP3Error ReadFromFile(const std::u16string& filename);

  // Writes the tag at byte 0 of the stream: in the old tag's space when it
  // fits with room to spare, otherwise moving the rest of the stream behind
  // the new tag through a temporary file. A tag without frames receives a
  // title holding a single blank first.
  TMP3Error WriteToStream(TStream& stream);
  TMP3Error WriteToFile(const std::u16string& filename);
  // Takes away the supported tag the stream begins with; the tag object
  // stays as it was.
  TMP3Error RemoveFromStream(TStream& stream);
  TMP3Error RemoveFromFile(const std::u16string& filename);
  // The write and the removal as one part of a change of a file under the
  // caller's journal (see FileChange.h): the original bytes are in the
  // journal's record before the file changes; the caller commits or rolls
  // back.
  TMP3Error WriteToJournaledFile(TFileStream& file, TChangeJournal& journal);
  TMP3Error RemoveFromJournaledFile(TFileStream& file, TChangeJournal& journal);

  // The last read, write or removal's code with its reason, and the name
  // of any file that holds audio the stream lost.
  const TTagResult& LastResult() const { return fLastResult; }

  bool Exists() const { return fExists; }
  bool TagExists() const { return fExists; }
  // Bytes the tag occupies at the start of the file: header, declared size,
  // and a footer if present.
  uint32_t Size() const { return fTagSize; }
  TID3Version Version() const { return fVersion; }
  // The version the next write produces; the frames must be of the same
  // major version (a frame keeps the layout it was made with).
  void SetVersion(TID3Version value) { fVersion = value; }
  uint32_t PaddingSize() const { return fPaddingSize; }
  uint32_t Padding() const { return fPaddingSize; }
  // Header plus frames as the last write stored them.
  uint32_t DataSize() const { return fDataSize; }

  bool FlgUnsynch() const { return fFlgUnsynch; }
  void SetFlgUnsynch(bool value) { fFlgUnsynch = value; }
  bool FlgCompression() const { return fFlgCompression; }
  bool FlgExtended() const { return fFlgExtended; }
  bool FlgExperimental() const { return fFlgExperimental; }
  bool FlgFooterPresent() const { return fFlgFooterPresent; }
  bool FlgUnknown() const { return fFlgUnknown; }

  bool UsePadding() const { return fUsePadding; }
  void SetUsePadding(bool value) { fUsePadding = value; }
  bool UseClusteredPadding() const { return fUseClusteredPadding; }
  void SetUseClusteredPadding(bool value) { fUseClusteredPadding = value; }

  // Copied into every frame the tag reads. Setting AlwaysWriteUnicode leaves
  // existing frames alone; setting CharCode or AutoCorrectCodepage reaches
  // every frame.
  bool AlwaysWriteUnicode() const { return fAlwaysWriteUnicode; }
  void SetAlwaysWriteUnicode(bool value) { fAlwaysWriteUnicode = value; }
  const TCodePage& CharCode() const { return *fCharCode; }
  void SetCharCode(const TCodePage& value);
  bool AutoCorrectCodepage() const { return fAutoCorrectCodepage; }
  void SetAutoCorrectCodepage(bool value);

  const std::u16string& Filename() const { return fFilename; }

  TFrameList& Frames() { return fFrames; }
  const TFrameList& Frames() const { return fFrames; }
  size_t FrameCount() const { return fFrames.size(); }
  TID3v2Frame& Frame(size_t index) { return *fFrames.at(index); }
  const TID3v2Frame& Frame(size_t index) const { return *fFrames.at(index); }

  // ---- Access by meaning (ID3v2TagAccessors.cpp). A key that matches no
  // frame gives an empty result; a setter given an empty value deletes the
  // frame it finds, and one whose frame the tag's version lacks does nothing.

  // Frames borrowed from the tag: the list never owns or frees them.
  using TFrameRefList = std::vector<TID3v2Frame*>;

  std::u16string GetText(TFrameIDs FrameID) const;
  void SetText(TFrameIDs FrameID, const std::u16string& Value);
  std::string GetURL(TFrameIDs FrameID) const;
  void SetURL(TFrameIDs FrameID, const std::string& Value);
  // The description is compared with letter case ignored.
  std::u16string GetUserText(const std::u16string& Description) const;
  void SetUserText(const std::u16string& Description, const std::u16string& Value);
  // Language "*" or empty matches any language, description "*" any
  // description. Setting turns a language that is neither "*" nor three
  // characters long into "eng".
  std::u16string GetExtendedComment(const std::string& Language,
                                    const std::u16string& Description) const;
  void SetExtendedComment(const std::string& Language, const std::u16string& Description,
                          const std::u16string& value);
  std::u16string GetLyrics(const std::string& Language, const std::u16string& Description) const;
  void SetLyrics(const std::string& Language, const std::u16string& Description,
                 const std::u16string& value);
  // Writes the picture data into stream and gives the MIME type; the
  // description "*" matches any picture.
  std::string GetPicture(TStream& stream, const std::u16string& Description) const;
  // A missing stream deletes the picture; an empty one keeps the old data and
  // receives a copy of it. "*" as MIME type or description keeps the old one
  // (for a new picture: "image/jpeg" and an empty description).
  void SetPicture(const std::string& MimeTyp, uint8_t PicType, const std::u16string& Description,
                  TStream* stream);
  std::string GetUserDefinedURL(const std::u16string& Description) const;
  void SetUserDefinedURL(const std::u16string& Description, const std::string& Value);
  // The e-mail "*" matches any popularimeter.
  uint8_t GetRating(const std::string& aEMail) const;
  uint32_t GetPersonalPlayCounter(const std::string& aEMail) const;
  // -1 leaves rating or counter alone; a frame left without rating and
  // counter is deleted.
  void SetRatingAndCounter(const std::string& aEMail, int32_t aRating, int32_t aCounter);
  bool GetPrivateFrame(const std::string& aOwnerID, TStream& Content) const;
  // A missing or empty stream deletes the frame.
  void SetPrivateFrame(const std::string& aOwnerID, TStream* Content);

  // Named properties.
  std::u16string Title() const { return GetText(IDv2_TITEL); }
  void SetTitle(const std::u16string& value) { SetText(IDv2_TITEL, value); }
  std::u16string Artist() const { return GetText(IDv2_ARTIST); }
  void SetArtist(const std::u16string& value) { SetText(IDv2_ARTIST, value); }
  std::u16string Album() const { return GetText(IDv2_ALBUM); }
  void SetAlbum(const std::u16string& value) { SetText(IDv2_ALBUM, value); }
  std::u16string Genre() const { return DecodeGenre(GetText(IDv2_GENRE)); }
  void SetGenre(const std::u16string& value) { SetText(IDv2_GENRE, EncodeGenre(value)); }
  std::u16string Track() const { return GetText(IDv2_TRACK); }
  void SetTrack(const std::u16string& value) { SetText(IDv2_TRACK, value); }
  std::u16string Year() const { return GetText(IDv2_YEAR); }
  // Only a year from 1 to 9999 is stored (at least four digits); anything
  // else deletes the year.
  void SetYear(const std::u16string& value);
  std::u16string Comment() const { return GetExtendedComment("*", u""); }
  void SetComment(const std::u16string& value) { SetExtendedComment("*", u"", value); }
  std::u16string Lyrics() const { return GetLyrics("*", u""); }
  void SetLyrics(const std::u16string& value) { SetLyrics("*", u"", value); }
  std::string URL() const { return GetUserDefinedURL(u""); }
  void SetURL(const std::string& value) { SetUserDefinedURL(u"", value); }
  uint8_t Rating() const { return GetRating("*"); }
  void SetRating(uint8_t value) { SetRatingAndCounter("*", value, -1); }
  uint32_t PlayCounter() const { return GetPersonalPlayCounter("*"); }
  // Values of 2^31 and above pass as negative numbers: 4294967295 leaves the
  // counter alone, the others store 0.
  void SetPlayCounter(uint32_t value) {
    SetRatingAndCounter("*", -1, static_cast<int32_t>(value));
  }
  std::u16string Composer() const { return GetText(IDv2_COMPOSER); }
  void SetComposer(const std::u16string& value) { SetText(IDv2_COMPOSER, value); }
  std::u16string OriginalArtist() const { return GetText(IDv2_ORIGINALARTIST); }
  void SetOriginalArtist(const std::u16string& value) { SetText(IDv2_ORIGINALARTIST, value); }
  std::u16string Copyright() const { return GetText(IDv2_COPYRIGHT); }
  void SetCopyright(const std::u16string& value) { SetText(IDv2_COPYRIGHT, value); }
  std::u16string EncodedBy() const { return GetText(IDv2_ENCODEDBY); }
  void SetEncodedBy(const std::u16string& value) { SetText(IDv2_ENCODEDBY, value); }
  std::u16string Languages() const { return GetText(IDv2_LANGUAGES); }
  void SetLanguages(const std::u16string& value) { SetText(IDv2_LANGUAGES, value); }
  std::u16string SoftwareSettings() const { return GetText(IDv2_SOFTWARESETTINGS); }
  void SetSoftwareSettings(const std::u16string& value) { SetText(IDv2_SOFTWARESETTINGS, value); }
  std::u16string Mediatype() const { return GetText(IDv2_MEDIATYPE); }
  void SetMediatype(const std::u16string& value) { SetText(IDv2_MEDIATYPE, value); }
  std::u16string Id3Length() const { return GetText(IDv2_LENGTH); }
  void SetId3Length(const std::u16string& value) { SetText(IDv2_LENGTH, value); }
  std::u16string Publisher() const { return GetText(IDv2_PUBLISHER); }
  void SetPublisher(const std::u16string& value) { SetText(IDv2_PUBLISHER, value); }
  std::u16string OriginalFilename() const { return GetText(IDv2_ORIGINALFILENAME); }
  void SetOriginalFilename(const std::u16string& value) { SetText(IDv2_ORIGINALFILENAME, value); }
  std::u16string OriginalLyricist() const { return GetText(IDv2_ORIGINALLYRICIST); }
  void SetOriginalLyricist(const std::u16string& value) { SetText(IDv2_ORIGINALLYRICIST, value); }
  std::u16string OriginalReleaseYear() const { return GetText(IDv2_ORIGINALRELEASEYEAR); }
  void SetOriginalReleaseYear(const std::u16string& value) {
    SetText(IDv2_ORIGINALRELEASEYEAR, value);
  }
  std::u16string OriginalAlbumTitel() const { return GetText(IDv2_ORIGINALALBUMTITEL); }
  void SetOriginalAlbumTitel(const std::u16string& value) {
    SetText(IDv2_ORIGINALALBUMTITEL, value);
  }

  // Frames by kind, in tag order. The first form empties aList first.
  void GetAllFrames(TFrameRefList& aList) const;
  TFrameRefList GetAllFrames() const;
  void GetAllTextFrames(TFrameRefList& aList) const;
  TFrameRefList GetAllTextFrames() const;
  void GetAllUserTextFrames(TFrameRefList& aList) const;
  TFrameRefList GetAllUserTextFrames() const;
  void GetAllCommentFrames(TFrameRefList& aList) const;
  TFrameRefList GetAllCommentFrames() const;
  void GetAllLyricFrames(TFrameRefList& aList) const;
  TFrameRefList GetAllLyricFrames() const;
  void GetAllUserDefinedURLFrames(TFrameRefList& aList) const;
  TFrameRefList GetAllUserDefinedURLFrames() const;
  void GetAllPictureFrames(TFrameRefList& aList) const;
  TFrameRefList GetAllPictureFrames() const;
  void GetAllPopularimeterFrames(TFrameRefList& aList) const;
  TFrameRefList GetAllPopularimeterFrames() const;
  void GetAllURLFrames(TFrameRefList& aList) const;
  TFrameRefList GetAllURLFrames() const;
  void GetAllPrivateFrames(TFrameRefList& aList) const;
  TFrameRefList GetAllPrivateFrames() const;

  // True when no frame with these keys exists yet (wildcards as the finders).
  bool ValidNewCommentFrame(const std::string& Language, const std::u16string& Description) const;
  bool ValidNewLyricFrame(const std::string& Language, const std::u16string& Description) const;
  bool ValidNewPictureFrame(const std::u16string& Description) const;
  bool ValidNewUserDefUrlFrame(const std::u16string& Description) const;
  bool ValidNewPopularimeterFrame(const std::string& EMail) const;

  // Text and URL frames the version knows and the tag does not hold yet.
  std::vector<TFrameIDs> GetAllowedTextFrames() const;
  std::vector<TFrameIDs> GetAllowedURLFrames() const;

  // Appends an empty frame with the default text settings (until CharCode
  // or AutoCorrectCodepage is set on the tag); the tag owns it.
  TID3v2Frame* AddFrame(TFrameIDs aID);
  // Destroys the frame if the tag holds it; anything else is left alone.
  void DeleteFrame(TID3v2Frame* aFrame);

  static std::u16string EncodeGenre(const std::u16string& Value);
  static std::u16string DecodeGenre(const std::u16string& Text);

  // ---- Chapters (ID3v2TagChapters.cpp); ID3v2.2 has none.

  // The chapters in playing order: as the top-level table of contents lists
  // them, nested tables followed; without such a table, or when it is not
  // ordered, by start time. Chapters no table reaches follow by start time.
  // Entries that name nothing, tables met a second time and frames too short
  // for their fields are passed over.
  std::vector<TChapter> GetChapters() const;
  // Replaces all chapter and table of contents frames by these chapters, in
  // this order, under one ordered top-level table (nested tables below it
  // when there are more than kMaxTableEntries). A chapter whose element ID
  // the tag already holds keeps the frames embedded in it but its title; the
  // top-level table keeps its own. An empty list removes all chapters and
  // tables. False, with nothing changed, for a tag of version 2.2.
  bool SetChapters(const std::vector<TChapter>& Chapters);

 private:
  friend class TID3v2TagWriter;

  std::string GetFrameIDString(TFrameIDs FrameID) const;
  // Positions in fFrames of the first match, or -1.
  int IndexOfFrame(TFrameIDs FrameID) const;
  int IndexOfUserTextFrame(const std::u16string& Description) const;
  int IndexOfCommentLyricFrame(TFrameIDs FrameID, const std::string& Language,
                               const std::u16string& Description) const;
  int IndexOfPictureFrame(const std::u16string& Description) const;
  int IndexOfUserDefinedURLFrame(const std::u16string& Description) const;
  int IndexOfPopularimeterFrame(const std::string& EMail) const;
  int IndexOfPrivateFrame(const std::string& OwnerID) const;
  std::u16string GetCommentLyric(TFrameIDs FrameID, const std::string& Language,
                                 const std::u16string& Description) const;
  void SetCommentLyric(TFrameIDs FrameID, const std::string& Language,
                       const std::u16string& Description, const std::u16string& Value);
  // A frame for the tag's version with the tag's text settings, appended.
  TID3v2Frame& NewFrame(TFrameIDs FrameID);
  void DeleteFrameAt(int index);
  template <typename Match>
  void CollectFrames(TFrameRefList& aList, Match match) const;
  template <typename Match>
  int IndexOfFirst(Match match) const;

  // Reads and checks the 10-byte header at byte 0 and skips an extended
  // header, leaving the stream at the first byte of the body.
  TMP3Error ReadHeader(TStream& stream);
  void TakeHeader(const TID3v2HeaderFields& header);
  // Parses frames from the body, from its first byte, up to padding or an
  // invalid identifier.
  TMP3Error ReadFrames(TStream& body);
  void ParseFrames(TStream& body);
  // Records the code as the last result's and gives it back.
  TMP3Error Settle(TMP3Error code);
  TMP3Error RemoveWith(TStream& stream, TChangeJournal* journal);

  TFrameList fFrames;
  bool fExists = false;
  TID3Version fVersion;
  bool fFlgUnsynch = false;
  bool fFlgCompression = false;
  bool fFlgExtended = false;
  bool fFlgExperimental = false;
  bool fFlgFooterPresent = false;
  bool fFlgUnknown = false;
  uint32_t fPaddingSize = 0;
  uint32_t fTagSize = 0;
  uint32_t fDataSize = 0;  // header plus frames of the last write
  bool fUsePadding = false;
  bool fUseClusteredPadding = true;
  std::u16string fFilename;
  bool fAlwaysWriteUnicode = false;
  bool fAutoCorrectCodepage = false;
  // Shared with every frame that takes the tag's text settings.
  const TCodePage* fCharCode;  // an InternCodePage record
  TTagResult fLastResult;
};

}  // namespace tagwerk
