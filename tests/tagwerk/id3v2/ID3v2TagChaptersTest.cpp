// The tag's chapters: their playing order through the tables of contents,
// setting a whole list (nested tables for more than a table holds), and tags
// whose chapter frames point nowhere or in circles.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tagwerk/id3v2/ID3v2Tag.h"
#include "test_util/ID3v2Builder.h"

using namespace tagwerk;

namespace {

using test_util::BigEndian32;
using test_util::Bytes;
using test_util::Concat;
using test_util::FrameBytes;
using test_util::ID3v2TagBuilder;
using test_util::ToBytes;

// Fills a memory stream with the built bytes and asserts that the read succeeds; a failed ASSERT
// here ends only this helper, so the calling test carries on and its own checks report what went
// wrong.
void Read(TID3v2Tag& tag, const Bytes& bytes) {
  TMemoryStream stream;
  test_util::Fill(stream, bytes);
  ASSERT_EQ(tag.ReadFromStream(stream), MP3ERR_None);
}

// A tag holding only four bytes of padding and no frames, read from a header of the given major
// version, so the tag takes that version; Version22HasNoChapters relies on this to get a version 2
// tag.
void MakeEmpty(TID3v2Tag& tag, uint8_t major) {
  Read(tag, ID3v2TagBuilder(major).Padding(4).Build());
}

// Written to a stream by the library's writer and read by a fresh tag.
void WriteAndReread(TID3v2Tag& tag, TID3v2Tag& reread) {
  // The same stream serves for writing and rereading, so the later checks cover the writer and the
  // reader together rather than the tag's in-memory state.
  TMemoryStream stream;
  ASSERT_EQ(tag.WriteToStream(stream), MP3ERR_None);
  ASSERT_EQ(reread.ReadFromStream(stream), MP3ERR_None);
}

// Element IDs and child entries in CHAP and CTOC bodies end with a zero byte, e.g. "ab" becomes
// 'a', 'b', 0.
Bytes Terminated(const std::string& text) { return Concat({ToBytes(text), ToBytes({0})}); }

// A version 3 CHAP frame: the terminated ID, then start, end, start offset and end offset as
// big-endian 32-bit values, with the end always start + 10 and both offsets kChapterOffsetUnused;
// Chap("a", 100) thus reads back as 100 to 110, as ChaptersCarryTimesOffsetsAndTitles checks.
Bytes Chap(const std::string& id, uint32_t start, const std::string& title = "") {
  Bytes body = Concat({Terminated(id), BigEndian32(start), BigEndian32(start + 10),
                       BigEndian32(kChapterOffsetUnused), BigEndian32(kChapterOffsetUnused)});
  // The title becomes a TIT2 subframe: an encoding byte 0, then the text. An empty title adds no
  // subframe, so that chapter reads back with an empty Title.
  if (!title.empty())
    body = Concat({body, FrameBytes(3, "TIT2", Concat({ToBytes({0}), ToBytes(title)}))});
  return FrameBytes(3, "CHAP", body);
}

// CTOC flag bytes, as the values compose: 0x03 is 0x01 | 0x02, so 0x01 is the ordered bit and 0x02
// the top-level bit.
constexpr uint8_t kTopOrdered = 0x03;
constexpr uint8_t kOrdered = 0x01;
constexpr uint8_t kTopUnordered = 0x02;

// Body: the terminated ID, one flag byte, the entry count as a single byte, then each child ID
// terminated. The count is given as an int, so a list longer than one byte holds is outside what
// this helper is meant to build.
Bytes Ctoc(const std::string& id, uint8_t flags, const std::vector<std::string>& children) {
  Bytes body = Concat({Terminated(id), ToBytes({flags, static_cast<int>(children.size())})});
  for (const std::string& child : children) body = Concat({body, Terminated(child)});
  return FrameBytes(3, "CTOC", body);
}

// Joins the IDs with single spaces, and the separator depends only on whether the string is empty
// so far: "a" then "" gives "a ", but "" then "a" gives "a". The expected strings in the reading
// cases depend on this.
std::string Order(const std::vector<TChapter>& chapters) {
  std::string ids;
  for (const TChapter& chapter : chapters) ids += (ids.empty() ? "" : " ") + chapter.ElementID;
  return ids;
}

// Back-to-back spans 0-1000, 1000-2000 and so on, titled "Teil A" to "Teil Z" and then starting
// over at A (i = 27 gives "Teil B"). ElementIDs stay empty, so SetChapters gives out its own,
// which the tests expect as chp1, chp2 and so on.
std::vector<TChapter> Numbered(size_t count) {
  std::vector<TChapter> chapters(count);
  for (size_t i = 0; i < count; ++i) {
    chapters[i].StartTime = static_cast<uint32_t>(i * 1000);
    chapters[i].EndTime = static_cast<uint32_t>((i + 1) * 1000);
    chapters[i].Title = u"Teil " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26));
  }
  return chapters;
}

// Counts only the frames in tag.Frames() whose ID string matches exactly.
size_t CountFrames(const TID3v2Tag& tag, const std::string& id) {
  size_t count = 0;
  for (const auto& frame : tag.Frames()) count += frame->FrameIDString() == id ? 1 : 0;
  return count;
}

// ------------------------------------------------------------------ reading

struct OrderCase {
  const char* name;
  // Added to the tag one after another, in the listed order.
  std::vector<Bytes> frames;
  // The Order() string expected from GetChapters.
  std::string order;
};

TEST(TagChapters, PlayingOrderFollowsTheTablesAndSurvivesBrokenOnes) {
  // Traces: in the cycle case, toc leads to t1, then t2; t2's entries toc, t1 and t2 are already
  // visited and skipped, so c comes first, then b, then a. In "chapters no table reaches", only m
  // is listed; the rest follow by start time: y (50), a (100), z (900). With two chapters named
  // "a", the listed one comes first and the other follows as unreached.
  const OrderCase cases[] = {
      {"no table: by start time", {Chap("b", 200), Chap("a", 100), Chap("c", 300)}, "a b c"},
      {"top-level table overrides the start times",
       {Chap("a", 100), Chap("b", 200), Chap("c", 300), Ctoc("toc", kTopOrdered, {"c", "a", "b"})},
       "c a b"},
      {"nested tables, depth first",
       {Ctoc("toc", kTopOrdered, {"t1", "c", "t2"}), Ctoc("t1", kOrdered, {"b", "a"}),
        Ctoc("t2", kOrdered, {"e", "d"}), Chap("a", 1), Chap("b", 2), Chap("c", 3),
        Chap("d", 4), Chap("e", 5)},
       "b a c e d"},
      {"unordered top-level table: by start time",
       {Chap("a", 100), Chap("b", 200), Ctoc("toc", kTopUnordered, {"b", "a"})}, "a b"},
      {"a table that is not top-level is no root",
       {Chap("a", 100), Chap("b", 200), Ctoc("toc", kOrdered, {"b", "a"})}, "a b"},
      {"entries that point nowhere are passed over",
       {Chap("a", 100), Chap("b", 200), Ctoc("toc", kTopOrdered, {"x", "b", "y", "a"})}, "b a"},
      {"empty IDs name nothing",
       {Chap("", 50), Chap("a", 100), Ctoc("toc", kTopOrdered, {"", "a"}), Ctoc("", kOrdered, {})},
       "a "},
      {"cycles between tables end",
       {Ctoc("toc", kTopOrdered, {"t1", "a"}), Ctoc("t1", kOrdered, {"t2", "b"}),
        Ctoc("t2", kOrdered, {"toc", "t1", "t2", "c"}), Chap("a", 3), Chap("b", 2), Chap("c", 1)},
       "c b a"},
      {"a chapter listed twice appears once",
       {Chap("a", 100), Chap("b", 200), Ctoc("toc", kTopOrdered, {"b", "a", "b"})}, "b a"},
      {"chapters no table reaches follow by start time",
       {Chap("z", 900), Chap("a", 100), Chap("m", 500), Chap("y", 50),
        Ctoc("toc", kTopOrdered, {"m"})},
       "m y a z"},
      {"the same ID twice: the first chapter is the listed one",
       {Chap("a", 100, "first"), Chap("a", 50, "second"), Ctoc("toc", kTopOrdered, {"a"})},
       "a a"},
      {"chapter and table frames too short are passed over",
       {FrameBytes(3, "CHAP", Terminated("x")), FrameBytes(3, "CTOC", ToBytes("toc")),
        Chap("a", 100)},
       "a"},
  };
  // Each case is a fresh version 3 tag with four bytes of padding after its frames, so frame order
  // in the bytes is the only difference between cases.
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.name);
    ID3v2TagBuilder builder(3);
    for (const Bytes& frame : c.frames) builder.Add(frame);
    TID3v2Tag tag;
    Read(tag, builder.Padding(4).Build());
    EXPECT_EQ(Order(tag.GetChapters()), c.order);
  }
}

// Chapter a runs from 100 to 110 with unused offsets and the title from its TIT2 subframe; b has
// no subframe and reads back with an empty title.
TEST(TagChapters, ChaptersCarryTimesOffsetsAndTitles) {
  TID3v2Tag tag;
  Read(tag, ID3v2TagBuilder(3)
                .Add(Chap("a", 100, "Anfang"))
                .Add(Chap("b", 200))
                .Add(Ctoc("toc", kTopOrdered, {"a", "b"}))
                .Build());
  const std::vector<TChapter> chapters = tag.GetChapters();
  ASSERT_EQ(chapters.size(), 2u);
  EXPECT_EQ(chapters[0].StartTime, 100u);
  EXPECT_EQ(chapters[0].EndTime, 110u);
  EXPECT_EQ(chapters[0].StartOffset, kChapterOffsetUnused);
  EXPECT_EQ(chapters[0].Title, u"Anfang");
  EXPECT_EQ(chapters[1].Title, u"");
}

// ------------------------------------------------------------------ writing

TEST(TagChapters, SetChaptersWritesOneOrderedTopLevelTable) {
  // Both versions that know CHAP and CTOC; the whole round trip runs once for each.
  for (const uint8_t version : {3, 4}) {
    SCOPED_TRACE(int(version));
    TID3v2Tag tag;
    MakeEmpty(tag, version);
    // Set before the chapters, to show that SetChapters leaves the tag's other frames alone.
    tag.SetTitle(u"Hörbuch");
    std::vector<TChapter> chapters = Numbered(3);
    chapters[1].Title = u"Zwei \u0416";  // needs UTF-16
    // Only the third chapter gets real offsets; the other two keep the defaults of a fresh
    // TChapter, and the loop below expects every chapter to come back exactly as given.
    chapters[2].StartOffset = 4000;
    chapters[2].EndOffset = 5000;
    ASSERT_TRUE(tag.SetChapters(chapters));

    TID3v2Tag reread;
    WriteAndReread(tag, reread);
    EXPECT_EQ(reread.Title(), u"Hörbuch");
    EXPECT_EQ(CountFrames(reread, "CTOC"), 1u);
    const std::vector<TChapter> back = reread.GetChapters();
    // The IDs are given out by list position, since Numbered leaves every ElementID empty.
    EXPECT_EQ(Order(back), "chp1 chp2 chp3");
    ASSERT_EQ(back.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(back[i].StartTime, chapters[i].StartTime);
      EXPECT_EQ(back[i].EndTime, chapters[i].EndTime);
      EXPECT_EQ(back[i].StartOffset, chapters[i].StartOffset);
      EXPECT_EQ(back[i].EndOffset, chapters[i].EndOffset);
      EXPECT_EQ(back[i].Title, chapters[i].Title);
    }
    for (const auto& frame : reread.Frames()) {
      if (frame->FrameIDString() != "CTOC") continue;
      TTableOfContentsContent table;
      ASSERT_TRUE(frame->GetTableOfContents(table));
      EXPECT_TRUE(table.TopLevel);
      EXPECT_TRUE(table.Ordered);
    }
  }
}

TEST(TagChapters, MoreChaptersThanATableHoldsAreSpreadOverNestedTables) {
  // 255 fits in one table; 256 and 300 need nesting.
  for (const size_t count : {255u, 256u, 300u}) {
    SCOPED_TRACE(count);
    TID3v2Tag tag;
    MakeEmpty(tag, 4);
    const std::vector<TChapter> chapters = Numbered(count);
    ASSERT_TRUE(tag.SetChapters(chapters));
    TID3v2Tag reread;
    WriteAndReread(tag, reread);

    size_t topLevel = 0;
    for (const auto& frame : reread.Frames()) {
      if (frame->FrameIDString() != "CTOC") continue;
      TTableOfContentsContent table;
      ASSERT_TRUE(frame->GetTableOfContents(table));
      // No table, root or nested, lists more than kMaxTableEntries children.
      EXPECT_LE(table.ChildElementIDs.size(), kMaxTableEntries);
      EXPECT_TRUE(table.Ordered);
      topLevel += table.TopLevel ? 1 : 0;
    }
    // Exactly one root, whatever the nesting.
    EXPECT_EQ(topLevel, 1u);
    const std::vector<TChapter> back = reread.GetChapters();
    ASSERT_EQ(back.size(), count);
    // The start times come back in the given order; the streamed index names the first chapter
    // that fails.
    for (size_t i = 0; i < count; ++i) ASSERT_EQ(back[i].StartTime, chapters[i].StartTime) << i;
    // Reversed start times show that the order comes from the tables.
    std::vector<TChapter> reversed = Numbered(count);
    // The first chapter now starts at count * 1000 and the last at 1000, the opposite of
    // start-time order.
    for (size_t i = 0; i < count; ++i)
      reversed[i].StartTime = static_cast<uint32_t>((count - i) * 1000);
    ASSERT_TRUE(tag.SetChapters(reversed));
    // Read straight back from the tag, without writing, so the in-memory frames alone must give
    // the table order.
    const std::vector<TChapter> listed = tag.GetChapters();
    ASSERT_EQ(listed.size(), count);
    EXPECT_EQ(listed.front().StartTime, count * 1000);
    EXPECT_EQ(listed.back().StartTime, 1000u);
  }
  {
    TID3v2Tag tag;
    MakeEmpty(tag, 3);
    ASSERT_TRUE(tag.SetChapters(Numbered(300)));
    EXPECT_EQ(CountFrames(tag, "CTOC"), 3u);  // the root over two tables of 255 and 45
  }
  {
    // One more than two levels hold: a third level.
    const size_t count = kMaxTableEntries * kMaxTableEntries + 1;
    TID3v2Tag tag;
    MakeEmpty(tag, 3);
    std::vector<TChapter> chapters(count);  // untitled: only the tables matter here
    for (size_t i = 0; i < count; ++i) chapters[i].StartTime = static_cast<uint32_t>(i);
    ASSERT_TRUE(tag.SetChapters(chapters));
    // With 255 per table: 65026 chapters fill 255 leaf tables and one more with a single chapter,
    // 256 in all; those 256 need two middle tables (255 and 1), plus the root: 1 + 2 + 256.
    EXPECT_EQ(CountFrames(tag, "CTOC"), 1u + 2u + 256u);
    const std::vector<TChapter> back = tag.GetChapters();
    ASSERT_EQ(back.size(), count);
    // The start times rise from 0 in list order, so sorted output shows that the order held
    // through all three levels.
    EXPECT_TRUE(std::is_sorted(back.begin(), back.end(), [](const TChapter& a, const TChapter& b) {
      return a.StartTime < b.StartTime;
    }));
  }
}

TEST(TagChapters, ElementIDsAreKeptUnlessEmptyOrRepeated) {
  TID3v2Tag tag;
  MakeEmpty(tag, 3);
  std::vector<TChapter> chapters = Numbered(5);
  chapters[0].ElementID = "chp1";  // taken by the caller: never handed out
  chapters[1].ElementID = "";
  chapters[2].ElementID = "chp1";
  chapters[3].ElementID = "toc";   // the table gets another ID
  chapters[4].ElementID = std::string("\0x", 2);  // nothing before its zero
  ASSERT_TRUE(tag.SetChapters(chapters));
  // Trace: chapter 0 keeps chp1; chapter 1 is empty and gets chp2, since chp1 is taken; chapter 2
  // repeats chp1 and gets chp3; chapter 3 keeps toc; chapter 4's string ends at its leading zero,
  // counts as empty and gets chp4.
  EXPECT_EQ(Order(tag.GetChapters()), "chp1 chp2 chp3 toc chp4");
}

TEST(TagChapters, SettingKeepsTheFramesOfChaptersThatKeepTheirIDs) {
  TID3v2Tag tag;
  MakeEmpty(tag, 3);
  std::vector<TChapter> chapters = Numbered(2);
  chapters[0].ElementID = "intro";
  chapters[1].ElementID = "main";
  ASSERT_TRUE(tag.SetChapters(chapters));
  // Give the first chapter a subtitle and the table a title, as other tools do.
  for (const auto& frame : tag.Frames()) {
    if (frame->FrameIDString() == "CHAP") {
      TChapterContent content;
      ASSERT_TRUE(frame->GetChapter(content));
      if (content.ElementID != "intro") continue;
      auto subtitle = std::make_unique<TID3v2Frame>("TIT3", 3);
      subtitle->SetText(u"Unterzeile");
      content.SubFrames.push_back(std::move(subtitle));
      // Writes the changed content, now carrying the TIT3 subframe, back into the same frame.
      frame->SetChapter(content);
    } else if (frame->FrameIDString() == "CTOC") {
      TTableOfContentsContent table;
      ASSERT_TRUE(frame->GetTableOfContents(table));
      auto title = std::make_unique<TID3v2Frame>("TIT2", 3);
      title->SetText(u"Inhalt");
      table.SubFrames.push_back(std::move(title));
      frame->SetTableOfContents(table);
    }
  }

  chapters[0].Title = u"Neuer Titel";
  chapters[0].StartTime = 5;
  // The third entry is a default TChapter: no ID and an empty title.
  std::vector<TChapter> changed = {chapters[0], chapters[1], TChapter{}};
  changed[1].ElementID = "";  // a new chapter: none of the old one's frames
  ASSERT_TRUE(tag.SetChapters(changed));

  for (const auto& frame : tag.Frames()) {
    std::vector<std::string> subs;
    if (frame->FrameIDString() == "CHAP") {
      TChapterContent content;
      ASSERT_TRUE(frame->GetChapter(content));
      for (const auto& sub : content.SubFrames) subs.push_back(sub->FrameIDString());
      // intro keeps its TIT3 behind a TIT2 that now carries the new title, and takes the new start
      // time.
      if (content.ElementID == "intro") {
        EXPECT_EQ(subs, (std::vector<std::string>{"TIT2", "TIT3"}));
        EXPECT_EQ(content.SubFrames[0]->GetText(), u"Neuer Titel");
        EXPECT_EQ(content.StartTime, 5u);
      } else if (content.ElementID == "chp1") {
        EXPECT_EQ(subs, std::vector<std::string>{"TIT2"});
      } else {
        // The default chapter has an empty title, so its frame has no subframes at all.
        EXPECT_EQ(subs, std::vector<std::string>{}) << content.ElementID;
      }
    } else if (frame->FrameIDString() == "CTOC") {
      TTableOfContentsContent table;
      ASSERT_TRUE(frame->GetTableOfContents(table));
      ASSERT_EQ(table.SubFrames.size(), 1u);
      // The table's TIT2 added above survives the second SetChapters.
      EXPECT_EQ(table.SubFrames[0]->GetText(), u"Inhalt");
    }
  }
  EXPECT_EQ(tag.GetChapters().size(), 3u);
}

TEST(TagChapters, AnEmptyListRemovesChaptersAndTablesOnly) {
  TID3v2Tag tag;
  // The TIT2 body is an encoding byte 0 and then "Buch". Both tables point at a, but only toc is
  // top-level.
  Read(tag, ID3v2TagBuilder(3)
                .Frame("TIT2", std::string("\0Buch", 5))
                .Add(Chap("a", 1))
                .Add(Ctoc("toc", kTopOrdered, {"a"}))
                .Add(Ctoc("t2", kOrdered, {"a"}))
                .Build());
  ASSERT_TRUE(tag.SetChapters({}));
  // Both tables and the chapter are gone, top-level or not, and only the title frame is left.
  ASSERT_EQ(tag.FrameCount(), 1u);
  EXPECT_EQ(tag.Title(), u"Buch");
}

TEST(TagChapters, Version22HasNoChapters) {
  TID3v2Tag tag;
  MakeEmpty(tag, 2);
  // Version 2 refuses the list and adds no frames.
  EXPECT_FALSE(tag.SetChapters(Numbered(2)));
  EXPECT_EQ(tag.FrameCount(), 0u);
  EXPECT_TRUE(tag.GetChapters().empty());
}

TEST(TagChapters, CatalogueKnowsTheChapterFramesInVersions3And4Only) {
  // Version 2 has no ID for a chapter frame, shown as "---".
  EXPECT_EQ(FrameTableID(IDv2_CHAPTER, 2), "---");
  EXPECT_EQ(FrameTableID(IDv2_CHAPTER, 3), "CHAP");
  EXPECT_EQ(FrameTableID(IDv2_TABLEOFCONTENTS, 4), "CTOC");
  TID3v2Frame chapter("CHAP", 4);
  EXPECT_EQ(chapter.FrameID(), IDv2_CHAPTER);
  // A chapter frame is known by ID and description but has the FT_UNKNOWN frame type.
  EXPECT_EQ(chapter.FrameType(), FT_UNKNOWN);
  EXPECT_EQ(chapter.FrameTypeDescription(), u"Chapter");
  TID3v2Frame table("CTOC", 3);
  EXPECT_EQ(table.FrameID(), IDv2_TABLEOFCONTENTS);
  EXPECT_EQ(table.FrameTypeDescription(), u"Table of contents");
}

}  // namespace
