// What a join will do, decided from what is known about its files before
// a byte changes: the layouts of the output and of every input, a few facts
// of the file system, and the switches. Nothing here reads or writes a
// file, so every decision can be tried on made-up layouts.
//
// The decision comes in steps because the join learns some facts only on
// the way (a new output's tag is written before the positions are planned,
// /G seams are made before the space is planned, the inputs are opened
// ahead only for the block path); PlanJoin runs them in the join's order
// for everything that needs no file.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "tagwerk/audio/AudioLayout.h"
#include "tagwerk/mpeg/MpegFrameHeader.h"

// One input as read before the join.
struct TInputLayout {
  bool Read = false;  // its tags and first frame could be read
  tagwerk::TAudioLayout Layout;
};

// The files of a join as they are before it.
struct TJoinLayouts {
  tagwerk::TAudioLayout Output;
  int64_t OutputSize = 0;
  bool OutputIsNew = false;  // the join created it
  // Where the frames of the output's ID3v2 tag end; -1 when its padding
  // cannot simply take another size (another version, a flag the padding
  // would touch, frames that do not add up, padding that is not zeros).
  int64_t OutputTagFramesEnd = -1;
  std::vector<TInputLayout> Inputs;  // in joining order
};

// What the output's file system can do.
struct TFileSystemFacts {
  int64_t InsertionUnit = 0;  // whole blocks of this size insert at a file's start; 0: it cannot
  bool KeepsRecord = true;    // a recovery record can be kept beside the output
};

struct TJoinSwitches {
  bool InsertAtFront = false;  // /V
  bool Gapless = false;        // /G
};

// How the output changes.
enum class TJoinPath {
  Append,       // the inputs behind the output's audio
  NewOutput,    // the join creates the output
  FrontMoving,  // /V: the output's audio moves behind the inputs
  FrontBlocks,  // /V: whole blocks inserted at the start, the old audio stays where it is
};

enum class TInputStatus { Unreadable, Mismatch, Join };

// What the join does: its path, which inputs it joins, where the summary
// frame and the inputs go, which range of the output is saved, and on the
// block path the blocks inserted and the tag span written.
struct TJoinPlan {
  TJoinPath Path = TJoinPath::Append;
  std::vector<TInputStatus> Inputs;  // in joining order
  bool HaveFormat = false;
  tagwerk::TMpegFrameHeaderInfo Format;  // of the output's audio, or of the first input joined

  // The summary frame, when any file of the join had one.
  bool WithSummary = false;
  bool SummaryInPlace = false;  // the output's own summary frame is rewritten
  bool WithLame = false;
  int64_t SummaryPosition = 0;
  std::array<uint8_t, 4> SummaryHeader{};
  int64_t SummaryLength = 0;

  // Where the inputs go, and the output's rest saved from SavePosition on;
  // the output's old audio lies in that saved rest from OldAudioStart to
  // OldAudioEnd (offsets into it).
  int64_t InsertPosition = 0;
  int64_t SavePosition = 0;
  int64_t OldAudioStart = 0;
  int64_t OldAudioEnd = 0;
  int64_t LargestSize = 0;  // the output's size when every planned input is in

  // The block path: ShiftLength bytes (whole blocks, maybe none) are
  // inserted at the start, and the new tag ([0, NewTagSize): the old
  // frames up to FramesEnd, then zeros), the summary frame and the inputs
  // fill everything in front of the old audio, which began at RegionEnd.
  bool FrontShift = false;
  int64_t ShiftLength = 0;
  int64_t RegionEnd = 0;
  int64_t FramesEnd = 0;
  int64_t NewTagSize = 0;
};

// What a /V join moves must exceed this for blocks to be inserted: a
// smaller output is moved, and keeps its tag exactly as it was.
inline constexpr int64_t kFrontShiftThreshold = 1024 * 1024;

// Every step below, in the join's order, without the file work between.
TJoinPlan PlanJoin(const TJoinLayouts& layouts, const TFileSystemFacts& facts, const TJoinSwitches& switches);

// Which inputs are joined, and the format of the joined audio. An input
// of another format is Mismatch; with /U the run converts it and joins it
// after all.
void DecideInputs(TJoinPlan& plan, const TJoinLayouts& layouts);

// /U into a new output (or one without audio): the format most readable
// parts share becomes the joined audio's, and every part is judged
// against it anew.
void TakeSharedFormat(TJoinPlan& plan, const TJoinLayouts& layouts);

// Where the summary frame goes and where the inputs are written (the
// moving paths). Without any summary frame the join is the plain one:
// inputs in front of the output's trailing tags, or behind its ID3v2 tag
// with /V.
void PlanPositions(TJoinPlan& plan, const TJoinLayouts& layouts, const TJoinSwitches& switches);

// /G appending behind the output's audio left in place: its frames from
// cutEnd bytes before its end are replaced, so they are saved with the rest.
void SaveOwnSeamFrames(TJoinPlan& plan, int64_t cutEnd, const TJoinSwitches& switches);

// The output's size with every planned input and the seams' new frames in:
// no step of the join makes it larger.
int64_t LargestOutputSize(const TJoinPlan& plan, const TJoinLayouts& layouts, int64_t seamBytes);

// Whether a /V join could insert blocks rather than move the output's
// audio, as far as the layouts tell: only for an output with a plain ID3v2
// tag right in front of its audio, with more than the threshold to move.
// Sets RegionEnd.
bool FrontShiftWanted(TJoinPlan& plan, const TJoinLayouts& layouts, const TJoinSwitches& switches);

// And as far as the file system and the tag tell.
bool FrontShiftPossible(const TJoinLayouts& layouts, const TFileSystemFacts& facts);

// The space in front of the old audio, once the inputs to join are known
// for certain: the blocks to insert, the new tag's size and the positions.
void PlanFrontSpace(TJoinPlan& plan, const TJoinLayouts& layouts, const TFileSystemFacts& facts);

// The path a plan takes, from what it decided.
TJoinPath PathOf(const TJoinPlan& plan, const TJoinLayouts& layouts, const TJoinSwitches& switches);
