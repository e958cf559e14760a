// tonleim-tag remove: takes the chosen tags out of a file.
#include "services/Interruptions.h"
#include "tagwerk/platform/Text.h"
#include "tonleim-tag/CommandLine.h"
#include "tonleim-tag/EditCommands.h"
#include "tonleim-tag/Help.h"
#include "tonleim-tag/TagTool.h"

using namespace tagwerk;

namespace tagtool {

int RemoveCommand(const std::vector<std::string>& arguments, ToolOutput& io) {
  const ParsedCommandLine line =
      ParseCommandLine(arguments, {{"help"}, {"v1"}, {"v2"}, {"both"}});
  if (line.Has("help")) {
    io.out << RemoveHelp();
    return kExitSuccess;
  }
  if (line.error) return UsageError(io, "remove", *line.error);
  if (line.operands.empty()) return UsageError(io, "remove", "no file given");
  if (line.operands.size() > 1)
    return UsageError(io, "remove", "one file only, '" + line.operands[1] + "' is extra");
  if (line.Has("v1") + line.Has("v2") + line.Has("both") > 1)
    return UsageError(io, "remove", "--v1, --v2 and --both exclude each other");

  const std::string& path = line.operands.front();
  LibraryMessages messages;
  TMP3File file;
  if (const auto problem = ReadForChange(file, path, messages)) return FileError(io, path, *problem);
  ReportFileNotices(io, path, file);
  if (line.Has("v1")) file.SetTagDeleteMode(id3_del_v1);
  if (line.Has("v2")) file.SetTagDeleteMode(id3_del_v2);
  if (line.Has("both")) file.SetTagDeleteMode(id3_del_both);

  // Ctrl+C, SIGTERM and SIGHUP wait until the file is whole again.
  services::TInterruptionHold hold;
  const TAudioError result = file.RemoveFromFile(platform::Utf8ToU16(path));
  // A tag that is not there is already removed.
  if (result != FileErr_None && result != Mp3ERR_NoTag)
    return FileError(io, path, messages.With(AudioErrorText(result), file));
  ReportFileNotices(io, path, file);
  return kExitSuccess;
}

}  // namespace tagtool
