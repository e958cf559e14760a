// Plans and builds every gapless seam of a join (/G) before anything is
// written: which frames at the end and start of each piece of audio are
// replaced, and the new frames that go between them. A seam that cannot be
// made exactly stays as it is (the pieces are then joined whole).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tagwerk/audio/AudioLayout.h"
#include "tagwerk/io/Streams.h"
#include "tagwerk/mpeg/MpegFrameHeader.h"
#include "tonleim/SeamPlan.h"

// What a seam leaves of a piece: bytes left out at its start and end, the
// new frames written behind it, and whether its seam stays plain for want
// of delay and padding.
struct TPieceCut {
  int64_t Start = 0;
  int64_t End = 0;
  std::string SeamAfter;
  bool LacksGapInfo = false;
};

struct TGaplessPiece {
  // The piece's frames (no summary frame) in an open file.
  tagwerk::TFileStream* Stream = nullptr;
  int64_t Start = 0;
  int64_t End = 0;
  const tagwerk::TAudioLayout* Layout = nullptr;
  bool IsInput = true;  // false for the output's own audio
  // /A: its global_gain fields move by this many steps as it is copied; the
  // seams are made from the audio as it then plays.
  int GainSteps = 0;

  // What the seams decided: bytes left out at the start and the end, and
  // the new frames written behind the piece.
  int64_t CutStart = 0;
  int64_t CutEnd = 0;
  std::string SeamAfter;
  // The seam at this input stays plain for want of delay and padding.
  bool LacksGapInfo = false;
  // The seam in front of the piece was made gapless: its frames begin
  // FrontOverlap samples before the earlier piece's end, and the stretch
  // moves the audio around the seam as FrontMove says.
  bool GaplessFront = false;
  int64_t FrontOverlap = 0;
  TSeamMove FrontMove;
};

// Fills in the pieces' cuts and seams, in the pieces' order.
void PlanGaplessSeams(const tagwerk::TMpegFrameHeaderInfo& format, std::vector<TGaplessPiece>& pieces);
