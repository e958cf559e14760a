// The VBR quality (lame's -V) whose usual average bit rate comes closest
// to a given one, for frames written beside someone else's VBR frames.
#pragma once

namespace codec {

// averageKbps: of the frames to match; sampleRate and mono: of their format.
int VbrQualityForAverage(double averageKbps, int sampleRate, bool mono);

}  // namespace codec
