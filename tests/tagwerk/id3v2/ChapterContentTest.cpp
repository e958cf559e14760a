// The chapter and table of contents bodies of a single frame: their layout,
// the frames embedded in them, and bodies that are broken.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tagwerk/id3v2/ChapterContent.h"
#include "test_util/ID3v2Builder.h"

using namespace tagwerk;

namespace {

using test_util::BigEndian32;
using test_util::Bytes;
using test_util::Concat;
using test_util::FrameBytes;
using test_util::Hex;
using test_util::ToBytes;

// Puts the given bytes into the frame body through SetData rather than SetChapter, so that
// hand-made and broken bodies can be fed to the readers. The version defaults to 3.
TID3v2Frame FrameWithBody(const std::string& id, const Bytes& body, uint8_t version = 3) {
  TID3v2Frame frame(id, version);
  TMemoryStream data;
  test_util::Fill(data, body);
  frame.SetData(data);
  return frame;
}

// Returns an owning pointer, because SubFrames takes frames through push_back of a unique_ptr.
std::unique_ptr<TID3v2Frame> TextFrame(const std::string& id, const std::u16string& text,
                                       uint8_t version = 3) {
  auto frame = std::make_unique<TID3v2Frame>(id, version);
  frame->SetText(text);
  return frame;
}

// Appends one zero byte, so "c" becomes 63 00.
Bytes Terminated(const std::string& text) { return Concat({ToBytes(text), ToBytes({0})}); }

// A chapter body: ID, times and offsets, then whatever follows.
Bytes ChapterBody(const std::string& id, uint32_t start, uint32_t end, const Bytes& rest = {},
                  uint32_t startOffset = kChapterOffsetUnused,
                  uint32_t endOffset = kChapterOffsetUnused) {
  // Layout: the ID with its zero terminator, then start time, end time, start offset and end
  // offset as big-endian 32-bit values. Both offsets default to kChapterOffsetUnused. For example,
  // ChapterBody("c", 1, 2) is 2 + 16 = 18 bytes.
  return Concat({Terminated(id), BigEndian32(start), BigEndian32(end), BigEndian32(startOffset),
                 BigEndian32(endOffset), rest});
}

// Layout: the ID with its zero terminator, a flags byte, an entry count byte, each child ID
// zero-terminated, then rest. A negative count uses the real number of children, while any other
// count lets a test state more or fewer entries than are present.
Bytes TableBody(const std::string& id, uint8_t flags, const std::vector<std::string>& children,
                const Bytes& rest = {}, int count = -1) {
  Bytes body = Concat({Terminated(id), ToBytes({flags, count < 0 ? int(children.size()) : count})});
  for (const std::string& child : children) body = Concat({body, Terminated(child)});
  return Concat({body, rest});
}

// Keeps the embedded frames' order, so the tests can check which frames were read and in what
// sequence.
std::vector<std::string> SubFrameIDs(const TEmbeddedFrames& frames) {
  std::vector<std::string> ids;
  for (const auto& frame : frames) ids.push_back(frame->FrameIDString());
  return ids;
}

// ------------------------------------------------------------------- layout

TEST(ChapterContent, ChapterIsWrittenInTheAddendumsLayout) {
  // This runs for both versions, and each time the embedded title frame is built with the same
  // version as the chapter frame that contains it.
  for (const uint8_t version : {3, 4}) {
    SCOPED_TRACE(int(version));
    TChapterContent chapter;
    chapter.ElementID = "chp0";
    chapter.StartTime = 1000;
    chapter.EndTime = 0x01020304;
    chapter.StartOffset = 77;
    chapter.SubFrames.push_back(TextFrame("TIT2", u"Eins", version));
    TID3v2Frame frame("CHAP", version);
    frame.SetChapter(chapter);

    const Bytes title = FrameBytes(version, "TIT2", Concat({ToBytes({0}), ToBytes("Eins")}));
    // Trace: "chp0" 00, then start 1000 = 00 00 03 E8, end 01 02 03 04, start offset 77 = 00 00 00
    // 4D and the unset end offset FF FF FF FF. After these comes the whole TIT2 frame, with
    // encoding byte 0 and "Eins".
    EXPECT_EQ(Hex(frame.Data()),
              Hex(Concat({ToBytes("chp0"), ToBytes({0, 0, 0, 0x03, 0xE8, 1, 2, 3, 4, 0, 0, 0, 77,
                                                    0xFF, 0xFF, 0xFF, 0xFF}),
                          title})));
    // After SetChapter, DataSize must agree with the length of the body bytes.
    EXPECT_EQ(frame.DataSize(), static_cast<int32_t>(frame.Data().size()));

    TChapterContent back;
    ASSERT_TRUE(frame.GetChapter(back));
    EXPECT_EQ(back.ElementID, "chp0");
    EXPECT_EQ(back.StartTime, 1000u);
    EXPECT_EQ(back.EndTime, 0x01020304u);
    EXPECT_EQ(back.StartOffset, 77u);
    EXPECT_EQ(back.EndOffset, kChapterOffsetUnused);
    ASSERT_EQ(SubFrameIDs(back.SubFrames), std::vector<std::string>{"TIT2"});
    EXPECT_EQ(back.SubFrames[0]->GetText(), u"Eins");
    EXPECT_EQ(back.SubFrames[0]->Version(), version);
  }
}

TEST(ChapterContent, TableOfContentsIsWrittenInTheAddendumsLayout) {
  TTableOfContentsContent table;
  table.ElementID = "toc";
  table.TopLevel = true;
  table.Ordered = true;
  table.ChildElementIDs = {"a", "bc"};
  table.SubFrames.push_back(TextFrame("TIT2", u"Inhalt"));
  TID3v2Frame frame("CTOC", 3);
  frame.SetTableOfContents(table);
  // Flags byte 0x03 has both top-level and ordered set. It is followed by the count 2 and the two
  // zero-terminated child IDs.
  EXPECT_EQ(Hex(frame.Data()),
            Hex(Concat({ToBytes("toc"), ToBytes({0, 0x03, 2}), ToBytes("a"), ToBytes({0}),
                        ToBytes("bc"), ToBytes({0}),
                        FrameBytes(3, "TIT2", Concat({ToBytes({0}), ToBytes("Inhalt")}))})));

  // These are the three remaining flag combinations; the layout check above already wrote the case
  // with both flags set.
  const std::pair<bool, bool> flagCases[] = {{false, false}, {true, false}, {false, true}};
  for (const auto& [topLevel, ordered] : flagCases) {
    table.TopLevel = topLevel;
    table.Ordered = ordered;
    frame.SetTableOfContents(table);
    TTableOfContentsContent back;
    ASSERT_TRUE(frame.GetTableOfContents(back));
    EXPECT_EQ(back.TopLevel, topLevel);
    EXPECT_EQ(back.Ordered, ordered);
    EXPECT_EQ(back.ElementID, "toc");
    EXPECT_EQ(back.ChildElementIDs, (std::vector<std::string>{"a", "bc"}));
    ASSERT_EQ(SubFrameIDs(back.SubFrames), std::vector<std::string>{"TIT2"});
    EXPECT_EQ(back.SubFrames[0]->GetText(), u"Inhalt");
  }
}

// The three embedded frames are built as versions 4, 4 and 3. All three read back as version 4,
// the version of the chapter frame. Their contents survive intact: UTF-16 text, a URL, and a
// picture of 300 0xFF bytes, which unsynchronisation would have changed.
TEST(ChapterContent, EmbeddedFramesKeepTheirContentAndTakeTheFramesVersion) {
  TChapterContent chapter;
  chapter.ElementID = "c";
  chapter.SubFrames.push_back(TextFrame("TIT3", u"Unterzeile \u0416", 4));  // needs UTF-16
  auto url = std::make_unique<TID3v2Frame>("WXXX", 4);
  url->SetUserdefinedURL(u"", "https://example.org/1");
  chapter.SubFrames.push_back(std::move(url));
  auto picture = std::make_unique<TID3v2Frame>("APIC", 3);  // another version
  TMemoryStream png;
  test_util::Fill(png, Bytes(300, 0xFF));  // bytes unsynchronisation would change
  picture->SetPicture("image/png", 3, u"Titelbild", png);
  chapter.SubFrames.push_back(std::move(picture));

  TID3v2Frame frame("CHAP", 4);
  frame.SetChapter(chapter);
  TChapterContent back;
  ASSERT_TRUE(frame.GetChapter(back));
  ASSERT_EQ(SubFrameIDs(back.SubFrames), (std::vector<std::string>{"TIT3", "WXXX", "APIC"}));
  for (const auto& sub : back.SubFrames) EXPECT_EQ(sub->Version(), 4);
  EXPECT_EQ(back.SubFrames[0]->GetText(), u"Unterzeile \u0416");
  std::u16string description;
  EXPECT_EQ(back.SubFrames[1]->GetUserdefinedURL(description), "https://example.org/1");
  std::string mime;
  uint8_t type = 0;
  TMemoryStream data;
  ASSERT_TRUE(back.SubFrames[2]->GetPicture(mime, type, description, data));
  EXPECT_EQ(mime, "image/png");
  EXPECT_EQ(type, 3);
  EXPECT_EQ(description, u"Titelbild");
  EXPECT_EQ(data.Bytes(), Bytes(300, 0xFF));
}

// An ID is stored only up to its first zero byte, so "to\0c" reads back as "to". The entry count
// is one byte, so of 300 children only the first kMaxTableEntries (255) are kept, and the last of
// them is "c254".
TEST(ChapterContent, IDsEndAtTheirFirstZeroAndATableHoldsAtMost255Entries) {
  TTableOfContentsContent table;
  table.ElementID = std::string("to\0c", 4);
  // Appended rather than "c" + to_string(i): GCC 12 warns falsely (-Wrestrict)
  // about the inlined operator+ in an optimised build.
  for (int i = 0; i < 300; ++i)
    table.ChildElementIDs.push_back(std::string("c").append(std::to_string(i)));
  TID3v2Frame frame("CTOC", 3);
  frame.SetTableOfContents(table);
  TTableOfContentsContent back;
  ASSERT_TRUE(frame.GetTableOfContents(back));
  EXPECT_EQ(back.ElementID, "to");
  ASSERT_EQ(back.ChildElementIDs.size(), kMaxTableEntries);
  EXPECT_EQ(back.ChildElementIDs.back(), "c254");
}

// ---------------------------------------------------------------- bad input

struct BrokenChapterCase {
  const char* name;
  Bytes body;
  // When fields is false, the reader must return false and reset the element ID to empty.
  bool fields;  // the fixed fields are there
  // These are the embedded frames read before parsing stops.
  std::vector<std::string> subFrames;
};

// Each body is checked against the expected result: whether the fixed fields were read, and which
// sub-frames were. A frame that does not fit ends the scan, but the frames read before it are
// kept. A body 15 bytes short of the 16 time and offset bytes fails. A size with the top bit set
// yields no frame at all.
TEST(ChapterContent, BrokenChapterBodiesReadHarmlessly) {
  const Bytes title = FrameBytes(3, "TIT2", Concat({ToBytes({0}), ToBytes("T")}));
  const BrokenChapterCase cases[] = {
      {"empty body", {}, false, {}},
      {"ID without terminator", ToBytes("chp0"), false, {}},
      {"times cut short", Concat({Terminated("c"), Bytes(15, 0)}), false, {}},
      {"empty ID, no frames", ChapterBody("", 1, 2), true, {}},
      {"padding behind the fields", ChapterBody("c", 1, 2, Bytes(20, 0)), true, {}},
      {"frame larger than the body",
       ChapterBody("c", 1, 2, Concat({title, FrameBytes(3, "TIT3", ToBytes({0, 'x'}), 0, 0, 3)})),
       true, {"TIT2"}},
      {"size with the top bit set",
       ChapterBody("c", 1, 2, FrameBytes(3, "APIC", ToBytes({0}), 0, 0, 0xFFFFFFF0)), true, {}},
      {"frame header cut short", ChapterBody("c", 1, 2, Concat({title, ToBytes("TIT3")})), true,
       {"TIT2"}},
      {"frame too small for its group byte",
       ChapterBody("c", 1, 2, FrameBytes(3, "TIT3", {}, 0, 0x20)), true, {}},
      {"garbage behind a frame", ChapterBody("c", 1, 2, Concat({title, ToBytes("\x01zz")})), true,
       {"TIT2"}},
  };
  for (const BrokenChapterCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TID3v2Frame frame = FrameWithBody("CHAP", c.body);
    TChapterContent content;
    // The stale ID lets the failing cases prove that GetChapter resets the content rather than
    // leaving old values.
    content.ElementID = "stale";
    EXPECT_EQ(frame.GetChapter(content), c.fields);
    if (!c.fields) {
      EXPECT_EQ(content.ElementID, "");
    }
    EXPECT_EQ(SubFrameIDs(content.SubFrames), c.subFrames);
  }
}

struct BrokenTableCase {
  const char* name;
  Bytes body;
  // This is the result that GetTableOfContents must return.
  bool fields;
  std::vector<std::string> children;
  std::vector<std::string> subFrames;
};

// A count above the entries present keeps the entries that exist, and an unterminated last entry
// is dropped. A count below the entries present makes the reader parse the leftover child bytes as
// a frame, which fails, so even the valid title after them is lost.
TEST(ChapterContent, BrokenTableBodiesReadHarmlessly) {
  const Bytes title = FrameBytes(3, "TIT2", Concat({ToBytes({0}), ToBytes("T")}));
  const BrokenTableCase cases[] = {
      {"empty body", {}, false, {}, {}},
      {"no count", Concat({Terminated("toc"), ToBytes({3})}), false, {}, {}},
      {"more entries counted than held", TableBody("toc", 3, {"a", "b"}, {}, 5), true, {"a", "b"},
       {}},
      {"last entry without terminator",
       Concat({TableBody("toc", 3, {"a"}, {}, 2), ToBytes("bb")}), true, {"a"}, {}},
      {"empty child IDs", TableBody("toc", 3, {"", "a", ""}, title), true, {"", "a", ""},
       {"TIT2"}},
      {"fewer entries counted than held: the rest is no frame",
       TableBody("toc", 3, {"a", "b"}, title, 1), true, {"a"}, {}},
      {"frame larger than the body",
       TableBody("toc", 3, {"a"}, FrameBytes(3, "TIT2", ToBytes({0}), 0, 0, 100)), true, {"a"},
       {}},
  };
  for (const BrokenTableCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TID3v2Frame frame = FrameWithBody("CTOC", c.body);
    TTableOfContentsContent table;
    EXPECT_EQ(frame.GetTableOfContents(table), c.fields);
    EXPECT_EQ(table.ChildElementIDs, c.children);
    EXPECT_EQ(SubFrameIDs(table.SubFrames), c.subFrames);
  }
}

TEST(ChapterContent, AVersion4EmbeddedFrameIsReadWithItsOwnSizeAndUnsynchronisation) {
  // FF E0 stored as FF 00 E0 with the frame's unsynchronisation flag.
  const Bytes stored = ToBytes({0x00, 'A', 0xFF, 0x00, 0xE0});
  // In a version 4 frame, format flag 0x02 marks unsynchronisation. The reader removes the 00
  // after FF, giving the four bytes 00 41 FF E0. The TIT2 frame found right after it shows that
  // the stored five-byte size was used to step to the next frame.
  const Bytes body = ChapterBody(
      "c", 0, 10,
      Concat({FrameBytes(4, "TXXX", stored, 0, 0x02), FrameBytes(4, "TIT2", ToBytes({0, 'B'}))}));
  const TID3v2Frame frame = FrameWithBody("CHAP", body, 4);
  TChapterContent content;
  ASSERT_TRUE(frame.GetChapter(content));
  ASSERT_EQ(SubFrameIDs(content.SubFrames), (std::vector<std::string>{"TXXX", "TIT2"}));
  EXPECT_EQ(Hex(content.SubFrames[0]->Data()), "00 41 FF E0");
  EXPECT_EQ(content.SubFrames[1]->GetText(), u"B");
}

}  // namespace
