// The typed frame views: every kind read from files mutagen and eyeD3
// wrote, and from hand-made frames in forms of their own, gives its fields
// and writes back the very bytes it was read from; a changed view encodes
// fields that read back equal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "tagwerk/id3v2/ChapterFrameView.h"
#include "tagwerk/id3v2/CommentFrameView.h"
#include "tagwerk/id3v2/FrameViewFactory.h"
#include "tagwerk/id3v2/ID3v2Tag.h"
#include "tagwerk/id3v2/OwnedDataFrameView.h"
#include "tagwerk/id3v2/PictureFrameView.h"
#include "tagwerk/id3v2/PlayCounterFrameView.h"
#include "tagwerk/id3v2/PopularimeterFrameView.h"
#include "tagwerk/id3v2/RawFrameView.h"
#include "tagwerk/id3v2/TableOfContentsFrameView.h"
#include "tagwerk/id3v2/TextFrameView.h"
#include "tagwerk/id3v2/URLFrameView.h"
#include "tagwerk/id3v2/UserTextFrameView.h"
#include "tagwerk/id3v2/UserURLFrameView.h"
#include "tagwerk/io/Streams.h"
#include "tagwerk/platform/Text.h"
#include "test_util/ID3v2Builder.h"
#include "test_util/TempDir.h"

using namespace tagwerk;
using test_util::Bytes;
using test_util::ToBytes;

namespace {

// Converts UTF-16 fields to UTF-8 so Describe can build one std::string.
std::string U8(const std::u16string& text) { return platform::U16ToUtf8(text); }

// Copies a string body into Bytes for test_util::Hex, which gives the space-separated uppercase
// pairs seen in the expectations, such as "6F 77".
std::string Hex(const std::string& bytes) {
  return test_util::Hex(Bytes(bytes.begin(), bytes.end()));
}

// Joins values with "|", so {a, b} gives "a|b", an empty leading value gives "|v", and an empty
// list gives "".
std::string Join(const std::vector<std::u16string>& values) {
  std::string out;
  for (size_t i = 0; i < values.size(); ++i) out += (i == 0 ? "" : "|") + U8(values[i]);
  return out;
}

// Every field of a view on one line, so that a table row names them all.
std::string Describe(const TFrameView& view) {
  // Each view class is tried in turn with dynamic_cast and the first match writes the line. A view
  // that matches no branch yields only its ID and a space.
  std::ostringstream out;
  out << view.ID() << ' ';
  if (auto* v = dynamic_cast<const TTextFrameView*>(&view)) {
    out << "text enc=" << int(v->Encoding()) << " values=" << Join(v->Values());
  } else if (auto* v = dynamic_cast<const TUserTextFrameView*>(&view)) {
    out << "user_text enc=" << int(v->Encoding()) << " desc=" << U8(v->Description())
        << " values=" << Join(v->Values());
  } else if (auto* v = dynamic_cast<const TURLFrameView*>(&view)) {
    out << "url " << v->URL();
  } else if (auto* v = dynamic_cast<const TUserURLFrameView*>(&view)) {
    out << "user_url enc=" << int(v->Encoding()) << " desc=" << U8(v->Description()) << " url=" << v->URL();
  } else if (auto* v = dynamic_cast<const TCommentFrameView*>(&view)) {
    out << "comment enc=" << int(v->Encoding()) << " lang=" << v->Language()
        << " desc=" << U8(v->Description()) << " text=" << U8(v->Text());
  } else if (auto* v = dynamic_cast<const TPictureFrameView*>(&view)) {
    out << "picture enc=" << int(v->Encoding()) << " mime=" << v->MIME() << " type=" << int(v->PictureType())
        << " desc=" << U8(v->Description()) << " data=" << v->Data().size();
  } else if (auto* v = dynamic_cast<const TOwnedDataFrameView*>(&view)) {
    // Owned data (UFID, PRIV) is shown as hex, since it is arbitrary bytes.
    out << "owned owner=" << v->Owner() << " data=" << Hex(v->Data());
  } else if (auto* v = dynamic_cast<const TPopularimeterFrameView*>(&view)) {
    // "none" separates a missing counter from a counter of zero.
    out << "popm email=" << v->Email() << " rating=" << int(v->Rating())
        << " counter=" << (v->HasCounter() ? std::to_string(v->Counter()) : "none");
  } else if (auto* v = dynamic_cast<const TPlayCounterFrameView*>(&view)) {
    out << "counter " << v->Counter();
  } else if (auto* v = dynamic_cast<const TChapterFrameView*>(&view)) {
    out << "chapter id=" << v->ElementID() << " " << v->StartTime() << "-" << v->EndTime() << " offsets="
        << v->StartOffset() << "-" << v->EndOffset();
    // Embedded frames are described recursively, each in brackets, so one line covers a whole
    // chapter.
    for (const auto& sub : v->SubFrames()) out << " [" << Describe(*sub) << "]";
  } else if (auto* v = dynamic_cast<const TTableOfContentsFrameView*>(&view)) {
    out << "toc id=" << v->ElementID() << " top=" << v->TopLevel() << " ordered=" << v->Ordered()
        << " children=";
    // Every child ID is followed by a comma, hence expectations such as "children=c1,".
    for (const auto& child : v->ChildElementIDs()) out << child << ",";
    for (const auto& sub : v->SubFrames()) out << " [" << Describe(*sub) << "]";
  } else if (auto* v = dynamic_cast<const TRawFrameView*>(&view)) {
    // An empty raw body leaves a trailing space, as in "PCNT raw ".
    out << "raw " << Hex(v->Data());
  }
  return out.str();
}

// The same view marked as changed, with every field as it was: its body is
// the canonical encoding of the fields.
std::unique_ptr<TFrameView> Touched(const TFrameView& view) {
  // Works on a clone so the view under test stays unchanged. Each setter is handed the field's
  // current value, which marks the copy changed without altering any field, so its body becomes
  // the encoding of those fields rather than the bytes it was read from.
  auto copy = view.Clone();
  if (auto* v = dynamic_cast<TTextFrameView*>(copy.get())) v->SetValues(v->Values());
  if (auto* v = dynamic_cast<TUserTextFrameView*>(copy.get())) v->SetValues(v->Values());
  if (auto* v = dynamic_cast<TURLFrameView*>(copy.get())) v->SetURL(v->URL());
  if (auto* v = dynamic_cast<TUserURLFrameView*>(copy.get())) v->SetURL(v->URL());
  if (auto* v = dynamic_cast<TCommentFrameView*>(copy.get())) v->SetText(v->Text());
  if (auto* v = dynamic_cast<TPictureFrameView*>(copy.get())) v->SetData(v->Data());
  if (auto* v = dynamic_cast<TOwnedDataFrameView*>(copy.get())) v->SetData(v->Data());
  if (auto* v = dynamic_cast<TPopularimeterFrameView*>(copy.get())) v->SetRating(v->Rating());
  if (auto* v = dynamic_cast<TPlayCounterFrameView*>(copy.get())) v->SetCounter(v->Counter());
  // Chapters are touched through their embedded frames and tables of contents through the ordered
  // flag, so the embedded frames are encoded again as well.
  if (auto* v = dynamic_cast<TChapterFrameView*>(copy.get())) v->SetSubFrames(v->SubFrames());
  if (auto* v = dynamic_cast<TTableOfContentsFrameView*>(copy.get())) v->SetOrdered(v->Ordered());
  if (auto* v = dynamic_cast<TRawFrameView*>(copy.get())) v->SetData(v->Data());
  return copy;
}

// Copies the frame's stored body so it can be compared with a view's Body().
std::string BodyOf(const TID3v2Frame& frame) {
  const auto body = frame.DataView();
  return std::string(body.begin(), body.end());
}

// A changed view's body reads back into the same fields.
void ExpectCanonicalRoundTrip(const TFrameView& view) {
  // A touched copy must report Changed; otherwise NewFrame would be expected to reuse the old
  // bytes and the check would prove nothing.
  const auto touched = Touched(view);
  ASSERT_TRUE(touched->Changed());
  const auto frame = touched->NewFrame();
  ASSERT_NE(frame, nullptr);
  // Reads the new frame through ReadFrameView and requires the same description as the original
  // view; on failure it prints the re-encoded body in hex.
  EXPECT_EQ(Describe(*ReadFrameView(*frame)), Describe(view)) << Hex(touched->Body());
}

// ---------------------------------------------------------- written by others

constexpr const char* kPython = "/usr/bin/python3";

// Each test in this fixture first runs view_corpus.py to write the corpus MP3 files into a fresh
// temporary directory. Tests are skipped rather than failed when the interpreter cannot import
// mutagen or eyed3.
class FrameViewCorpus : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string script = std::string(TONLEIM_TEST_DATA) + "/view_corpus.py";
    // std::system returns nonzero when the import fails; stderr is discarded so that only the skip
    // message shows.
    if (std::system((std::string(kPython) + " -c 'import mutagen, eyed3' 2>/dev/null").c_str()) != 0)
      GTEST_SKIP() << "mutagen or eyeD3 for /usr/bin/python3 missing";
    // The script and directory paths are single-quoted on the shell command line; any nonzero exit
    // from the script stops the test.
    ASSERT_EQ(std::system((std::string(kPython) + " '" + script + "' '" + dir_.Root() + "'").c_str()), 0);
  }

  // ReadFromFile and WriteToFile take UTF-16 paths, while TempDir gives UTF-8.
  std::u16string Path(const std::string& name) const { return platform::Utf8ToU16(dir_.Path(name)); }

  test_util::TempDir dir_;
};

// Two writers, each with a version 2.3 file and a version 2.4 file.
const char* const kCorpus[] = {"mutagen-v3.mp3", "mutagen-v4.mp3", "eyed3-v3.mp3", "eyed3-v4.mp3"};

TEST_F(FrameViewCorpus, EveryFrameReadsAsItsKindAndWritesBackItsBytes) {
  // Expected kinds for the identifiers the corpus is known to contain. Frames not listed here
  // still go through the byte and round-trip checks.
  const std::map<std::string, TFrameViewKind> kinds = {
      {"TIT2", TFrameViewKind::Text},          {"TPE1", TFrameViewKind::Text},
      {"TALB", TFrameViewKind::Text},          {"TXXX", TFrameViewKind::UserText},
      {"WOAR", TFrameViewKind::URL},           {"WXXX", TFrameViewKind::UserURL},
      {"COMM", TFrameViewKind::Comment},       {"USLT", TFrameViewKind::Lyrics},
      {"APIC", TFrameViewKind::Picture},       {"UFID", TFrameViewKind::UniqueFileID},
      {"POPM", TFrameViewKind::Popularimeter}, {"PRIV", TFrameViewKind::Private},
      {"PCNT", TFrameViewKind::PlayCounter},   {"CHAP", TFrameViewKind::Chapter},
      {"CTOC", TFrameViewKind::TableOfContents}, {"MCDI", TFrameViewKind::Raw},
  };
  for (const char* name : kCorpus) {
    SCOPED_TRACE(name);
    TID3v2Tag tag;
    ASSERT_EQ(tag.ReadFromFile(Path(name)), MP3ERR_None);
    // Counts how often each identifier occurs in one file.
    std::map<std::string, int> seen;
    for (const auto& frame : tag.Frames()) {
      const auto view = ReadFrameView(*frame);
      SCOPED_TRACE(Describe(*view));
      ++seen[view->ID()];
      if (kinds.count(view->ID())) {
        EXPECT_EQ(view->Kind(), kinds.at(view->ID()));
      }
      // A freshly read view must be unchanged, and its Body must be exactly the frame's stored
      // bytes.
      EXPECT_FALSE(view->Changed());
      EXPECT_EQ(view->Body(), BodyOf(*frame));
      ExpectCanonicalRoundTrip(*view);
    }
    // operator[] yields 0 for an identifier never seen, so a missing frame fails as a count of 0.
    // MCDI is required only in files whose names start with "mutagen".
    for (const auto& [id, kind] : kinds) {
      if (id != "MCDI" || std::string(name).starts_with("mutagen")) {
        EXPECT_EQ(seen[id], 1) << id;
      }
    }
  }
}

TEST_F(FrameViewCorpus, FieldsAreThoseTheWriterStored) {
  for (const char* name : kCorpus) {
    SCOPED_TRACE(name);
    TID3v2Tag tag;
    ASSERT_EQ(tag.ReadFromFile(Path(name)), MP3ERR_None);
    // Keyed by identifier, so a repeated identifier keeps only its last frame.
    std::map<std::string, std::string> fields;
    for (const auto& frame : tag.Frames()) {
      const std::string text = Describe(*ReadFrameView(*frame));
      // Drop the encoding: each writer chooses its own.
      fields[frame->FrameIDString()] = text.substr(0, text.find(" enc=")) +
                                      (text.find(" enc=") == std::string::npos ? "" : text.substr(text.find(' ', text.find(" enc=") + 1)));
    }
    // Only the first 35 characters are compared, which ends at "values", so the stored values
    // themselves are not checked.
    EXPECT_EQ(fields["TXXX"].substr(0, 35), "TXXX user_text desc=Stimmung values");
    EXPECT_EQ(fields["COMM"], "COMM comment lang=deu desc=Notiz text=Ein Kommentar ✓");
    // USLT is described as a comment, so lyrics come through the comment view; its description is
    // empty.
    EXPECT_EQ(fields["USLT"], "USLT comment lang=eng desc= text=line one\nline two");
    // data=768 is the picture's byte count, not its content.
    EXPECT_EQ(fields["APIC"], "APIC picture mime=image/png type=3 desc=Vorderseite data=768");
    EXPECT_EQ(fields["UFID"], "UFID owned owner=http://musicbrainz.org data=30 31 32 33 2D 34 35 36 37");
    EXPECT_EQ(fields["POPM"], "POPM popm email=ich@example.org rating=196 counter=1234567");
    EXPECT_EQ(fields["PRIV"], "PRIV owned owner=tonleim data=00 01 02 FF");
    EXPECT_EQ(fields["PCNT"], "PCNT counter 42");
    EXPECT_EQ(fields["WOAR"], "WOAR url https://example.org/artist");
    EXPECT_EQ(fields["WXXX"], "WXXX user_url desc=Heimat url=https://example.org/");
    // Substring checks, because the chapter line goes on with its embedded frames and the table of
    // contents line with its flags and children.
    EXPECT_NE(fields["CHAP"].find("chapter id=c1 0-1500"), std::string::npos) << fields["CHAP"];
    EXPECT_NE(fields["CHAP"].find("values=Erstes]"), std::string::npos) << fields["CHAP"];
    EXPECT_NE(fields["CTOC"].find("toc id=toc top=1 ordered="), std::string::npos) << fields["CTOC"];
    EXPECT_NE(fields["CTOC"].find("children=c1,"), std::string::npos) << fields["CTOC"];
  }
}

TEST_F(FrameViewCorpus, AnUnchangedTagIsWrittenBackFrameForFrame) {
  for (const char* name : kCorpus) {
    SCOPED_TRACE(name);
    const std::string before = test_util::ReadFile(dir_.Path(name));
    TID3v2Tag tag;
    ASSERT_EQ(tag.ReadFromFile(Path(name)), MP3ERR_None);
    size_t framesLength = 0;
    for (const auto& frame : tag.Frames()) {
      // Every frame is put through an unchanged view's WriteTo before the tag is saved.
      ASSERT_EQ(ReadFrameView(*frame)->WriteTo(*frame), TViewError::None);
      // Sums the header and body sizes of all frames, which is the length of the frame area in the
      // file.
      framesLength += frame->Header().size() + frame->DataView().size();
    }
    ASSERT_EQ(tag.WriteToFile(Path(name)), MP3ERR_None);
    const std::string after = test_util::ReadFile(dir_.Path(name));
    // The 10 bytes skipped are the ID3v2 tag header; only the frame area is compared, not the
    // header or any padding after the frames.
    EXPECT_EQ(Hex(after.substr(10, framesLength)), Hex(before.substr(10, framesLength)));
  }
}

TEST_F(FrameViewCorpus, ChangedViewsAreReadBackByMutagen) {
  // Changes TIT2's values, COMM's language and text, and the type of every picture and counter of
  // every popularimeter in one file per writer, then lets mutagen read the result.
  for (const char* name : {"mutagen-v3.mp3", "eyed3-v4.mp3"}) {
    SCOPED_TRACE(name);
    TID3v2Tag tag;
    ASSERT_EQ(tag.ReadFromFile(Path(name)), MP3ERR_None);
    for (const auto& frame : tag.Frames()) {
      auto view = ReadFrameView(*frame);
      if (auto* text = dynamic_cast<TTextFrameView*>(view.get()); text && view->ID() == "TIT2")
        text->SetValues({u"Neu Ω", u"zwei"});
      if (auto* comment = dynamic_cast<TCommentFrameView*>(view.get()); comment && view->ID() == "COMM")
        comment->SetLanguage("fra"), comment->SetText(u"changé");
      if (auto* picture = dynamic_cast<TPictureFrameView*>(view.get())) picture->SetPictureType(4);
      if (auto* popm = dynamic_cast<TPopularimeterFrameView*>(view.get())) popm->SetCounter(7);
      ASSERT_EQ(view->WriteTo(*frame), TViewError::None);
    }
    ASSERT_EQ(tag.WriteToFile(Path(name)), MP3ERR_None);
    const std::string check = dir_.Path("check.py");
    // The script also asserts fields that were never touched, such as the COMM description "Notiz"
    // and the PCNT count of 42, so that rewriting one frame is shown to leave the others intact.
    test_util::WriteFile(check,
                         "import sys\nfrom mutagen.id3 import ID3\n"
                         "t = ID3(sys.argv[1])\n"
                         "assert t['TIT2'].text == ['Neu Ω', 'zwei'], t['TIT2'].text\n"
                         "c = t.getall('COMM')[0]\n"
                         "assert (c.lang, c.desc, c.text) == ('fra', 'Notiz', ['changé']), c\n"
                         "assert t.getall('APIC')[0].type == 4\n"
                         "assert t.getall('POPM')[0].count == 7\n"
                         "assert t.getall('PCNT')[0].count == 42\n");
    // A failed assert makes Python exit nonzero, which fails this check.
    EXPECT_EQ(std::system((std::string(kPython) + " '" + check + "' '" + dir_.Path(name) + "'").c_str()), 0);
  }
}

// ------------------------------------------------------------------ hand-made

struct HandMadeCase {
  const char* name;
  uint8_t version;
  const char* id;
  Bytes body;
  // Frame format flags handed to FrameBytes; in the cases, 0x80 marks a compressed 2.3 frame and
  // 0x02 an unsynchronised 2.4 frame.
  uint8_t formatFlags;
  std::string expected;  // Describe() of the view
};

// A frame read the way a tag reads it: from its bytes behind the identifier.
std::unique_ptr<TID3v2Frame> ReadFrame(uint8_t version, const std::string& id, const Bytes& body,
                                       uint8_t formatFlags) {
  // Builds the whole frame, identifier included, and positions the stream just past the
  // identifier, because ReadFromStream continues from there.
  const Bytes bytes = test_util::FrameBytes(version, id, body, 0, formatFlags);
  TMemoryStream stream;
  test_util::Fill(stream, bytes);
  stream.SetPosition(static_cast<int64_t>(id.size()));
  auto frame = std::make_unique<TID3v2Frame>(id, version);
  frame->ReadFromStream(stream);
  return frame;
}

TEST(FrameView, HandMadeFramesReadAsStoredAndKeepTheirBytes) {
  // Worked values: the eight-byte counter 01 00 00 00 00 00 00 02 is 2^56 + 2 = 72057594037927938,
  // while nine bytes stay raw. The chapter times 00 00 00 01 and 00 00 00 02 give 1-2, and offset
  // FF FF FF FF gives 4294967295. FF 00 E0 under unsynchronisation reads as FF E0. The comment
  // expectation passes an explicit length of 42 so that its embedded zero between a and b is kept.
  const HandMadeCase cases[] = {
      {"a byte order mark on every value, both orders", 4, "TIT2",
       ToBytes({1, 0xFE, 0xFF, 0, 'a', 0, 0, 0xFF, 0xFE, 'b', 0}), 0, "TIT2 text enc=1 values=a|b"},
      {"a value without mark keeps the order before it", 3, "TPE1",
       ToBytes({1, 0xFE, 0xFF, 0, 'a', 0, 0, 0, 'b'}), 0, "TPE1 text enc=1 values=a|b"},
      {"a trailing terminator", 3, "TALB", ToBytes({0, 'x', 'y', 0}), 0, "TALB text enc=0 values=xy"},
      {"UTF-16 big endian", 4, "TIT3", ToBytes({2, 0x03, 0xA9, 0, 0, 0, 'z'}), 0, "TIT3 text enc=2 values=Ω|z"},
      {"a comment without terminator behind its description", 3, "COMM",
       ToBytes({0, 'd', 'e', 'u', 'n', 'o', 't', 'e'}), 0, "COMM comment enc=0 lang=deu desc=note text="},
      {"a comment keeps the values behind its first", 3, "COMM", ToBytes({0, 'e', 'n', 'g', 0, 'a', 0, 'b', 0}),
       0, std::string("COMM comment enc=0 lang=eng desc= text=a\0b", 42)},
      {"a private frame without the owner's terminator stays raw", 4, "PRIV", ToBytes({'o', 'w'}), 0,
       "PRIV raw 6F 77"},
      {"an empty play counter stays raw", 3, "PCNT", {}, 0, "PCNT raw "},
      {"user text with a value left empty", 4, "TXXX", ToBytes({3, 'k', 0, 0, 'v'}), 0,
       "TXXX user_text enc=3 desc=k values=|v"},
      {"a picture of version 2.2 names its image format", 2, "PIC",
       ToBytes({0, 'J', 'P', 'G', 3, 'c', 0, 0xFF, 0xD8}), 0, "PIC picture enc=0 mime=JPG type=3 desc=c data=2"},
      {"a popularimeter without counter", 3, "POPM", ToBytes({'m', 0, 5}), 0,
       "POPM popm email=m rating=5 counter=none"},
      {"a play counter of eight bytes", 4, "PCNT", ToBytes({1, 0, 0, 0, 0, 0, 0, 2}), 0,
       "PCNT counter 72057594037927938"},
      {"a play counter beyond 64 bits stays raw", 4, "PCNT", ToBytes({1, 0, 0, 0, 0, 0, 0, 0, 2}), 0,
       "PCNT raw 01 00 00 00 00 00 00 00 02"},
      {"a URL with bytes behind a zero", 3, "WCOM", ToBytes({'u', 0, 'x'}), 0, "WCOM url u"},
      {"an unknown encoding stays raw", 4, "TIT2", ToBytes({7, 'a'}), 0, "TIT2 raw 07 61"},
      {"an empty text frame stays raw", 3, "TIT2", {}, 0, "TIT2 raw "},
      {"a comment too short for its language stays raw", 3, "COMM", ToBytes({0, 'e', 'n'}), 0,
       "COMM raw 00 65 6E"},
      {"a compressed frame stays raw", 3, "TIT2", ToBytes({0, 0, 0, 9, 0x78, 0x9C, 1, 2}), 0x80,
       "TIT2 raw 00 00 00 09 78 9C 01 02"},
      {"an unsynchronised frame reads undone", 4, "PRIV", ToBytes({'o', 0, 0xFF, 0x00, 0xE0}), 0x02,
       "PRIV owned owner=o data=FF E0"},
      {"a chapter without embedded frames", 4, "CHAP",
       ToBytes({'c', 0, 0, 0, 0, 1, 0, 0, 0, 2, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 3}), 0,
       "CHAP chapter id=c 1-2 offsets=4294967295-3"},
      {"a chapter too short for its times stays raw", 4, "CHAP", ToBytes({'c', 0, 0, 0}), 0,
       "CHAP raw 63 00 00 00"},
      {"an unknown frame", 3, "XYZW", ToBytes({1, 2}), 0, "XYZW raw 01 02"},
  };
  for (const HandMadeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto frame = ReadFrame(c.version, c.id, c.body, c.formatFlags);
    const std::string stored = BodyOf(*frame);
    const auto view = ReadFrameView(*frame);
    // The stored body is read once before any view writes back, so it is the reference for both
    // comparisons below.
    EXPECT_EQ(Describe(*view), c.expected);
    EXPECT_EQ(Hex(view->Body()), Hex(stored));
    // The header is copied before WriteTo to show that writing an unchanged view leaves the flag
    // bytes alone as well as the body.
    const TBuffer header = frame->Header();
    ASSERT_EQ(view->WriteTo(*frame), TViewError::None);
    EXPECT_EQ(Hex(BodyOf(*frame)), Hex(stored));
    EXPECT_EQ(frame->Header(), header)
        << "an unchanged view leaves the flags alone";
    // A raw view of a typed frame reads back typed once its bytes are plain.
    if (view->Kind() != TFrameViewKind::Raw) ExpectCanonicalRoundTrip(*view);
  }
}

// Three different failures on the same view: another frame kind gives WrongKind, a compressed body
// gives Unparsable, and a body too short for the language gives BadLayout. After all three, the
// view still holds its constructor fields (enc=3 being the encoding this v2.4 view chose) and is
// still Changed, as a view built in code starts out.
TEST(FrameView, ReadingTheWrongKindFailsAndKeepsTheView) {
  TCommentFrameView comment("COMM", 4, "eng", u"d", u"t");
  const auto frame = ReadFrame(4, "TIT2", ToBytes({0, 'a'}), 0);
  EXPECT_EQ(comment.ReadFrom(*frame), TViewError::WrongKind);
  const auto compressed = ReadFrame(3, "COMM", ToBytes({0, 0, 0, 9, 0x78}), 0x80);
  EXPECT_EQ(comment.ReadFrom(*compressed), TViewError::Unparsable);
  const auto shortComment = ReadFrame(3, "COMM", ToBytes({0, 'e'}), 0);
  EXPECT_EQ(comment.ReadFrom(*shortComment), TViewError::BadLayout);
  EXPECT_EQ(Describe(comment), "COMM comment enc=3 lang=eng desc=d text=t");
  EXPECT_TRUE(comment.Changed());
}

TEST(FrameView, AChangedViewReplacesTheBodyAndClearsWhatDescribedTheOldOne) {
  // The body carries FF 00 under the unsynchronisation flag 0x02, so the rewrite must also clear
  // that flag.
  const auto frame = ReadFrame(4, "TIT2", ToBytes({0, 'a', 0xFF, 0x00}), 0x02);
  auto view = ReadFrameView(*frame);
  auto* text = dynamic_cast<TTextFrameView*>(view.get());
  ASSERT_NE(text, nullptr);
  text->SetValues({u"Grüße", u"☃"});
  EXPECT_TRUE(view->Changed());
  ASSERT_EQ(view->WriteTo(*frame), TViewError::None);
  // In the expected body below, the values are separated by one zero with no terminator after the
  // last. The literal is split before "e" because a hex escape would otherwise absorb that hex
  // digit; 1 encoding byte + 2 + 2 + 2 + 1 + 1 + 3 = 12 bytes.
  EXPECT_FALSE(frame->GetFlagUnsynchronisation());
  // Latin-1 cannot hold the snowman: UTF-8 in version 2.4.
  EXPECT_EQ(Hex(BodyOf(*frame)), Hex(std::string("\x03Gr\xC3\xBC\xC3\x9F" "e\0\xE2\x98\x83", 12)));
}

TEST(FrameView, EncodingsAreThoseTheVersionKnows) {
  // The version and wanted encoding go to the constructor; stored is the first body byte, which is
  // the encoding actually written.
  struct Case {
    uint8_t version;
    uint8_t wanted;
    std::u16string text;
    uint8_t stored;
  };
  // The last row shows that a wanted encoding the version knows is kept even when Latin-1 could
  // hold the text.
  const Case cases[] = {
      {3, 3, u"a", 3 - 3},  // UTF-8 is unknown to 2.3: Latin-1 holds the text
      {3, 0, u"Ω", 1},      // Latin-1 cannot: UTF-16 in 2.3
      {4, 0, u"Ω", 3},      // and UTF-8 in 2.4
      {4, 2, u"Ω", 2},      // the wanted one when it can
      {2, 1, u"a", 1},
  };
  for (const Case& c : cases) {
    // Version 2 uses the three-character title identifier.
    TTextFrameView view(c.version == 2 ? "TT2" : "TIT2", c.version, {c.text}, c.wanted);
    EXPECT_EQ(uint8_t(view.Body()[0]), c.stored) << int(c.version) << " " << int(c.wanted);
  }
}

}  // namespace
