/*
 * Tests for list files: how raw bytes become UTF-16 text, chosen by a byte-order mark or by
 * content; how text splits into lines; and how a whole file is read into lines, with failures
 * thrown as exceptions. The first two are table-driven, and each case's name goes into the failure
 * message. Two Linux-only cases use /proc files to cover a file that reports size 0 but still
 * holds text, and a read that fails partway.
 */
#include "tonleim/ListFile.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tagwerk/platform/Text.h"
#include "tagwerk/support/Exceptions.h"
#include "test_util/TempDir.h"

using namespace tagwerk;

namespace {

struct DecodeCase {
  const char* name;
  std::string bytes;
  std::u16string text;
};

// Besides plain decoding, the cases pin down the edges: a mark picks the encoding and is dropped,
// an odd last byte of UTF-16 is discarded, and a mark with nothing after it gives empty text.
TEST(DecodeListText, ChoosesTheEncodingByMarkOrByContent) {
  const DecodeCase cases[] = {
      {"empty", "", u""},
      {"plain ASCII", "a.mp3", u"a.mp3"},
      {"UTF-8 mark is dropped", "\xEF\xBB\xBF\xC3\xA4", u"ä"},
#ifdef _WIN32
      // Windows text without a mark is in the ANSI code page (1252 here).
      {"UTF-8 without mark", "\xC3\xA4\xE2\x82\xAC", u"\u00C3\u00A4\u00E2\u201A\u00AC"},
#else
      {"UTF-8 without mark", "\xC3\xA4\xE2\x82\xAC", u"ä€"},
#endif
      {"invalid UTF-8 is Windows-1252", "\xE4\x80\x9F\x81\xFF", u"ä€Ÿ\u0081ÿ"},
      {"UTF-16 LE", std::string("\xFF\xFE\xE4\x00\xAC\x20", 6), u"ä€"},
      {"UTF-16 BE", std::string("\xFE\xFF\x00\xE4\x20\xAC", 6), u"ä€"},
      {"UTF-16 with an odd last byte", std::string("\xFF\xFE" "a\x00" "b", 5), u"a"},
      {"a mark alone", "\xFE\xFF", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeListText(c.bytes), c.text) << c.name;
}

struct LinesCase {
  const char* name;
  std::u16string text;
  std::vector<std::u16string> lines;
};

// A break at the very end starts no new line, but any break followed by text or another break
// does, so "\n\r\n\r" gives three empty lines.
TEST(SplitTextLines, EndsLinesAtCrLfCrAndLf) {
  const LinesCase cases[] = {
      {"empty", u"", {}},
      {"no line break", u"a", {u"a"}},
      {"final break starts no line", u"a\r\n", {u"a"}},
      {"all three kinds", u"a\r\nb\rc\nd", {u"a", u"b", u"c", u"d"}},
      {"empty lines stay", u"\n\r\n\r", {u"", u"", u""}},
      {"LF CR is two breaks", u"a\n\rb", {u"a", u"", u"b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitTextLines(c.text), c.lines) << c.name;
}

TEST(ReadListFileLines, ReadsTheFileAndFailsWithAnExceptionWhenItCannot) {
  test_util::TempDir dir;
  // The file begins with a UTF-8 mark and its last line has no break, so one read covers both the
  // dropped mark and an unterminated final line.
  test_util::WriteFile(dir.Path("l.txt"), "\xEF\xBB\xBFx\r\ny");
  EXPECT_EQ(ReadListFileLines(platform::Utf8ToU16(dir.Path("l.txt"))),
            (std::vector<std::u16string>{u"x", u"y"}));
  // A missing file throws Exception instead of returning an empty list.
  EXPECT_THROW(ReadListFileLines(platform::Utf8ToU16(dir.Path("missing.txt"))), Exception);
}

// Files under /proc are Linux's.
#ifndef _WIN32
TEST(ReadListFileLines, ReadsAFileThatReportsNoSizeToItsEnd) {
  test_util::TempDir dir;
  // Files under /proc report the size 0 and still hold text: here the
  // program's name and a line break.
  std::filesystem::create_symlink("/proc/self/comm", dir.Path("l.txt"));
  std::string name = test_util::ReadFile("/proc/self/comm");
  ASSERT_FALSE(name.empty());
  // Drops the trailing line break, because the splitter yields the name without it.
  name.pop_back();
  EXPECT_EQ(ReadListFileLines(platform::Utf8ToU16(dir.Path("l.txt"))),
            (std::vector<std::u16string>{platform::Utf8ToU16(name)}));
}

TEST(ReadListFileLines, AReadErrorIsAFailure) {
  test_util::TempDir dir;
  // Reading a process's memory from its start fails with an I/O error.
  std::filesystem::create_symlink("/proc/self/mem", dir.Path("l.txt"));
  // The failed read has to surface as EReadError, not as a short or empty list.
  EXPECT_THROW(ReadListFileLines(platform::Utf8ToU16(dir.Path("l.txt"))), EReadError);
}
#endif

}  // namespace
