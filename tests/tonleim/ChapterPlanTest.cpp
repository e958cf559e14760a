#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tonleim/ChapterPlan.h"

using namespace tagwerk;

namespace {

constexpr int32_t kRate = 44100;
constexpr int64_t kFrame = 1152;

struct Expected {
  std::u16string title;
  uint32_t start;
  uint32_t end;
};

void ExpectChapters(const std::vector<TChapter>& chapters, const std::vector<Expected>& expected,
                    const char* name) {
  ASSERT_EQ(chapters.size(), expected.size()) << name;
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_TRUE(chapters[i].Title == expected[i].title) << name << " chapter " << i;
    EXPECT_EQ(chapters[i].StartTime, expected[i].start) << name << " chapter " << i;
    EXPECT_EQ(chapters[i].EndTime, expected[i].end) << name << " chapter " << i;
    EXPECT_EQ(chapters[i].StartOffset, kChapterOffsetUnused) << name << " chapter " << i;
    EXPECT_EQ(chapters[i].EndOffset, kChapterOffsetUnused) << name << " chapter " << i;
  }
}

TChapter Old(const std::string& id, const std::u16string& title, uint32_t start, uint32_t end) {
  TChapter chapter;
  chapter.ElementID = id;
  chapter.Title = title;
  chapter.StartTime = start;
  chapter.EndTime = end;
  chapter.StartOffset = 4711;  // a byte offset the join makes wrong
  chapter.EndOffset = 9999;
  return chapter;
}

TChapterPiece Piece(const std::u16string& title, int64_t samples) {
  TChapterPiece piece;
  piece.Title = title;
  piece.Samples = samples;
  return piece;
}

TEST(ChapterPlan, InputsFollowEachOtherAtTheirExactLengths) {
  // 100 frames of 1152 samples at 44100 Hz are 2612.24... ms: summed in
  // samples, three such inputs end at 7836.73 ms, not at 3 x 2612.
  TChapterPlan plan(kRate, false);
  for (const char16_t* title : {u"Eins", u"Zwei", u"Drei"}) plan.AddInput(Piece(title, 100 * kFrame));
  ExpectChapters(plan.Chapters(), {{u"Eins", 0, 2612}, {u"Zwei", 2612, 5224}, {u"Drei", 5224, 7837}},
                 "new output");
}

TEST(ChapterPlan, TheOutputsOwnAudioAndChaptersKeepTheirPlace) {
  const std::vector<TChapterPiece> inputs = {Piece(u"A", 441 * 100), Piece(u"B", 441 * 200)};  // 1000 ms, 2000 ms
  const TChapterPiece ownAudio = Piece(u"Alt", 441 * 500);                                       // 5000 ms
  const std::vector<TChapter> oldChapters = {Old("c1", u"Eins", 0, 3000), Old("c2", u"Zwei", 3000, 5000)};
  struct Case {
    const char* name;
    bool insertAtFront;
    std::vector<TChapter> old;
    TChapterPiece own;
    std::vector<Expected> expected;
  };
  const Case cases[] = {
      {"append behind chapters", false, oldChapters, ownAudio,
       {{u"Eins", 0, 3000}, {u"Zwei", 3000, 5000}, {u"A", 5000, 6000}, {u"B", 6000, 8000}}},
      {"insert in front of chapters", true, oldChapters, ownAudio,
       {{u"A", 0, 1000}, {u"B", 1000, 3000}, {u"Eins", 3000, 6000}, {u"Zwei", 6000, 8000}}},
      {"append behind audio without chapters", false, {}, ownAudio,
       {{u"Alt", 0, 5000}, {u"A", 5000, 6000}, {u"B", 6000, 8000}}},
      {"insert in front of audio without chapters", true, {}, ownAudio,
       {{u"A", 0, 1000}, {u"B", 1000, 3000}, {u"Alt", 3000, 8000}}},
      {"output without audio", false, {}, Piece(u"Leer", 0), {{u"A", 0, 1000}, {u"B", 1000, 3000}}},
  };
  for (const Case& c : cases) {
    TChapterPlan plan(kRate, c.insertAtFront);
    plan.SetOutput(c.old, c.own);
    for (const auto& input : inputs) plan.AddInput(input);
    const std::vector<TChapter> chapters = plan.Chapters();
    ExpectChapters(chapters, c.expected, c.name);
    if (!c.old.empty()) {
      // The old chapters keep their IDs, so the tag keeps what they embed.
      const size_t first = c.insertAtFront ? inputs.size() : 0;
      EXPECT_EQ(chapters[first].ElementID, "c1") << c.name;
      EXPECT_EQ(chapters[first + 1].ElementID, "c2") << c.name;
    }
  }
}

// A piece with its LAME header's delay and padding, and how it meets the
// piece in front of it.
TChapterPiece Lame(const std::u16string& title, int64_t frames, int32_t delay, int32_t padding,
                   TChapterSeam front = {}) {
  TChapterPiece piece = Piece(title, frames * kFrame);
  piece.HasGapInfo = true;
  piece.Delay = delay;
  piece.Padding = padding;
  piece.Front = front;
  return piece;
}
TChapterPiece Bare(const std::u16string& title, int64_t frames) { return Piece(title, frames * kFrame); }
// A gapless seam: the stretch moves the audio by nothing `before` samples
// in front of the seam, by the whole shift `after` samples behind it.
TChapterSeam Gapless(int64_t overlap, int64_t shift, int64_t before, int64_t after) {
  return {true, overlap, shift, before, after};
}

// Chapters start where their part's first sample plays: behind the
// output's delay (which players skip), behind the padding and delay left
// at plain seams, behind the gapless seams' share of the grid remainder.
// The last one ends where playing ends, as the output's LAME header says.
TEST(ChapterPlan, ChaptersStartWhereThePartsPlay) {
  struct Case {
    const char* name;
    bool insertAtFront;
    std::vector<TChapter> old;
    TChapterPiece own;
    std::vector<TChapterPiece> inputs;
    std::vector<Expected> expected;
  };
  const Case cases[] = {
      // Frames at 0, 115200 and 345600; the second part's audio 1105 samples
      // into its frames, the third's at once; 576 skipped at the start,
      // nothing at the end (the last part has no padding to trim).
      {"plain seams, one part without LAME header", false, {}, {}, {Lame(u"A", 100, 576, 1000), Lame(u"B", 200, 1105, 700), Bare(u"C", 150)},
       {{u"A", 0, 2624}, {u"B", 2624, 7824}, {u"C", 7824, 11742}}},
      // The output's LAME header is its first part's: without one, a player
      // trims nothing, not even the last part's padding.
      {"first part without LAME header", false, {}, {}, {Bare(u"A", 100), Lame(u"B", 200, 576, 700)},
       {{u"A", 0, 2625}, {u"B", 2625, 7837}}},
      // Gapless: the stretches move B's first sample by 300 of its shift
      // (1000 + 576 - 1152 = 424), C's by 100 of 124; the whole is the parts'
      // played length plus the shifts.
      {"gapless seams", false, {}, {}, {Lame(u"A", 100, 576, 1000), Lame(u"B", 200, 576, 700, Gapless(1152, 424, 75000, 31000)), Lame(u"C", 150, 576, 1200, Gapless(1152, 124, 100000, 24000))},
       {{u"A", 0, 2583}, {u"B", 2583, 7784}, {u"C", 7784, 11663}}},
      // An input without audio between two parts joined gaplessly: C's audio
      // follows A's as if B were not there, and B's chapter sits where C's
      // audio begins; one at the end sits where playing ends.
      {"gapless across an input without audio", false, {}, {}, {Lame(u"A", 100, 576, 1000), Bare(u"B", 0), Lame(u"C", 200, 576, 700, Gapless(1152, 424, 75000, 31000)), Bare(u"D", 0)},
       {{u"A", 0, 2583}, {u"B", 2583, 2583}, {u"C", 2583, 7782}, {u"D", 7782, 7782}}},
      // Appending behind old audio: a gapless seam into the first input, a
      // plain one (a seam that could not be made) into the second.
      {"append, gapless then plain", false, {}, Lame(u"Alt", 300, 576, 500), {Lame(u"A", 100, 576, 800, Gapless(1152, -76, 50000, 50000)), Lame(u"B", 100, 576, 900)},
       {{u"Alt", 0, 7811}, {u"A", 7811, 10423}, {u"B", 10423, 13002}}},
      // A gapless seam behind chapters: a chapter that starts inside the
      // stretch in front of the seam moves with the audio (4900 ms by 46 of
      // the shift's -468 samples), those before it stay.
      {"append behind chapters, gapless", false, {Old("c1", u"Eins", 0, 3000), Old("c2", u"Zwei", 3000, 4900), Old("c3", u"Drei", 4900, 5000)},
       Lame(u"Alt", 192, 576, 108), {Lame(u"A", 100, 576, 1000, Gapless(1152, -468, 20000, 140000))},
       {{u"Eins", 0, 3000}, {u"Zwei", 3000, 4899}, {u"Drei", 4899, 4999}, {u"A", 4999, 7566}}},
      // Appending behind chapters: the last old one, which ended where the
      // old audio stopped playing (5000 ms), now reaches the first new one
      // across the old padding and the new delay.
      {"append behind chapters, plain", false, {Old("c1", u"Eins", 0, 3000), Old("c2", u"Zwei", 3000, 5000)},
       Lame(u"Alt", 192, 576, 108), {Lame(u"A", 100, 576, 1000)},
       {{u"Eins", 0, 3000}, {u"Zwei", 3000, 5016}, {u"A", 5016, 7592}}},
      // Inserting in front of chapters: the old ones move to where the old
      // audio now plays (its length is not needed for that): the first by
      // 50 of the shift of 324, those behind the stretch by all of it.
      {"insert in front of chapters, gapless", true, {Old("c1", u"Eins", 0, 3000), Old("c2", u"Zwei", 3000, 5000)},
       Lame(u"Alt", 0, 576, 500, Gapless(1152, 324, 17280, 94500)), {Lame(u"A", 100, 576, 800), Lame(u"B", 100, 576, 900, Gapless(1152, 224, 0, 100000))},
       {{u"A", 0, 2581}, {u"B", 2581, 5166}, {u"Eins", 5166, 8172}, {u"Zwei", 8172, 10172}}},
      // Inserting an input without LAME header: the output loses its
      // header's trimming, and the old audio's delay plays as a gap.
      {"insert in front of audio, plain", true, {}, Lame(u"Alt", 300, 576, 500), {Bare(u"A", 100)},
       {{u"A", 0, 2625}, {u"Alt", 2625, 10449}}},
  };
  for (const Case& c : cases) {
    TChapterPlan plan(kRate, c.insertAtFront);
    plan.SetOutput(c.old, c.own);
    for (const auto& input : c.inputs) plan.AddInput(input);
    ExpectChapters(plan.Chapters(), c.expected, c.name);
  }
}

TEST(ChapterPlan, TimesStayWithinTheFieldAndWithoutAudioAreZero) {
  TChapterPlan plan(kRate, false);
  plan.AddInput(Piece(u"lang", int64_t{kRate} * 60 * 60 * 24 * 60));  // 60 days > 2^32 ms
  ExpectChapters(plan.Chapters(), {{u"lang", 0, UINT32_MAX}}, "long");

  TChapterPlan silent(0, true);
  silent.AddInput(Piece(u"a", 5000));
  ExpectChapters(silent.Chapters(), {{u"a", 0, 0}}, "no audio format");
}

}  // namespace
