// tonleim-tag remove: takes the chosen tags out of files.
#include "tonleim-tag/CommandLine.h"
#include "tonleim-tag/EditCommands.h"
#include "tonleim-tag/FileChanges.h"
#include "tonleim-tag/FileList.h"
#include "tonleim-tag/Help.h"
#include "tonleim-tag/TagTool.h"

using namespace tagwerk;

namespace tagtool {

int RemoveCommand(const std::vector<std::string>& arguments, ToolOutput& io) {
  const ParsedCommandLine line = ParseCommandLine(
      arguments, {{"help"}, {"v1"}, {"v2"}, {"both"}, {"dry-run"}, {"recursive"}});
  if (line.Has("help")) {
    io.out << RemoveHelp();
    return kExitSuccess;
  }
  if (line.error) return UsageError(io, "remove", *line.error);
  if (line.operands.empty()) return UsageError(io, "remove", "no file given");
  // Adding the booleans counts how many of the three options were given, so any two of them are
  // refused.
  if (line.Has("v1") + line.Has("v2") + line.Has("both") > 1)
    return UsageError(io, "remove", "--v1, --v2 and --both exclude each other");

  // Without --v1, --v2 or --both, both flags stay true and both tags are removed. --v1 clears v2,
  // so only the ID3v1 tag goes, and --v2 the reverse. --both alone leaves both true.
  const bool v1 = !line.Has("v2"), v2 = !line.Has("v1");
  const auto entries = ListFiles(line.operands, line.Has("recursive"));
  return ChangeListedFiles(io, entries, [&](const std::string& path, ToolOutput& shown) {
    return ChangeFile(path, line.Has("dry-run"), shown, [&](TMP3File&, TagEditor&, TagWrites& writes) {
      // The edit only marks the removals in writes and changes no frame itself.
      writes.removeV1 = v1;
      writes.removeV2 = v2;
      // An empty optional reports no problem for this file.
      return std::optional<std::string>();
    });
  });
}

}  // namespace tagtool
