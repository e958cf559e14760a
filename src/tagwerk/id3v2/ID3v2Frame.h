// One ID3v2 frame of major version 2, 3 or 4: its header bytes as they stand
// in the file and its body (unit ID3v2Frames).
//
// Thread safety: a frame is shared as the tag that holds it is: by one
// thread at a time, or by several that only read it through const members.
// Frames of different tags may be used on different threads at once.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "tagwerk/support/Buffer.h"
#include "tagwerk/support/CodePage.h"
#include "tagwerk/id3v2/FrameBody.h"
#include "tagwerk/id3v2/FrameCatalogue.h"
#include "tagwerk/io/Streams.h"

namespace tagwerk {

struct TChapterContent;
struct TTableOfContentsContent;

class TID3v2Frame {
 public:
  TID3v2Frame(const std::string& id, uint8_t version);  // Create

  // aStream is positioned directly behind the frame identifier. Throws the
  // stream's EReadError when the body is cut short, ERangeError when the
  // declared size is smaller than the prefixes or negative.
  void ReadFromStream(TStream& aStream);
  void WriteToStream(TStream& aStream);
  void WriteUnsyncedToStream(TStream& aStream);

  void GetData(TStream& data) const;
  void SetData(TStream& data);
  // The body replaced by plain content: the flags that described the old
  // body (compression, encryption, unsynchronisation) are cleared.
  void ReplaceBody(std::span<const uint8_t> body);
  int32_t GetDataSize() const;
  int32_t DataSize() const { return GetDataSize(); }

  bool GetFlagTagAlterPreservation() const;
  bool GetFlagFileAlterPreservation() const;
  bool GetFlagReadOnly() const;
  bool GetFlagCompression() const;
  bool GetFlagEncryption() const;
  bool GetFlagGroupingIndentity() const;
  bool GetFlagUnsynchronisation() const;
  bool GetFlagDataLengthIndicator() const;
  bool GetFlagUnknownStatus() const;
  bool GetFlagUnknownEncoding() const;
  void SetFlagGroupingIndentity(bool value);

  uint8_t GroupID() const { return fGroupID; }
  void SetGroupID(uint8_t value) { fGroupID = value; }

  // Catalogue lookups.
  TID3v2FrameTypes GetFrameType() const;
  TFrameIDs GetFrameID() const;
  std::u16string GetFrameTypeDescription() const;
  TID3v2FrameTypes FrameType() const { return GetFrameType(); }
  TFrameIDs FrameID() const { return GetFrameID(); }
  std::u16string FrameTypeDescription() const { return GetFrameTypeDescription(); }
  // Taken from the header bytes, which hold the identifier first.
  std::string FrameIDString() const;

  uint8_t Version() const { return fVersion; }
  bool Parsable() const { return fParsable; }
  // The header bytes as they stand in the file (6 for version 2, else 10).
  TBuffer Header() const;
  // A copy of the body.
  TBuffer Data() const { return fData.ToBuffer(); }
  // The body as held, without a copy; valid until the frame changes.
  std::span<const uint8_t> DataView() const { return {fData.data(), fData.size()}; }

  bool AlwaysWriteUnicode() const { return fAlwaysWriteUnicode; }
  void SetAlwaysWriteUnicode(bool value) { fAlwaysWriteUnicode = value; }
  bool AutoCorrectCodepage() const { return fAutoCorrectCodepage; }
  void SetAutoCorrectCodepage(bool value) { fAutoCorrectCodepage = value; }
  const TCodePage& CharCode() const { return *fCharCode; }
  // The frame keeps the lasting record equal to value (InternCodePage), so
  // all frames with the same setting share one.
  void SetCharCode(const TCodePage& value);

  // Content accessors (ID3v2FrameContent.cpp). They interpret whatever body
  // they are given, whatever the frame's identifier. Getters never change
  // the frame, never read outside the body and give empty strings, 0 and
  // false for a frame whose body is not plain content; a getter with a
  // stream appends to it at its position. Setters rebuild the body and
  // read a stream whole, from its start.
  std::u16string GetText() const;
  void SetText(const std::u16string& Value);
  std::u16string GetUserText(std::u16string& Description) const;
  void SetUserText(const std::u16string& Description, const std::u16string& Value);
  std::u16string GetCommentsLyrics(std::string& Language, std::u16string& Description) const;
  void SetCommentsLyrics(const std::string& Language, const std::u16string& Description,
                         const std::u16string& Value);
  std::string GetUserdefinedURL(std::u16string& Description) const;
  void SetUserdefinedURL(const std::u16string& Description, const std::string& URL);
  std::string GetURL() const;
  void SetURL(const std::string& Value);
  bool GetPicture(std::string& Mime, uint8_t& PicType, std::u16string& Description,
                  TStream& PictureData) const;
  void SetPicture(const std::string& Mime, uint8_t PicType, const std::u16string& Description,
                  TStream& PictureData);
  uint8_t GetRating(std::string& UserEMail) const;
  void SetRating(const std::string& UserEMail, uint8_t Value);
  uint32_t GetPersonalPlayCounter(std::string& UserEMail) const;
  void SetPersonalPlayCounter(const std::string& UserEMail, uint32_t Value);
  bool GetPrivateFrame(std::string& OwnerID, TStream& Data) const;
  void SetPrivateFrame(const std::string& aOwnerID, TStream& Data);
  // Chapter and table of contents (ChapterContent.h, ID3v2ChapterContent.cpp).
  // A getter gives false, and empty content, for a body too short for the
  // fixed fields; embedded frames are read up to the first one that does
  // not fit in the body. Setters cut each ID at its first zero byte, write
  // at most kMaxTableEntries child IDs and give the embedded frames this
  // frame's version.
  bool GetChapter(TChapterContent& Chapter) const;
  void SetChapter(const TChapterContent& Chapter);
  bool GetTableOfContents(TTableOfContentsContent& Table) const;
  void SetTableOfContents(const TTableOfContentsContent& Table);

 private:
  // Helpers of the content accessors.
  static bool NeedsUnicode(const std::u16string& text);
  std::u16string DecodeText(int64_t first, int64_t last, uint8_t encoding) const;
  size_t EncodeText(const std::u16string& text, size_t offset, bool unicode);
  size_t WriteAnsiText(const std::string& text, size_t offset);
  size_t WriteTerminator(size_t offset, bool unicode);
  size_t WriteStream(TStream& source, size_t offset);
  // Reads the description starting at offset; gives the offset of the field
  // behind its terminator (beyond the body when there is none).
  int64_t ScanDescription(int64_t offset, uint8_t encoding, std::u16string& Description) const;
  // Offset of the first zero byte at or behind offset; the body length if none.
  int64_t FindZero(int64_t offset) const;
  std::string Bytes8(int64_t first, int64_t end) const;
  void AppendBody(TStream& target, int64_t offset) const;
  void FinishContentChange();
  // Embedded frames from offset to the end of the body; written behind it.
  void ReadEmbeddedFrames(int64_t offset, std::vector<std::unique_ptr<TID3v2Frame>>& frames) const;
  void WriteEmbeddedFrames(const std::vector<std::unique_ptr<TID3v2Frame>>& frames);
  size_t WriteTerminatedID(const std::string& id, size_t offset);
  size_t WriteBigEndian32(uint32_t value, size_t offset);

  // Helpers shared with the content accessors (declared by the implementation).
  bool ValidFrameID() const;
  void SetFlag(int kind);
  void UnSetFlag(int kind);
  void ClearFlagsOnChange();
  void UpdateHeaderSize(int32_t size);

  bool FlagBitSet(int kind) const;
  // Splits the grouping byte and the data length indicator off a parsable
  // body through plainRead; gives their length (0 when not parsable).
  int64_t ReadPrefixes(const std::function<int64_t(void*, int64_t)>& plainRead);
  // size less the prefixes; ERangeError when that is negative.
  static int64_t BodyLength(int64_t size, int64_t prefix);
  void ReadPlainBody(TStream& source, int64_t size);
  void ReadUnsynchronisedBody(TStream& aStream, int64_t size);

  size_t HeaderLength() const;
  size_t IDLength() const;

  // A tag may hold millions of frames, so a frame keeps to the object and
  // its body: the header lives inline, the code page record is shared.
  TFrameBody fData;
  const TCodePage* fCharCode;  // an InternCodePage record
  std::array<uint8_t, 10> fHeader{};
  uint8_t fVersion = 0;
  uint8_t fGroupID = 0;
  TFrameIDs fID = IDv2_UNKNOWN;
  bool fAlwaysWriteUnicode : 1 = false;
  bool fAutoCorrectCodepage : 1 = false;
  bool fParsable : 1 = true;
};

// Writes the source (from its position) to the destination with ID3
// unsynchronisation applied; true when any byte was inserted.
bool UnsynchroniseStream(TStream& source, TStream& destination);
// Reads count bytes and stores them in the destination with unsynchronisation
// undone; missing source bytes read as zeros.
void ReadUnsynchronisedData(TStream& source, TMemoryStream& destination, int64_t count);
// The part of ReadUnsynchronisedData that touches only real bytes: reads up
// to count bytes and appends them to out with unsynchronisation undone.
// Returns how many zero bytes the result still lacks because the source
// ended early; callers add them only where they are needed, so a short
// source never costs memory for zeros it does not hold.
int64_t ReadUnsynchronisedPart(TStream& source, int64_t count, TBuffer& out);

}  // namespace tagwerk
