// The loudness of the MPEG audio in a byte range of a stream: its frames
// decoded with libmpg123 and measured after EBU R128 with libebur128. The
// frames are walked by their headers first, so a range that holds no
// audio, ends inside a frame or is in free format is told apart from one
// that measures.
#pragma once

#include <cstdint>
#include <string>

#include "codec/LoudnessMeter.h"
#include "tagwerk/io/Streams.h"

namespace codec {

struct TAudioLoudness {
  std::string problem;  // empty when measured
  TLoudnessMeter meter;  // holds the audio's blocks, for an album's loudness
  double loudness = 0;   // LUFS; -infinity for silence
  double truePeak = 0;   // linear
  int64_t frames = 0;
  // Of the Layer III frames' global_gain fields; every frame Layer III.
  bool layerIII = true;
  int lowestGain = 255;
  int highestGain = 0;
};

// Exceptions of the stream pass. Without `truePeak` only the loudness is
// measured (truePeak stays 0), at a fraction of the cost.
TAudioLoudness MeasureAudio(tagwerk::TStream& stream, int64_t start, int64_t end, bool truePeak = true);

// The same for the audio of a whole MP3 file, found between its tags.
TAudioLoudness MeasureAudioOf(tagwerk::TStream& stream, bool truePeak = true);

}  // namespace codec
