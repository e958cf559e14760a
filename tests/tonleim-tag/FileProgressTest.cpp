#include "tonleim-tag/FileProgress.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tagtool {
namespace {

// Three files, a message for the first one on each stream: the progress
// goes before every message, so that each stands on a line of its own.
std::string WorkThrough(bool errIsTerminal, size_t files, std::string& out) {
  std::ostringstream outStream, errStream;
  ToolOutput io{outStream, errStream, errIsTerminal};
  {
    FileProgress progress(io, files);
    for (size_t i = 0; i < files; ++i) {
      progress.Next();
      if (i == 0) {
        progress.Output().err << "tonleim-tag: a.mp3: not changed\n";
        progress.Output().out << "a.mp3:\n";
      }
    }
  }
  out = outStream.str();
  return errStream.str();
}

TEST(FileProgress, CountsFilesOnATerminalAndClearsItBeforeEveryMessage) {
  const std::string blank = "\r" + std::string(12, ' ') + "\r";
  struct Case {
    const char* name;
    bool terminal;
    size_t files;
    std::string err;
  } const cases[] = {
      {"terminal", true, 3,
       "\r1 of 3 files" + blank + "tonleim-tag: a.mp3: not changed\n\r2 of 3 files\r3 of 3 files" + blank},
      {"no terminal", false, 3, "tonleim-tag: a.mp3: not changed\n"},
      {"one file", true, 1, "tonleim-tag: a.mp3: not changed\n"},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(WorkThrough(c.terminal, c.files, out), c.err) << c.name;
    EXPECT_EQ(out, "a.mp3:\n") << c.name;
  }
}

}  // namespace
}  // namespace tagtool
