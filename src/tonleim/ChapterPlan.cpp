#include "tonleim/ChapterPlan.h"

#include <algorithm>
#include <utility>

using namespace tagwerk;

namespace {

constexpr int64_t kMillisecondsPerSecond = 1000;

int64_t TotalSamples(const std::vector<TChapterPiece>& pieces) {
  int64_t total = 0;
  for (const TChapterPiece& piece : pieces) total += piece.Samples;
  return total;
}

uint32_t ClampedTime(int64_t milliseconds) {
  return static_cast<uint32_t>(std::clamp<int64_t>(milliseconds, 0, UINT32_MAX));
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

// Each piece from where the one before it ends; start in samples.
void TChapterPlan::AddPieces(std::vector<TChapter>& chapters, const std::vector<TChapterPiece>& pieces,
                             int64_t start) const {
  for (const TChapterPiece& piece : pieces) {
    TChapter chapter;
    chapter.StartTime = Milliseconds(start);
    start += piece.Samples;
    chapter.EndTime = Milliseconds(start);
    chapter.Title = piece.Title;
    chapters.push_back(std::move(chapter));
  }
}

// The output's own chapters, later by shift milliseconds. Their IDs stay;
// their byte offsets would point into other audio now.
std::vector<TChapter> TChapterPlan::OldChapters(int64_t shift) const {
  std::vector<TChapter> chapters = oldChapters_;
  for (TChapter& chapter : chapters) {
    chapter.StartTime = ClampedTime(chapter.StartTime + shift);
    chapter.EndTime = ClampedTime(chapter.EndTime + shift);
    chapter.StartOffset = kChapterOffsetUnused;
    chapter.EndOffset = kChapterOffsetUnused;
  }
  return chapters;
}

std::vector<TChapter> TChapterPlan::Chapters() const {
  std::vector<TChapterPiece> own;
  if (oldChapters_.empty() && ownAudio_.Samples > 0) own.push_back(ownAudio_);
  std::vector<TChapter> chapters;
  if (insertAtFront_) {
    const int64_t inserted = TotalSamples(inputs_);
    AddPieces(chapters, inputs_, 0);
    std::vector<TChapter> old = OldChapters(Milliseconds(inserted));
    chapters.insert(chapters.end(), old.begin(), old.end());
    AddPieces(chapters, own, inserted);
  } else {
    chapters = OldChapters(0);
    AddPieces(chapters, own, 0);
    AddPieces(chapters, inputs_, ownAudio_.Samples);
  }
  return chapters;
}
