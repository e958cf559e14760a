// The error lines of tonleim-tag name what failed and why, checked on the
// real thing: a named pipe, a link loop, a file another program holds
// locked, a frame too large for its tag's version.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "tagwerk/platform/Files.h"
#include "tagwerk/platform/Text.h"
#include "test_util/ID3v2Builder.h"
#include "test_util/MpegFrames.h"
#include "test_util/TempDir.h"
#include "tonleim-tag/FrameCodec.h"
#include "tonleim-tag/InProcessTool.h"
#include "tonleim-tag/Json.h"

namespace tagtool {
namespace {

std::string Audio() {
  return test_util::MpegFrames(test_util::Cbr128(), test_util::kCbr128Length, 40);
}

// The commands that read a file first, each with the file last.
std::vector<std::vector<std::string>> ReadingCommands(const std::string& path) {
  return {{"show", path},         {"show", "--json", path},     {"set", "--title", "x", path},
          {"remove", path},       {"chapters", path},           {"copy", path, path + ".other"},
          {"extract-picture", path, "-"}};
}

#ifndef _WIN32
TEST(MessagesTest, ANamedPipeAndALinkLoopAreNamedSoNotMissing) {
  test_util::TempDir dir;
  const std::string pipe = dir.Path("pipe.mp3"), loop = dir.Path("loop.mp3"),
                    dangling = dir.Path("dangling.mp3");
  // Opening a FIFO for reading with a plain blocking open waits for a writer, so a command that
  // opened the pipe before checking the file type would hang this test rather than fail it.
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // The link names itself, relative to its own directory, so resolving it fails with ELOOP; the
  // expected message embeds strerror(ELOOP) so it matches the platform's own wording.
  ASSERT_EQ(symlink("loop.mp3", loop.c_str()), 0);
  // A link whose target does not exist must read like a missing file, not like a link problem.
  ASSERT_EQ(symlink("nowhere.mp3", dangling.c_str()), 0);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {pipe, "is no ordinary file (a named pipe, a device or a socket); it was left alone"},
      {loop, std::string("cannot be opened for reading: ") + std::strerror(ELOOP)},
      {dangling, "no such file"},
  };
  for (const auto& [path, problem] : cases) {
    // Each command is its own tool call, and copy's source and extract-picture's input are the
    // path under test, so every one must fail on it like the others.
    for (const auto& arguments : ReadingCommands(path)) {
      SCOPED_TRACE(arguments.front() + " " + path);
      const ToolRun run = Tool(arguments);
      EXPECT_EQ(run.status, kExitFailure);
      // find, not equality: the whole line, with prefix, path, reason and newline, must appear,
      // while other output on standard error is allowed.
      EXPECT_NE(run.err.find("tonleim-tag: " + path + ": " + problem + "\n"), std::string::npos)
          << run.err;
    }
  }
  // After every command has run, the pipe must still be a FIFO, so no command has replaced it with
  // a regular file.
  struct stat status {};
  ASSERT_EQ(stat(pipe.c_str(), &status), 0);
  EXPECT_TRUE(S_ISFIFO(status.st_mode));
}
#endif

TEST(MessagesTest, AFileAnotherProgramHoldsLockedIsNamedSoByEveryCommand) {
  test_util::TempDir dir;
  const std::string path = dir.Path("locked.mp3");
  const std::string before = test_util::ID3v2TitleTag("Alt", 16) + Audio();
  test_util::WriteFile(path, before);
  // Held open through the whole loop so every command meets it; ReadWrite access with Exclusive
  // sharing is the case the tool must name as another program's lock.
  const auto lock = tagwerk::platform::OpenFile(tagwerk::platform::Utf8ToU16(path),
                                                tagwerk::platform::Access::ReadWrite,
                                                tagwerk::platform::Sharing::Exclusive);
  ASSERT_GE(lock.fd, 0);
  for (const auto& arguments : ReadingCommands(path)) {
    SCOPED_TRACE(arguments.front());
    const ToolRun run = Tool(arguments);
    EXPECT_EQ(run.status, kExitFailure);
    EXPECT_NE(run.err.find("another program has it open and locked"), std::string::npos) << run.err;
  }
  // Closed before the content check so reading the file back cannot meet the lock; equal bytes
  // show that no command wrote to it.
  tagwerk::platform::CloseFile(lock.fd);
  EXPECT_EQ(test_util::ReadFile(path), before);
}

// A picture of 16 MiB is more than an ID3v2.2 frame's three size bytes
// can give: set moves such a tag to ID3v2.3, a document that asks for
// version 2.2 is refused by name (the library alone called it an
// unexpected failure).
TEST(MessagesTest, AFrameTooLargeForID3v22IsNamed) {
  test_util::TempDir dir;
  const std::string path = dir.Path("old.mp3");
  // A version 2 builder gives an ID3v2.2 tag with one title frame and 16 bytes of padding.
  const std::string tag = test_util::ToString(test_util::ID3v2TagBuilder(2)
                                                  .Frame("TT2", std::string("\x00" "Alt", 4))
                                                  .Padding(16)
                                                  .Build());
  const std::string before = tag + Audio();
  test_util::WriteFile(path, before);
  // image.size() is 4 + (16777216 - 8) + 2 = 16777214; the PIC frame adds one encoding byte, the
  // three-character format, the picture type and the empty description's terminator, 6 bytes,
  // giving the 16777220 in the messages, above the 16777215 that three size bytes can count.
  const std::string image = "\xFF\xD8\xFF\xE0" + std::string(16 * 1024 * 1024 - 8, '\0') + "\xFF\xD9";

  // The report of the one file becomes the edit document, so the existing TT2 frame is kept and
  // only the picture is appended.
  Json document = Json::parse(Tool({"show", "--json", path}).out)["files"][0];
  document["id3v2"]["frames"].push_back(
      Json{{"id", "PIC"},
           {"content", {{"mime", "JPG"}, {"picture_type", 3}, {"description", ""},
                        {"data_base64", ToBase64(image)}}}});
  // set --from-json takes the same shape show --json writes: an object whose "files" array holds
  // one entry per file.
  test_util::WriteFile(dir.Path("doc.json"), Dump(Json{{"files", Json::array({document})}}));
  ToolRun run = Tool({"set", "--from-json", dir.Path("doc.json"), path});
  EXPECT_EQ(run.status, kExitFailure);
  EXPECT_EQ(run.err, "tonleim-tag: " + path + ": frame PIC holds 16777220 bytes, more than the 16 MiB "
                     "an ID3v2.2 frame can hold\n");
  // Refused means untouched: the file keeps its exact bytes.
  EXPECT_EQ(test_util::ReadFile(path), before);

  test_util::WriteFile(dir.Path("cover.jpg"), image);
  // The same picture given through --picture is not refused: set converts the tag instead, reports
  // that on standard error and still exits with success.
  run = Tool({"set", "--picture", dir.Path("cover.jpg"), path});
  ASSERT_EQ(run.status, kExitSuccess) << run.err;
  EXPECT_EQ(run.err, "tonleim-tag: " + path + ": the ID3v2.2 tag was written as ID3v2.3: frame PIC "
                     "holds 16777220 bytes, more than the 16 MiB an ID3v2.2 frame can hold\n");
  const Json after = Json::parse(Tool({"show", "--json", path}).out)["files"][0];
  EXPECT_EQ(after["id3v2"]["version"], "2.3.0");
  // Index 1 because the converted title frame keeps first place and the picture follows it; its
  // size is the picture bytes alone, without the frame's other fields.
  EXPECT_EQ(after["id3v2"]["frames"][1]["content"]["size"], image.size());
}

}  // namespace
}  // namespace tagtool
