// First MPEG audio frame of a stream and the audio properties derived from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tagwerk/support/MP3Error.h"
#include "tagwerk/io/Streams.h"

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
  // The four header bytes of a frame, decoded.
  struct TMpegFrameHeader {
    int32_t version = 0;  // 1 = MPEG-1, 2 = MPEG-2, 3 = MPEG-2.5
    int32_t layer = 0;
    bool protection = false;
    int32_t bitrate = 0;  // kbit/s
    int32_t samplerate = 0;
    uint8_t channelmode = 0;
    uint8_t extension = 0;
    bool copyright = false;
    bool original = false;
    uint8_t emphasis = 0;
    bool padding = false;
    uint16_t frameLength = 0;
    bool valid = false;
  };

  // A variable-bit-rate summary ("Xing", "Info" or "VBRI") in a first frame.
  struct TVbrHeaderInfo {
    int32_t frames = 0;
    uint16_t frameLength = 0;  // of the frame that carries the summary
    bool variable = false;
    bool found = false;
    bool noCount = false;  // "Xing"/"Info" without a usable frame count
  };

  // Bytes of the stream around a candidate: `data[offset]` is the frame's
  // first byte, `length` counts from data[0].
  struct TFrameData {
    const uint8_t* data = nullptr;
    size_t length = 0;
    size_t offset = 0;
  };

  class TScanBuffer;

  static TMpegFrameHeader ParseFrameHeader(const uint8_t* bytes);
  static int32_t FrameLength(int32_t version, int32_t layer, int32_t padding,
                             int32_t samplerate, int32_t bitrate);
  static TVbrHeaderInfo FindXingHeader(const TMpegFrameHeader& header, const TFrameData& frame);
  static TVbrHeaderInfo FindVbriHeader(const TMpegFrameHeader& header, const TFrameData& frame);

  bool TryCandidate(const TScanBuffer& buffer, const TMpegFrameHeader& header, int64_t position,
                    int64_t start, int64_t size);
  bool Accept(const TMpegFrameHeader& header, const TVbrHeaderInfo* summary, int64_t position,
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
