// Parts of another format (/U): a part whose MPEG version, layer, sample
// rate or channel count differs from the output's is decoded (libmpg123)
// and encoded again in the output's format (libmp3lame, which also
// resamples), at the output's bit rate (CBR) or a quality of about its
// average bit rate (VBR). The new frames go to a temporary file without a
// name, written as they come, so that only a batch of decoded audio is
// ever held in memory; the join then copies them like any other part's.
//
// The new frames decode to the part's own decoded audio, sample for
// sample in time: the encoder's own delay is taken off the audio fed to
// it, and frames behind the part's length are left out, so that the part
// keeps its length within one frame. A part whose LAME header gives its
// delay and padding keeps them, scaled to the new rate, in a LAME header
// of its own (a gapless join, /G, then finds them there).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "tagwerk/audio/AudioLayout.h"
#include "tagwerk/io/Streams.h"
#include "tagwerk/mpeg/MpegFrameHeader.h"

// The format and bit rate converted parts are written in.
struct TConversionTarget {
  tagwerk::TMpegFrameHeaderInfo Format;  // a header of the output's format
  int BitRateKbps = 128;                 // constant bit rate
  int VbrQuality = -1;                   // 0..9 for variable bit rate, else -1
};

// Whether this build can decode and encode at all.
bool PartConversionAvailable();

// The target of the file that has the output's format (the output, or
// for a new output the first part of the format most parts share): CBR
// at its bit rate, or VBR when its summary frame says so.
TConversionTarget ConversionTargetOf(const tagwerk::TAudioLayout& layout);

// The index of the format that most of the headers share (the first such
// header on a tie); -1 when none is valid. Joint stereo and stereo count
// as one format, as in the join's own check.
int MostSharedFormat(const std::vector<tagwerk::TMpegFrameHeaderInfo>& formats);

// The part's audio (its frames in `layout`) in the target's format, as an
// open MP3 stream that is gone once closed; nullptr when the part cannot
// be converted (a target that is not Layer III, a decoder or encoder
// failure, a read error, or an interruption).
std::unique_ptr<tagwerk::TFileStream> ConvertPart(tagwerk::TFileStream& from, const tagwerk::TAudioLayout& layout,
                                                  const TConversionTarget& target);
