// tonleim-tag copy: gives files the tags of another.
#include "tagwerk/platform/Files.h"
#include "tagwerk/platform/Text.h"
#include "tonleim-tag/CommandLine.h"
#include "tonleim-tag/Document.h"
#include "tonleim-tag/EditCommands.h"
#include "tonleim-tag/FileChanges.h"
#include "tonleim-tag/FileList.h"
#include "tonleim-tag/FileReport.h"
#include "tonleim-tag/Help.h"
#include "tonleim-tag/TagTool.h"

using namespace tagwerk;

namespace tagtool {

int CopyCommand(const std::vector<std::string>& arguments, ToolOutput& io) {
  // Only flags are accepted here; "-h" and "-r" work because "help" and "recursive" are among
  // them.
  const ParsedCommandLine line =
      ParseCommandLine(arguments, {{"help"}, {"dry-run"}, {"recursive"}});
  // Help is checked before the parse error, so a command line that has a mistake but also --help
  // still prints the help.
  if (line.Has("help")) {
    io.out << CopyHelp();
    return kExitSuccess;
  }
  if (line.error) return UsageError(io, "copy", *line.error);
  if (line.operands.size() < 2) return UsageError(io, "copy", "needs SOURCE and at least one TARGET");

  const std::string& source = line.operands.front();
  LibraryMessages messages;
  TMP3File file;
  // A directory is refused by name before the read, with its own message.
  if (platform::DirectoryExists(platform::Utf8ToU16(source)))
    return FileError(io, source, "is a directory");
  const TAudioError result = file.ReadFromFile(platform::Utf8ToU16(source));
  // The source is read as show reads a file: a refused recovery record and
  // the library's own reason are named, a restored file is reported.
  if (result == FileErr_NoFile || result == FileErr_FileOpenR || EndsInsideTag(file))
    return FileError(io, source, ReadErrorLine(file, source, result, messages));
  // Notices are reported before the failure check below, so a restored file is reported even when
  // nothing is copied.
  ReportFileNotices(io, source, file);
  // A source without any tag is accepted, and its report is still imported into every target.
  if (result != FileErr_None && result != Mp3ERR_NoTag)
    return FileError(io, source, messages.With(AudioErrorText(result)) + "; nothing was copied");
  // The report is built once and imported into each target.
  const Json report = ReportFile(file, source, result);

  // Every operand after the first is a target, expanded by ListFiles into the files to change.
  const std::vector<std::string> targets(line.operands.begin() + 1, line.operands.end());
  const auto entries = ListFiles(targets, line.Has("recursive"));
  return ChangeListedFiles(io, entries, [&](const std::string& path, ToolOutput& shown) {
    // The source named among the targets is skipped and counts as a success.
    if (SameFile(path, source)) return std::optional<std::string>();  // it has its tags already
    return ChangeFile(path, line.Has("dry-run"), shown,
                      [&](TMP3File& target, TagEditor& editor, TagWrites& writes) {
                        return ImportDocument(target, editor, report, writes);
                      });
  });
}

}  // namespace tagtool
