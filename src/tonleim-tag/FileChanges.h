// The loop of every command that changes files (set, remove, copy,
// chapters, loudness --write/--apply/--undo): the files are changed on
// several threads at once, so the file system commits their flushes
// together, while everything each change prints goes out in the order the
// files were given, exactly as if they had been changed one after the other.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tonleim-tag/FileList.h"
#include "tonleim-tag/TagTool.h"

namespace tagtool {

// Changes the file `index` names; writes its messages on `io` and gives the
// problem for the file's error line, or nothing.
using ChangeOneFile = std::function<std::optional<std::string>(size_t index, ToolOutput& io)>;

class FileChanges {
 public:
  // `paths` are the files in the order given; the same file named twice, or
  // under two names (a hard link, a symbolic link), is changed by one
  // change after the other in that order, never by two at once.
  explicit FileChanges(std::vector<std::string> paths);

  // Runs `change` for every file and gives kExitFailure when any of them
  // gave a problem (written as "tonleim-tag: PATH: PROBLEM" on io.err at the
  // file's turn), else kExitSuccess. With `progress` the files are counted
  // on a terminal (FileProgress). Once Ctrl+C (SIGTERM, SIGHUP) arrives no
  // further change begins; those under way finish, their messages go out,
  // and then the signal ends the process as before.
  int Run(ToolOutput& io, const ChangeOneFile& change, bool progress = true);

  // The file changed before `index` that is the same file, or -1.
  ptrdiff_t EarlierSameFile(size_t index) const { return earlier_[index]; }

 private:
  std::vector<std::string> paths_;
  std::vector<ptrdiff_t> earlier_;
};

// The loop of set, remove, copy and chapters: each listed file that has a
// problem gets its error line at its turn, every other one is changed by
// `change` (called with the file's path), counted on a terminal when
// `progress` is set.
int ChangeListedFiles(
    ToolOutput& io, const std::vector<FileListEntry>& entries,
    const std::function<std::optional<std::string>(const std::string& path, ToolOutput& io)>& change,
    bool progress = true);

}  // namespace tagtool
