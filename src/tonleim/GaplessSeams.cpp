/*
 * Replaces the frames around each seam between neighbouring join pieces with rebuilt frames so
 * that their audio meets without a gap. PlanGaplessSeams first walks the frames of each Layer III
 * piece whose LAME summary holds, keeping frame offsets and window shapes in TPieceFrames. For
 * each neighbouring pair it asks PlanSeam for a plan, carrying the drift and the earliest usable
 * frame from one seam to the next; MakeSeam reads the affected frames with the piece's gain steps
 * applied, builds the seam frames and records cuts, overlap and move on both pieces. A pair where
 * either side lacks gap info is marked and skipped.
 */
#include "tonleim/GaplessSeams.h"

#include <algorithm>

#include "codec/LayerIIIGranules.h"
#include "codec/LayerIIISideInfo.h"
#include "tagwerk/platform/Files.h"
#include "tonleim/SeamFrames.h"
#include "tonleim/SeamPlan.h"

using namespace tagwerk;

namespace {

constexpr int64_t kReadChunk = 1 << 20;

// A piece's frames, walked header by header: where each begins and how
// its windows meet its neighbours.
struct TPieceFrames {
  bool usable = false;
  std::vector<int64_t> offsets;  // file offsets, one more than frames: the end
  TSeamPart part;
};

bool SameStream(const TMpegFrameHeaderInfo& a, const TMpegFrameHeaderInfo& b) {
  return a.valid && b.valid && a.layer == 3 && SameMpegFormat(a, b);
}

void WalkFrames(const TGaplessPiece& piece, const TMpegFrameHeaderInfo& format, TPieceFrames& frames) {
  std::string buffer;
  int64_t bufferStart = piece.Start;
  int64_t at = piece.Start;
  while (at < piece.End) {
    // The buffer is refilled from `at` whenever the longest possible frame might run past its end.
    if (at + kLongestMpegFrame > bufferStart + static_cast<int64_t>(buffer.size())) {
      bufferStart = at;
      const int64_t size = std::min(kReadChunk, piece.End - at);
      buffer.resize(static_cast<size_t>(size));
      // A short read stops the walk; usable stays false, as `at` then falls short of End.
      if (piece.Stream->ReadAt(buffer.data(), size, at) != size) return;
    }
    const size_t local = static_cast<size_t>(at - bufferStart);
    // The four header bytes must be in the buffer.
    if (local + 4 > buffer.size()) return;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(buffer.data()) + local;
    const TMpegFrameHeaderInfo header = ParseMpegHeader(bytes);
    // The walk stops at a header of another format, at anything but Layer III, or at a frame
    // running past the piece's end.
    if (!SameStream(header, format) || local + static_cast<size_t>(header.frameLength) > buffer.size()) return;
    codec::TLayerIIISideInfo side;
    if (!side.Parse(bytes, static_cast<size_t>(header.frameLength))) return;
    frames.offsets.push_back(at);
    frames.part.opensLong.push_back(side.FirstGranuleOpensLong());
    frames.part.closesLong.push_back(side.LastGranuleClosesLong());
    at += header.frameLength;
  }
  frames.offsets.push_back(at);
  frames.part.frames = static_cast<int64_t>(frames.offsets.size()) - 1;
  // Usable only when the frames tile the range exactly up to End and there is at least one;
  // trailing bytes that form no frame make the piece unusable.
  frames.usable = at == piece.End && frames.part.frames > 0;
}

bool HasGapInfo(const TGaplessPiece& piece) {
  const TAudioLayout& layout = *piece.Layout;
  // Gap info needs a summary frame with a LAME header whose counts hold.
  return layout.HasSummary() && layout.summary.hasLame && layout.SummaryCountsHold();
}

TPieceFrames ReadPiece(const TGaplessPiece& piece, const TMpegFrameHeaderInfo& format) {
  TPieceFrames frames;
  WalkFrames(piece, format, frames);
  frames.part.delay = piece.Layout->summary.encoderDelay;
  frames.part.padding = piece.Layout->summary.endPadding;
  return frames;
}

// The frame as the join copies it with /A: only its global_gain fields
// (and CRC) change, so its decode is the audio the listener hears.
void ChangeGain(std::string& frame, int steps) {
  auto* bytes = reinterpret_cast<uint8_t*>(frame.data());
  codec::TLayerIIIGranules granules(bytes, static_cast<int32_t>(frame.size()), ParseMpegHeader(bytes));
  if (granules.Valid()) granules.ChangeGain(steps);
}

bool ReadFrames(const TGaplessPiece& piece, const TPieceFrames& frames, int64_t first, int64_t end,
                std::vector<std::string>& out) {
  for (int64_t i = first; i < end; ++i) {
    const int64_t from = frames.offsets[static_cast<size_t>(i)];
    const int64_t size = frames.offsets[static_cast<size_t>(i) + 1] - from;
    std::string frame(static_cast<size_t>(size), '\0');
    if (piece.Stream->ReadAt(frame.data(), size, from) != size) return false;
    // The gain is applied first, so the rebuilt seam starts from the audio heard after /A.
    if (piece.GainSteps != 0) ChangeGain(frame, piece.GainSteps);
    out.push_back(std::move(frame));
  }
  return true;
}

bool MakeSeam(const TMpegFrameHeaderInfo& format, TGaplessPiece& earlierPiece, const TPieceFrames& earlier,
              TGaplessPiece& laterPiece, const TPieceFrames& later, const TSeamPlan& plan) {
  const int spf = format.SamplesPerFrame();
  TSeamSource source;
  source.EarlierFirst = SeamEarlierFirstFrame(plan, spf);
  if (!ReadFrames(earlierPiece, earlier, source.EarlierFirst, earlier.part.frames, source.EarlierFrames) ||
      !ReadFrames(laterPiece, later, 0, SeamLaterFrameCount(plan, later.part), source.LaterFrames))
    return false;
  std::string frames;
  if (!BuildSeamFrames(format, earlier.part, later.part, plan, source, frames)) return false;
  // CutEnd drops the earlier piece's bytes from its first replaced frame to its end; CutStart
  // drops the later piece's bytes before frame keptFrom.
  earlierPiece.CutEnd = earlierPiece.End - earlier.offsets[static_cast<size_t>(plan.firstReplaced)];
  laterPiece.CutStart = later.offsets[static_cast<size_t>(plan.keptFrom)] - laterPiece.Start;
  earlierPiece.SeamAfter = std::move(frames);
  laterPiece.GaplessFront = true;
  laterPiece.FrontOverlap = plan.overlap * spf;
  laterPiece.FrontMove = SeamMove(plan, earlier.part, spf);
  return true;
}

}  // namespace

void PlanGaplessSeams(const TMpegFrameHeaderInfo& format, std::vector<TGaplessPiece>& pieces) {
  std::vector<TPieceFrames> frames(pieces.size());
  std::vector<bool> gapInfo(pieces.size());
  for (size_t i = 0; i < pieces.size(); ++i) {
    // Only Layer III pieces with gap info are walked.
    gapInfo[i] = format.layer == 3 && HasGapInfo(pieces[i]);
    if (gapInfo[i]) frames[i] = ReadPiece(pieces[i], format);
  }
  int64_t drift = 0;
  int64_t earliest = 0;  // of the current earlier piece
  for (size_t i = 0; i + 1 < pieces.size(); ++i) {
    if (!gapInfo[i] || !gapInfo[i + 1]) {
      // Said at the input the seam leads to (at a seam into the output's
      // own audio: at the input in front of it).
      (pieces[i + 1].IsInput ? pieces[i + 1] : pieces[i]).LacksGapInfo = true;
      earliest = 0;
      continue;
    }
    TSeamPlan plan;
    // When either piece's frames are unusable the plan stays as constructed.
    if (frames[i].usable && frames[i + 1].usable)
      plan = PlanSeam(frames[i].part, frames[i + 1].part, format.SamplesPerFrame(), drift, earliest);
    if (plan.possible && MakeSeam(format, pieces[i], frames[i], pieces[i + 1], frames[i + 1], plan)) {
      drift = plan.driftAfter;
      // The later piece is the next seam's earlier one; its frames up to keptFrom went into this
      // seam, so the next seam may start no earlier than keptFrom + 1.
      earliest = plan.keptFrom + 1;
    } else {
      // The drift carries on unchanged past a seam that was not made.
      earliest = 0;
    }
  }
}
