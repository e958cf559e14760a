// The chapters of a joined file (/K): one per joined input, titled, at the
// times its audio plays in the output, together with the chapters the
// output already had. Times are counted in samples and turned into
// milliseconds only at the end, so that a hundred parts do not add up a
// hundred rounding errors.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tagwerk/id3v2/Chapter.h"

// One file's share of the joined audio.
struct TChapterPiece {
  std::u16string Title;
  int64_t Samples = 0;  // audio frames x samples per frame; summary frames are no audio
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
  uint32_t Milliseconds(int64_t samples) const;
  void AddPieces(std::vector<tagwerk::TChapter>& chapters, const std::vector<TChapterPiece>& pieces,
                 int64_t start) const;
  std::vector<tagwerk::TChapter> OldChapters(int64_t shift) const;

  int32_t sampleRate_;
  bool insertAtFront_;
  std::vector<tagwerk::TChapter> oldChapters_;
  TChapterPiece ownAudio_;
  std::vector<TChapterPiece> inputs_;
};
