// The summary frame at the start of an MP3 stream: a first frame that holds
// no audio but a "Xing"/"Info" or "VBRI" header counting the frames and
// bytes behind it, usually with a seek table and, from LAME and compatible
// encoders, an extension with the encoder delay and end padding.
//
// Thread safety: plain values and functions without state of their own.
// A value is shared between threads as an int is: read by many, or changed
// by one; the functions are safe from any number of threads at once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "tagwerk/mpeg/MpegFrameHeader.h"

namespace tagwerk {

enum class TSummaryKind { None, Xing, Info, Vbri };

inline constexpr size_t kSeekTableSize = 100;
inline constexpr size_t kLameExtensionSize = 36;

struct TVbrSummary {
  TSummaryKind kind = TSummaryKind::None;
  bool hasFrames = false;
  bool hasBytes = false;
  bool hasToc = false;
  bool hasQuality = false;
  uint32_t frames = 0;  // audio frames behind the summary frame
  uint32_t bytes = 0;   // from the summary frame's first byte to the audio's end
  std::array<uint8_t, kSeekTableSize> toc{};
  uint32_t quality = 0;

  // The LAME extension, only when its own CRC is right.
  bool hasLame = false;
  std::array<uint8_t, kLameExtensionSize> lame{};
  int32_t encoderDelay = 0;
  int32_t endPadding = 0;
  uint32_t musicLength = 0;
  uint16_t musicCrc = 0;

  bool Found() const { return kind != TSummaryKind::None; }
};

// Looks for a summary in a first frame; frame holds the frame's bytes
// (header included), usually the frame's length: a "Xing"/"Info" summary,
// else a "VBRI" one. These are the only parsers of the summaries.
TVbrSummary ParseVbrSummary(const TMpegFrameHeaderInfo& header, const uint8_t* frame,
                            size_t length);
// The two kinds on their own. A "Xing"/"Info" tag counts only when the
// bytes reach past the place of its frame count; a "VBRI" tag only when
// they hold its frame count.
TVbrSummary ParseXingSummary(const TMpegFrameHeaderInfo& header, const uint8_t* frame,
                             size_t length);
TVbrSummary ParseVbriSummary(const uint8_t* frame, size_t length);

// Gives the LAME extension of a "Xing"/"Info" summary frame another music
// CRC and makes its own CRC right again; false (frame unchanged) when the
// frame carries no LAME extension with a right CRC.
bool SetLameMusicCrc(const TMpegFrameHeaderInfo& header, uint8_t* frame, size_t length,
                     uint16_t musicCrc);

// What a new "Xing"/"Info" summary frame carries.
struct TSummaryFrameContent {
  bool variable = false;  // "Xing"; "Info" when every frame has one bit rate
  uint32_t frames = 0;
  uint32_t bytes = 0;
  std::array<uint8_t, kSeekTableSize> toc{};
  uint32_t quality = 0;
  bool withLame = false;
  std::array<uint8_t, kLameExtensionSize> lame{};  // taken over, then the fields below set
  int32_t encoderDelay = 0;
  int32_t endPadding = 0;
  uint16_t musicCrc = 0;
};

// Bytes a summary frame of this format needs for the content.
int32_t SummaryFrameNeeds(const TMpegFrameHeaderInfo& header, bool withLame);

// Builds the frame from four header bytes of the stream's format; the
// header's bit rate index and padding bit decide the frame length (the CRC
// is switched off). Empty when the content does not fit.
std::string BuildSummaryFrame(const uint8_t* headerBytes, const TSummaryFrameContent& content);

}  // namespace tagwerk
