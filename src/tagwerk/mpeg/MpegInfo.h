// First MPEG audio frame of a stream and the audio properties derived from it.
//
// Thread safety: an object belongs to one thread at a time; several
// threads may share one only while every one of them just reads it through
// its const members. Different objects may be used on different threads at
// once, each on its own file or stream; the library keeps no state between
// them but the error box (support/ErrorBox.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tagwerk/support/MP3Error.h"
#include "tagwerk/io/Streams.h"
#include "tagwerk/mpeg/MpegFrameHeader.h"

namespace tagwerk {

class TMpegInfo {
 public:
  TMpegInfo() = default;

  // Scans from the stream's current position. Exceptions of the stream pass.
  TMP3Error LoadFromStream(TStream& stream);
  TMP3Error LoadFromFile(const std::u16string& fileName);

  int64_t Filesize() const { return FFilesize; }
  int32_t Version() const { return Fversion; }
  int32_t Layer() const { return Flayer; }
  bool Protection() const { return Fprotection; }
  uint16_t Bitrate() const { return Fbitrate; }
  int32_t Samplerate() const { return Fsamplerate; }
  uint8_t Channelmode() const { return Fchannelmode; }
  uint8_t Extension() const { return Fextension; }
  bool Copyright() const { return Fcopyright; }
  bool Original() const { return Foriginal; }
  uint8_t Emphasis() const { return Femphasis; }
  int32_t Frames() const { return Fframes; }
  int32_t Dauer() const { return Fdauer; }
  int32_t Duration() const { return Fdauer; }
  bool Vbr() const { return Fvbr; }
  bool Valid() const { return Fvalid; }
  int64_t FirstHeaderPosition() const { return FfirstHeaderPosition; }

 private:
  struct TScanSummary;
  class TScanBuffer;

  bool TryCandidate(const TScanBuffer& buffer, const TMpegFrameHeaderInfo& header, int64_t position,
                    int64_t start, int64_t size);
  bool Accept(const TMpegFrameHeaderInfo& header, const TScanSummary* summary, int64_t position,
              int64_t size);

  int64_t FFilesize = 0;
  int32_t Fversion = 0;
  int32_t Flayer = 0;
  bool Fprotection = false;
  uint16_t Fbitrate = 0;
  int32_t Fsamplerate = 0;
  uint8_t Fchannelmode = 0;
  uint8_t Fextension = 0;
  bool Fcopyright = false;
  bool Foriginal = false;
  uint8_t Femphasis = 0;
  int32_t Fframes = 0;
  int32_t Fdauer = 0;
  bool Fvbr = false;
  bool Fvalid = false;
  int64_t FfirstHeaderPosition = 0;
};

}  // namespace tagwerk
