// The files a command works on, from its operands: files as given, folders
// (with -r) searched for MP3 files below them.
#pragma once

#include <string>
#include <vector>

namespace tagtool {

struct FileListEntry {
  std::string path;
  std::string problem;  // set when the operand cannot be worked on
};

// Folders without `recursive` come back with a problem; with it, every file
// below them whose name ends in ".mp3" (any case), sorted by name.
std::vector<FileListEntry> ListFiles(const std::vector<std::string>& operands, bool recursive);

}  // namespace tagtool
