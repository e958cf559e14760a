// tonleim-tag show: one report per file, as text or as one JSON document.
#include <algorithm>
#include <sstream>
#include <thread>

#include "tagwerk/platform/Files.h"
#include "tagwerk/platform/Text.h"
#include "tonleim-tag/CommandLine.h"
#include "tonleim-tag/FileReport.h"
#include "tonleim-tag/Help.h"
#include "tonleim-tag/OrderedWork.h"
#include "tonleim-tag/TagTool.h"
#include "tonleim-tag/TextReport.h"

using namespace tagwerk;

namespace tagtool {
namespace {

// The report with its frames written one by one where the frame list
// belongs.
void AppendJsonReport(std::string& out, Json& report, TID3v2Tag& tag) {
  if (!report["id3v2"].contains("frames")) {
    out += DumpReport(report);
    return;
  }
  const std::string name = Placeholder("frames");
  report["id3v2"]["frames"] = name;
  const std::string text = DumpReport(report);
  const std::string mark = Dump(Json(name));
  const size_t at = text.find(mark);
  if (at == std::string::npos) {
    out += text;
    return;
  }
  out.append(text, 0, at);
  out += "[";
  bool first = true;
  for (auto& frame : tag.Frames()) {
    out += first ? "\n" : ",\n";
    AppendFrameReport(out, *frame);
    first = false;
  }
  out += "]";
  out.append(text, at + mark.size());
}

}  // namespace

std::optional<std::string> ReadToShow(TMP3File& file, const std::string& path,
                                      TAudioError& result, const LibraryMessages& messages) {
  // A folder is no regular file: the read finds no file, and the error
  // line names what is there.
  result = file.ReadFromFile(platform::Utf8ToU16(path));
  if (result == FileErr_NoFile || result == FileErr_FileOpenR || EndsInsideTag(file))
    return ReadErrorLine(file, path, result, messages);
  return std::nullopt;
}

namespace {

// What showing one file gives: its report and its error lines.
struct ShownFile {
  std::string report;  // text, or the file's JSON object
  std::string errors;
  int status = kExitSuccess;
};

ShownFile ShowFile(const std::string& path, bool json) {
  std::ostringstream out, err;
  ToolOutput io{out, err};
  ShownFile shown;
  LibraryMessages messages;
  TMP3File file;
  TAudioError result = FileErr_None;
  if (const auto problem = ReadToShow(file, path, result, messages)) {
    shown.status = FileError(io, path, *problem);
    if (json) {
      Json report = ReportPath(path);
      report["error"] = *problem;
      out << Dump(report);
    }
  } else {
    ReportFileNotices(io, path, file);
    Json report = ReportFile(file, path, result, false);
    if (json) {
      // Built in one string: the report of a file with a cover is mostly
      // its picture, and a stream would copy it as it grows.
      shown.report.reserve(static_cast<size_t>(std::min<int64_t>(file.ID3v2TagSize(), 1 << 24)) / 3 * 4 + 4096);
      AppendJsonReport(shown.report, report, file.ID3v2Tag());
      shown.errors = std::move(err).str();
      return shown;
    } else {
      RenderText(out, report, [&](std::ostream& text) {
        for (auto& frame : file.ID3v2Tag().Frames()) RenderFrame(text, ReportFrame(*frame));
      });
    }
  }
  shown.report = std::move(out).str();
  shown.errors = std::move(err).str();
  return shown;
}

// Many files are read on every core; a few are not worth the threads.
size_t ReadingThreads(size_t files) {
  constexpr size_t kFewFiles = 4;
  if (files < kFewFiles) return 1;
  return std::max(1u, std::thread::hardware_concurrency());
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

  // Each report goes out as soon as it and those before it are made, so
  // memory holds the reports of a few files however many are shown.
  const bool json = line.Has("json");
  if (json) io.out << "{\"files\": [\n";
  int status = kExitSuccess;
  bool first = true;
  const size_t threads = ReadingThreads(line.operands.size());
  // One collector for the whole run keeps the library's message handler in
  // place while the threads come and go.
  LibraryMessages whileReading;
  OrderedWork<ShownFile>::Run(
      line.operands.size(), threads, 4 * threads,
      [&](size_t index) { return ShowFile(line.operands[index], json); },
      [&](ShownFile& shown) {
        io.err << shown.errors;
        if (shown.status != kExitSuccess) status = shown.status;
        if (json && !shown.report.empty()) {
          io.out << (first ? "" : ",\n");
          first = false;
        }
        io.out << shown.report;
      });
  if (json) io.out << "\n]}\n";
  return status;
}

}  // namespace tagtool
