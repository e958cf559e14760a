// The new frames of a gapless seam: the end of the earlier part and the
// start of the later one are decoded, trimmed of padding and delay, joined,
// stretched in time by the seam's shift, and encoded again in the output's
// format, so that the new frames fill the replaced frames' place on the
// grid and the kept frames around them decode as before.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tagwerk/mpeg/MpegFrameHeader.h"
#include "tonleim/SeamPlan.h"

// The frames a seam needs: the earlier part's from EarlierFirst to its end,
// the later part's from its first on.
struct TSeamSource {
  int64_t EarlierFirst = 0;
  std::vector<std::string> EarlierFrames;
  std::vector<std::string> LaterFrames;
};

// The earlier part's first frame the seam reads, and how many frames of the
// later part it reads.
int64_t SeamEarlierFirstFrame(const TSeamPlan& plan, int spf);
int64_t SeamLaterFrameCount(const TSeamPlan& plan, const TSeamPart& later);

// False when the seam cannot be made (a decoder or encoder failure, or no
// room for the main data of the frames behind it): it then stays plain.
bool BuildSeamFrames(const tagwerk::TMpegFrameHeaderInfo& format, const TSeamPart& earlier,
                     const TSeamPart& later, const TSeamPlan& plan, const TSeamSource& source,
                     std::string& frames);
