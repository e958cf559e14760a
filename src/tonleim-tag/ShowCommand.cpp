// tonleim-tag show: one report per file, as text or as one JSON document.
#include "tagwerk/platform/Files.h"
#include "tagwerk/platform/Text.h"
#include "tonleim-tag/CommandLine.h"
#include "tonleim-tag/FileReport.h"
#include "tonleim-tag/Help.h"
#include "tonleim-tag/TagTool.h"
#include "tonleim-tag/TextReport.h"

using namespace tagwerk;

namespace tagtool {
namespace {

// Reads one file; on failure prints the error line and gives the problem.
std::optional<std::string> ReadProblem(TMP3File& file, const std::string& path,
                                       TAudioError& result, const LibraryMessages& messages) {
  if (platform::DirectoryExists(platform::Utf8ToU16(path))) return std::string("is a directory");
  result = file.ReadFromFile(platform::Utf8ToU16(path));
  if (result == FileErr_NoFile || result == FileErr_FileOpenR || EndsInsideTag(file))
    return ReadErrorLine(file, result, messages);
  return std::nullopt;
}

}  // namespace

int ShowCommand(const std::vector<std::string>& arguments, ToolOutput& io) {
  const ParsedCommandLine line = ParseCommandLine(arguments, {{"help"}, {"json"}});
  if (line.Has("help")) {
    io.out << ShowHelp();
    return kExitSuccess;
  }
  if (line.error) return UsageError(io, "show", *line.error);
  if (line.operands.empty()) return UsageError(io, "show", "no file given");

  const bool json = line.Has("json");
  Json document;
  document["files"] = Json::array();
  int status = kExitSuccess;
  for (const std::string& path : line.operands) {
    LibraryMessages messages;
    TMP3File file;
    TAudioError result = FileErr_None;
    if (const auto problem = ReadProblem(file, path, result, messages)) {
      status = FileError(io, path, *problem);
      if (json) document["files"].push_back(Json{{"path", path}, {"error", *problem}});
      continue;
    }
    ReportFileNotices(io, path, file);
    Json report = ReportFile(file, path, result);
    if (json) {
      document["files"].push_back(std::move(report));
    } else {
      io.out << RenderText(report);
    }
  }
  if (json) io.out << Dump(document) << "\n";
  return status;
}

}  // namespace tagtool
