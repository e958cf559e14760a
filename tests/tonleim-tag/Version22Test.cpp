// set, remove and copy on files whose tag is ID3v2.2: the options name the
// frames of the later versions; the tag stays ID3v2.2 wherever every frame
// has a form there, and becomes ID3v2.3, said on standard error, where not.
#include <gtest/gtest.h>

#include <cstdlib>

#include "test_util/ID3v2Builder.h"
#include "test_util/MpegFrames.h"
#include "test_util/TempDir.h"
#include "tonleim-tag/InProcessTool.h"
#include "tonleim-tag/Json.h"

namespace tagtool {
namespace {

using test_util::ToString;

std::string Audio() {
  return test_util::MpegFrames(test_util::Cbr128(), test_util::kCbr128Length, 40);
}

// A tag as iTunes wrote them: title, year and a JPEG cover.
std::string Version22Tag() {
  // Three-character frame ids and 32 bytes of padding; the PIC body holds a three-character image
  // format rather than a MIME type.
  return ToString(test_util::ID3v2TagBuilder(2)
                      .Frame("TT2", std::string("\x00" "Alt", 4))
                      .Frame("TYE", std::string("\x00" "1999", 5))
                      .Frame("PIC", std::string("\x00" "JPG\x03" "\x00" "\xFF\xD8\xFF\xD9", 10))
                      .Padding(32)
                      .Build());
}

// The first value a frame's content holds: text, MIME type or user text.
std::string FirstValue(const Json& content) {
  // Text may be one string or a list; only its first entry counts.
  if (content.contains("text"))
    return content["text"].is_array() ? content["text"][0].get<std::string>()
                                      : content["text"].get<std::string>();
  if (content.contains("mime")) return content["mime"];
  if (content.contains("value")) return content["value"][0];
  // Frames with none of these keys give an empty value, so their line is the id followed by a
  // space.
  return {};
}

// "ID FIRST-VALUE" for every frame, in file order.
std::vector<std::string> FrameLines(const Json& file) {
  std::vector<std::string> lines;
  for (const auto& frame : file["id3v2"]["frames"])
    lines.push_back(frame["id"].get<std::string>() + " " + FirstValue(frame["content"]));
  return lines;
}

class Version22Test : public ::testing::Test {
 protected:
  // Each test starts from a fresh ID3v2.2 file in its own temporary directory.
  void SetUp() override { test_util::WriteFile(Book(), Version22Tag() + Audio()); }
  std::string Book() const { return dir_.Path("old.mp3"); }
  Json Report(const std::string& path) const {
    return Json::parse(Tool({"show", "--json", path}).out)["files"][0];
  }
  test_util::TempDir dir_;
};

TEST_F(Version22Test, SetKeepsVersion22WhereEveryFrameFits) {
  test_util::WriteFile(dir_.Path("cover.png"),
                       std::string("\x89PNG\r\n\x1A\n" "data" "IEND\xAE\x42\x60\x82", 20));
  // Every option here has an ID3v2.2 frame to map to, so set must keep the version and write
  // nothing to standard error.
  const ToolRun run = Tool({"set", "--title", "Neu", "--year", "2024-05-01", "--comment", "Hallo",
                            "--txxx", "MOOD=ruhig", "--picture", dir_.Path("cover.png"),
                            "--picture-description", "hinten", Book()});
  ASSERT_EQ(run.status, kExitSuccess) << run.err;
  EXPECT_EQ(run.err, "");
  const Json file = Report(Book());
  EXPECT_EQ(file["id3v2"]["version"], "2.2.0");
  // 2024-05-01 is split: the year 2024 goes into TYE, day and month as 0105 into TDA; the new
  // frames follow the three existing ones, and the new picture's format shows as PNG beside the
  // old JPG.
  EXPECT_EQ(FrameLines(file), (std::vector<std::string>{"TT2 Neu", "TYE 2024", "PIC JPG",
                                                          "TDA 0105", "COM Hallo", "TXX ruhig",
                                                          "PIC PNG"}));
  // Read back through fields, TYE and TDA are joined into the full date again.
  EXPECT_EQ(file["fields"]["year"], "2024-05-01");
}

TEST_F(Version22Test, AFrameWithoutVersion22FormMakesItVersion23AndSaysSo) {
  // TSST has no ID3v2.2 form, so the whole tag is rewritten as ID3v2.3 and the reason named on
  // standard error, with success as exit status.
  const ToolRun run = Tool({"set", "--frame", "TSST=Teil eins", Book()});
  ASSERT_EQ(run.status, kExitSuccess) << run.err;
  EXPECT_EQ(run.err, "tonleim-tag: " + Book() +
                         ": the ID3v2.2 tag was written as ID3v2.3: frame TSST has no ID3v2.2 counterpart\n");
  const Json file = Report(Book());
  EXPECT_EQ(file["id3v2"]["version"], "2.3.0");
  // Every old frame takes its ID3v2.3 id, and the picture format JPG becomes the MIME type
  // image/jpeg.
  EXPECT_EQ(FrameLines(file),
            (std::vector<std::string>{"TIT2 Alt", "TYER 1999", "APIC image/jpeg", "TSST Teil eins"}));
}

TEST_F(Version22Test, RemoveAndCopyBothWays) {
  const std::string plain = dir_.Path("plain.mp3");
  test_util::WriteFile(plain, Audio());
  // Copying into a file without a tag carries over the source's version as well as its frames.
  ToolRun run = Tool({"copy", Book(), plain});
  ASSERT_EQ(run.status, kExitSuccess) << run.err;
  EXPECT_EQ(Report(plain)["id3v2"]["version"], "2.2.0");
  EXPECT_EQ(FrameLines(Report(plain)), FrameLines(Report(Book())));

  const std::string newer = dir_.Path("newer.mp3");
  test_util::WriteFile(newer, test_util::ID3v2TitleTag("Neu", 16) + Audio());
  run = Tool({"copy", newer, Book()});
  ASSERT_EQ(run.status, kExitSuccess) << run.err;
  // Copying from a file with only a title replaces the whole frame list: the old year and picture
  // are gone, and the title keeps its later id TIT2.
  EXPECT_EQ(FrameLines(Report(Book())), std::vector<std::string>{"TIT2 Neu"});

  run = Tool({"remove", plain});
  ASSERT_EQ(run.status, kExitSuccess) << run.err;
  // Removing the copied tag gives back exactly the audio bytes, with no header or padding left
  // behind.
  EXPECT_EQ(test_util::ReadFile(plain), Audio());
}

#ifndef _WIN32
TEST_F(Version22Test, MutagenReadsTheEditedTag) {
  // std::system returns nonzero when the interpreter or the module is missing, and the test is
  // then skipped instead of failing.
  if (std::system("/usr/bin/python3 -c 'import mutagen' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "mutagen for /usr/bin/python3 missing";
  ASSERT_EQ(Tool({"set", "--title", "Neu \u0416", "--artist", "Band", Book()}).status, kExitSuccess);
  // mutagen hands ID3v2.2 frames over under their ID3v2.4 ids by default, which is why the script
  // asks for TIT2, TPE1 and TDRC while t.version still gives the file's own version.
  test_util::WriteFile(dir_.Path("check.py"),
                       "import sys\n"
                       "from mutagen.id3 import ID3\n"
                       "t = ID3(sys.argv[1])\n"
                       "print(t.version, t['TIT2'].text[0], t['TPE1'].text[0], t['TDRC'].text[0],\n"
                       "      t.getall('APIC')[0].mime)\n");
  const std::string command = "/usr/bin/python3 '" + dir_.Path("check.py") + "' '" + Book() +
                              "' > '" + dir_.Path("out.txt") + "' 2>&1";
  // Standard error goes into the same file, so a Python traceback shows up in the comparison
  // below.
  EXPECT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(test_util::ReadFile(dir_.Path("out.txt")), "(2, 2, 0) Neu Ж Band 1999 image/jpeg\n");
}
#endif

}  // namespace
}  // namespace tagtool
