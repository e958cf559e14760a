#include "tonleim/ChapterPlan.h"

#include <algorithm>
#include <cmath>
#include <utility>

using namespace tagwerk;

namespace {

constexpr int64_t kMillisecondsPerSecond = 1000;

uint32_t ClampedTime(int64_t milliseconds) {
  return static_cast<uint32_t>(std::clamp<int64_t>(milliseconds, 0, UINT32_MAX));
}

bool KnowsGap(const TChapterPiece& piece) { return piece.HasGapInfo && piece.Samples > 0; }
int64_t DelayOf(const TChapterPiece& piece) { return KnowsGap(piece) ? piece.Delay : 0; }
int64_t PaddingOf(const TChapterPiece& piece) { return KnowsGap(piece) ? piece.Padding : 0; }

// How far a gapless seam's stretch moved the audio `fromSeam` samples
// behind the seam (negative: in front of it).
int64_t Moved(const TChapterSeam& seam, int64_t fromSeam) {
  if (!seam.Gapless || seam.Shift == 0 || seam.Before + seam.After <= 0) return 0;
  if (fromSeam <= -seam.Before) return 0;
  if (fromSeam >= seam.After) return seam.Shift;
  return std::llround(static_cast<double>(seam.Shift) * static_cast<double>(fromSeam + seam.Before) /
                      static_cast<double>(seam.Before + seam.After));
}

}  // namespace

TChapterPlan::TChapterPlan(int32_t sampleRate, bool insertAtFront)
    : sampleRate_(sampleRate), insertAtFront_(insertAtFront) {}

void TChapterPlan::SetOutput(std::vector<TChapter> chapters, const TChapterPiece& ownAudio) {
  oldChapters_ = std::move(chapters);
  ownAudio_ = ownAudio;
}

void TChapterPlan::AddInput(const TChapterPiece& input) { inputs_.push_back(input); }

uint32_t TChapterPlan::Milliseconds(int64_t samples) const {
  if (sampleRate_ <= 0) return 0;
  return ClampedTime((samples * kMillisecondsPerSecond + sampleRate_ / 2) / sampleRate_);
}

// Inserting in front of chapters, the output's own audio is not counted
// (nothing follows it), yet its place is where the old chapters go.
bool TChapterPlan::OwnAudioIsAPiece() const {
  return ownAudio_.Samples > 0 || (insertAtFront_ && !oldChapters_.empty());
}

// Positions on the output's frame grid first (a piece's frames begin where
// the earlier piece's end, or Overlap earlier at a gapless seam), then
// moved by the output's encoder delay, which players skip. The output's
// LAME header is its first piece's: without one nothing is skipped, at
// the start or at the end.
TChapterPlan::TTimeline TChapterPlan::Place(const std::vector<TChapterPiece>& pieces) const {
  TTimeline timeline;
  int64_t grid = 0;  // where the current piece's frames begin
  const TChapterPiece* first = nullptr;
  const TChapterPiece* last = nullptr;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const TChapterPiece& piece = pieces[i];
    if (i == 0) {
      timeline.seams.push_back(DelayOf(piece));
      timeline.starts.push_back(DelayOf(piece));
    } else {
      const int64_t earlierEnd = grid + pieces[i - 1].Samples;
      if (piece.Front.Gapless) {
        // The seam joined the piece to the last one with audio.
        const int64_t seam = earlierEnd - (last ? PaddingOf(*last) : 0);
        timeline.seams.push_back(seam);
        timeline.starts.push_back(seam + Moved(piece.Front, 0));
        grid = earlierEnd - piece.Front.Overlap;
      } else {
        grid = earlierEnd;
        timeline.seams.push_back(grid + DelayOf(piece));
        timeline.starts.push_back(grid + DelayOf(piece));
      }
    }
    timeline.ends.push_back(grid + piece.Samples - PaddingOf(piece));
    if (piece.Samples > 0) {
      if (!first) first = &piece;
      last = &piece;
    }
  }
  const int64_t total = pieces.empty() ? 0 : grid + pieces.back().Samples;
  const bool withLame = first && KnowsGap(*first);
  const int64_t skipped = withLame ? DelayOf(*first) : 0;
  for (int64_t& start : timeline.starts) start -= skipped;
  for (int64_t& end : timeline.ends) end -= skipped;
  for (int64_t& seam : timeline.seams) seam -= skipped;
  timeline.length = total - skipped - (withLame ? PaddingOf(*last) : 0);
  return timeline;
}

// An input without audio has no sample of its own: its chapter sits where
// the audio behind it begins, or where playing ends.
void TChapterPlan::SettleEmptyInputs(const std::vector<TChapterPiece>& pieces, TTimeline& timeline,
                                     size_t firstInput) const {
  for (size_t i = firstInput + inputs_.size(); i-- > firstInput;) {
    if (pieces[i].Samples > 0) continue;
    timeline.starts[i] =
        i + 1 < pieces.size() ? timeline.starts[i + 1] : std::min(timeline.starts[i], timeline.length);
  }
}

// Pieces first .. first+count-1, each until the next one starts; the
// last piece of all until playing ends.
void TChapterPlan::AddPieces(std::vector<TChapter>& chapters, const std::vector<TChapterPiece>& pieces,
                             const TTimeline& timeline, size_t first, size_t count) const {
  for (size_t i = first; i < first + count; ++i) {
    TChapter chapter;
    chapter.StartTime = Milliseconds(timeline.starts[i]);
    chapter.EndTime = Milliseconds(i + 1 < pieces.size() ? timeline.starts[i + 1] : timeline.length);
    chapter.Title = pieces[i].Title;
    chapters.push_back(std::move(chapter));
  }
}

int64_t TChapterPlan::Samples(uint32_t milliseconds) const {
  return (int64_t{milliseconds} * sampleRate_ + kMillisecondsPerSecond / 2) / kMillisecondsPerSecond;
}

// The output's own chapters where its audio now plays: from `origin` on
// (samples), and moved by the stretch of a gapless seam that sits seamAt
// samples into the old audio. Their IDs stay; their byte offsets would
// point into other audio now.
std::vector<TChapter> TChapterPlan::OldChapters(int64_t origin, const TChapterSeam& seam, int64_t seamAt) const {
  std::vector<TChapter> chapters = oldChapters_;
  const auto place = [&](uint32_t time) {
    if (sampleRate_ <= 0) return time;
    const int64_t at = Samples(time);
    return Milliseconds(origin + at + Moved(seam, at - seamAt));
  };
  for (TChapter& chapter : chapters) {
    chapter.StartTime = place(chapter.StartTime);
    chapter.EndTime = place(chapter.EndTime);
    chapter.StartOffset = kChapterOffsetUnused;
    chapter.EndOffset = kChapterOffsetUnused;
  }
  return chapters;
}

// Appending: the old chapters that reached the end of the old audio (or
// beyond the first new chapter's start) now reach the first new chapter,
// across the padding and delay between them.
void TChapterPlan::ReachNextChapter(std::vector<TChapter>& old, const TTimeline& timeline) const {
  if (timeline.starts.size() < 2) return;
  const uint32_t next = Milliseconds(timeline.starts[1]);
  const uint32_t reach = std::min(Milliseconds(timeline.ends[0]), next);
  for (TChapter& chapter : old)
    if (chapter.EndTime >= reach) chapter.EndTime = next;
}

std::vector<TChapter> TChapterPlan::Chapters() const {
  const bool own = OwnAudioIsAPiece();
  const bool ownIsChapter = own && oldChapters_.empty();
  std::vector<TChapterPiece> pieces;
  if (own && !insertAtFront_) pieces.push_back(ownAudio_);
  pieces.insert(pieces.end(), inputs_.begin(), inputs_.end());
  if (own && insertAtFront_) pieces.push_back(ownAudio_);
  TTimeline timeline = Place(pieces);
  SettleEmptyInputs(pieces, timeline, own && !insertAtFront_ ? 1 : 0);
  std::vector<TChapter> chapters;
  if (insertAtFront_) {
    AddPieces(chapters, pieces, timeline, 0, inputs_.size());
    if (own) {
      std::vector<TChapter> old = OldChapters(timeline.seams.back(), ownAudio_.Front, 0);
      chapters.insert(chapters.end(), old.begin(), old.end());
    }
    if (ownIsChapter) AddPieces(chapters, pieces, timeline, inputs_.size(), 1);
  } else {
    // Behind its own chapters the output's audio is no chapter of its own.
    const size_t uncharted = own && !ownIsChapter ? 1 : 0;
    const bool followed = own && pieces.size() > 1;  // a seam behind the old audio
    chapters = OldChapters(0, followed ? pieces[1].Front : TChapterSeam{}, followed ? timeline.seams[1] : 0);
    if (uncharted) ReachNextChapter(chapters, timeline);
    AddPieces(chapters, pieces, timeline, uncharted, pieces.size() - uncharted);
  }
  return chapters;
}
