// One ID3v2 tag of major version 2, 3 or 4: version, header flags, the sizes
// that tell where the tag ends in the file, padding policy, the text
// settings every frame inherits, and the frames in file order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tags/CodePage.h"
#include "tags/ID3v2Frame.h"
#include "tags/MP3Error.h"
#include "tags/Streams.h"

class TID3v2TagWriter;

struct TID3Version {
  uint8_t Major = 3;
  uint8_t Minor = 0;  // the revision byte, as read
};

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

  bool Exists() const { return fExists; }
  bool TagExists() const { return fExists; }
  // Bytes the tag occupies at the start of the file: header, declared size,
  // and a footer if present.
  uint32_t Size() const { return fTagSize; }
  TID3Version Version() const { return fVersion; }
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
  const TCodePage& CharCode() const { return fCharCode; }
  void SetCharCode(const TCodePage& value);
  bool AutoCorrectCodepage() const { return fAutoCorrectCodepage; }
  void SetAutoCorrectCodepage(bool value);

  const std::u16string& Filename() const { return fFilename; }

  TFrameList& Frames() { return fFrames; }
  const TFrameList& Frames() const { return fFrames; }
  size_t FrameCount() const { return fFrames.size(); }
  TID3v2Frame& Frame(size_t index) const { return *fFrames.at(index); }

 private:
  friend class TID3v2TagWriter;

  // Reads and checks the 10-byte header at byte 0 and skips an extended
  // header, leaving the stream at the first byte of the body.
  TMP3Error ReadHeader(TStream& stream);
  TMP3Error ReadHeaderFields(TStream& stream);
  void DecodeHeaderFlags(uint8_t flags);
  void SkipExtendedHeader(TStream& stream);
  // Parses frames from the body, from its first byte, up to padding or an
  // invalid identifier.
  TMP3Error ReadFrames(TStream& body);
  void ParseFrames(TStream& body);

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
  TCodePage fCharCode;
};
