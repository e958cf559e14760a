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

// The report with its frames written one by one where the frame list
// belongs.
void WriteJsonReport(std::ostream& out, Json& report, TID3v2Tag& tag) {
  if (!report["id3v2"].contains("frames")) {
    out << DumpReport(report);
    return;
  }
  const std::string name = Placeholder("frames");
  report["id3v2"]["frames"] = name;
  const std::string text = DumpReport(report);
  const std::string mark = Dump(Json(name));
  const size_t at = text.find(mark);
  if (at == std::string::npos) {
    out << text;
    return;
  }
  out.write(text.data(), static_cast<std::streamsize>(at));
  out << "[";
  bool first = true;
  for (auto& frame : tag.Frames()) {
    Json one = ReportFrame(*frame);
    out << (first ? "\n" : ",\n") << DumpReport(one);
    first = false;
  }
  out << "]";
  out.write(text.data() + at + mark.size(), static_cast<std::streamsize>(text.size() - at - mark.size()));
}

}  // namespace

std::optional<std::string> ReadToShow(TMP3File& file, const std::string& path,
                                      TAudioError& result, const LibraryMessages& messages) {
  if (platform::DirectoryExists(platform::Utf8ToU16(path))) return std::string("is a directory");
  result = file.ReadFromFile(platform::Utf8ToU16(path));
  if (result == FileErr_NoFile || result == FileErr_FileOpenR || EndsInsideTag(file))
    return ReadErrorLine(file, result, messages);
  return std::nullopt;
}

int ShowCommand(const std::vector<std::string>& arguments, ToolOutput& io) {
  const ParsedCommandLine line = ParseCommandLine(arguments, {{"help"}, {"json"}});
  if (line.Has("help")) {
    io.out << ShowHelp();
    return kExitSuccess;
  }
  if (line.error) return UsageError(io, "show", *line.error);
  if (line.operands.empty()) return UsageError(io, "show", "no file given");

  // Each report goes out as soon as it is made, so memory stays that of one
  // file however many are shown.
  const bool json = line.Has("json");
  if (json) io.out << "{\"files\": [\n";
  int status = kExitSuccess;
  bool first = true;
  for (const std::string& path : line.operands) {
    LibraryMessages messages;
    TMP3File file;
    TAudioError result = FileErr_None;
    Json report;
    if (const auto problem = ReadToShow(file, path, result, messages)) {
      status = FileError(io, path, *problem);
      if (!json) continue;
      report = ReportPath(path);
      report["error"] = *problem;
      io.out << (first ? "" : ",\n") << Dump(report);
      first = false;
      continue;
    }
    ReportFileNotices(io, path, file);
    report = ReportFile(file, path, result, false);
    if (json) {
      io.out << (first ? "" : ",\n");
      first = false;
      WriteJsonReport(io.out, report, file.ID3v2Tag());
    } else {
      RenderText(io.out, report, [&](std::ostream& out) {
        for (auto& frame : file.ID3v2Tag().Frames()) RenderFrame(out, ReportFrame(*frame));
      });
    }
  }
  if (json) io.out << "\n]}\n";
  return status;
}

}  // namespace tagtool
