// The chapters of a joined file (/K): one per joined input, titled, at the
// times its audio plays in the output, together with the chapters the
// output already had. Times are counted in samples and turned into
// milliseconds only at the end, so that a hundred parts do not add up a
// hundred rounding errors.
//
// A chapter starts where its part's first played sample sits in the decoded
// output: behind the output's encoder delay (which a player skips), behind
// the earlier parts' audio and, at a plain seam, behind the earlier part's
// padding and the part's own delay, which stay in the output and play as a
// short gap. At a gapless seam (/G) the part's audio follows the earlier
// part's without a gap, moved by its share of the grid remainder. The last
// chapter ends where playing ends: the output's frames less its encoder
// delay and its last part's padding, as its LAME header says.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tagwerk/id3v2/Chapter.h"

// How a piece's audio meets the piece in front of it. At a gapless seam
// the time-stretch moves the audio around the seam (the piece's first
// sample): not at all up to Before samples in front of it, by the whole
// Shift from After samples behind it on, linearly in between.
struct TChapterSeam {
  bool Gapless = false;  // the seam was re-encoded (/G)
  int64_t Overlap = 0;   // samples its frames begin before the earlier piece's frames end
  int64_t Shift = 0;
  int64_t Before = 0;
  int64_t After = 0;
};

// One file's share of the joined audio.
struct TChapterPiece {
  std::u16string Title;
  int64_t Samples = 0;  // audio frames x samples per frame; summary frames are no audio
  // From its LAME header; a piece without one counts as delay 0 and padding 0.
  bool HasGapInfo = false;
  int32_t Delay = 0;
  int32_t Padding = 0;
  TChapterSeam Front;
};

class TChapterPlan {
 public:
  // sampleRate: of the joined audio (0 when there is none: every time is 0).
  TChapterPlan(int32_t sampleRate, bool insertAtFront);

  // The output as it was before the join: its chapters, and its own audio,
  // which becomes a chapter of its own when it has none yet.
  void SetOutput(std::vector<tagwerk::TChapter> chapters, const TChapterPiece& ownAudio);
  // The joined inputs, in joining order.
  void AddInput(const TChapterPiece& input);

  // All chapters in playing order. Byte offsets are not used: any later
  // change of the tag would make them point into the wrong audio.
  std::vector<tagwerk::TChapter> Chapters() const;

 private:
  // Where each piece's first sample plays and where its last one has
  // played, where its seam would put its first sample without the
  // stretch, and the played length, in samples.
  struct TTimeline {
    std::vector<int64_t> starts;
    std::vector<int64_t> ends;
    std::vector<int64_t> seams;
    int64_t length = 0;
  };
  TTimeline Place(const std::vector<TChapterPiece>& pieces) const;
  void SettleEmptyInputs(const std::vector<TChapterPiece>& pieces, TTimeline& timeline, size_t firstInput) const;
  uint32_t Milliseconds(int64_t samples) const;
  void AddPieces(std::vector<tagwerk::TChapter>& chapters, const std::vector<TChapterPiece>& pieces,
                 const TTimeline& timeline, size_t first, size_t count) const;
  int64_t Samples(uint32_t milliseconds) const;
  std::vector<tagwerk::TChapter> OldChapters(int64_t origin, const TChapterSeam& seam, int64_t seamAt) const;
  void ReachNextChapter(std::vector<tagwerk::TChapter>& old, const TTimeline& timeline) const;
  bool OwnAudioIsAPiece() const;

  int32_t sampleRate_;
  bool insertAtFront_;
  std::vector<tagwerk::TChapter> oldChapters_;
  TChapterPiece ownAudio_;
  std::vector<TChapterPiece> inputs_;
};
