// Even loudness for a join (/A): every part's loudness is measured, a
// target is chosen, and each part's Layer III global_gain fields are moved
// toward it by whole 1.5 dB steps while its frames are copied. Nothing is
// re-encoded, so a part keeps every other bit of its audio.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tagwerk/io/Streams.h"
#include "tonleim/JoinSegments.h"

// One part of the join as the loudness plan sees it.
struct TGainPart {
  std::u16string DiskName;
  tagwerk::TStream* Stream = nullptr;  // open already (a converted part): read from here, not DiskName
  int64_t Start = 0;  // its audio's frames, without its own summary frame
  int64_t End = 0;
  int Steps = 0;      // the planned change of its global_gain fields
};

// Quieter than this a part cannot be told apart from silence: it is left as it is.
inline constexpr double kQuietestMeasured = -70.0;

// Whether this build can measure and change loudness at all.
bool EvenLoudnessAvailable();

// The loudness the parts are brought to: the median of the measured ones
// (for an even count, the mean of the two middle ones); NaN when none measured.
double MedianLoudness(std::vector<double> loudness);

// Measures every part (side by side on the machine's cores) and plans its
// steps. Into an existing output with audio (`output` not null: its stream
// and its audio's range) the target is the output's own loudness, whose
// audio stays as it is. Gives the true peak of the joined audio (linear):
// the highest of the parts' peaks, each moved by its steps, and the
// output's own; NaN when one of them could not be measured. Left out are
// the few samples where two pieces meet (the decoder's overlap of one
// granule, the peak filter's 12 samples; in encoder-made parts their
// delay and padding, near silence) and, with /G, the re-encoded seam
// frames, whose peak differs from the audio they replace by no more
// than the coding error of those frames.
double PlanEvenLoudness(std::vector<TGainPart>& parts, tagwerk::TStream* output, int64_t outputStart,
                        int64_t outputEnd);

// Copies count bytes of audio from `from` into the file `to`, every
// Layer III frame's global_gain fields moved by `steps` (CRCs made right);
// the bytes between frames are copied as they are. The counter sees the
// bytes as written. True when everything arrived.
bool CopyWithGain(tagwerk::TStream& from, int64_t fromOffset, tagwerk::TFileStream& to, int64_t toOffset, int64_t count,
                  int steps, TFrameCounter* counter);
