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

TEST(ChapterPlan, InputsFollowEachOtherAtTheirExactLengths) {
  // 100 frames of 1152 samples at 44100 Hz are 2612.24... ms: summed in
  // samples, three such inputs end at 7836.73 ms, not at 3 x 2612.
  TChapterPlan plan(kRate, false);
  for (const char16_t* title : {u"Eins", u"Zwei", u"Drei"}) plan.AddInput({title, 100 * kFrame});
  ExpectChapters(plan.Chapters(), {{u"Eins", 0, 2612}, {u"Zwei", 2612, 5224}, {u"Drei", 5224, 7837}},
                 "new output");
}

TEST(ChapterPlan, TheOutputsOwnAudioAndChaptersKeepTheirPlace) {
  const std::vector<TChapterPiece> inputs = {{u"A", 441 * 100}, {u"B", 441 * 200}};  // 1000 ms, 2000 ms
  const TChapterPiece ownAudio{u"Alt", 441 * 500};                                 // 5000 ms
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
      {"output without audio", false, {}, {u"Leer", 0}, {{u"A", 0, 1000}, {u"B", 1000, 3000}}},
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

TEST(ChapterPlan, TimesStayWithinTheFieldAndWithoutAudioAreZero) {
  TChapterPlan plan(kRate, false);
  plan.AddInput({u"lang", int64_t{kRate} * 60 * 60 * 24 * 60});  // 60 days > 2^32 ms
  ExpectChapters(plan.Chapters(), {{u"lang", 0, UINT32_MAX}}, "long");

  TChapterPlan silent(0, true);
  silent.AddInput({u"a", 5000});
  ExpectChapters(silent.Chapters(), {{u"a", 0, 0}}, "no audio format");
}

}  // namespace
