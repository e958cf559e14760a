// tonleim-tag show: one report per file, as text or as one JSON document.
#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include "tagwerk/platform/Files.h"
#include "tagwerk/platform/Text.h"
#include "tonleim-tag/CommandLine.h"
#include "tonleim-tag/FileReport.h"
#include "tonleim-tag/Help.h"
#include "tonleim-tag/JsonWriter.h"
#include "tonleim-tag/OrderedWork.h"
#include "tonleim-tag/TagTool.h"
#include "tonleim-tag/TextReport.h"

using namespace tagwerk;

namespace tagtool {
namespace {

// Above this much text a report is handed on in pieces.
constexpr size_t kPieceSize = 1 << 20;

// The frame list of the ID3v2 part: each frame is decoded and written as
// its turn comes; `handOn`, when given, takes the text whenever it has
// grown past a piece, so that a tag of many frames never has all its
// report in memory at once.
void WriteFrames(JsonWriter& json, std::string& text, TID3v2Tag& tag,
                 const std::function<void(std::string&)>& handOn) {
  json.BeginArray(JsonWriter::Layout::Lines);
  for (auto& frame : tag.Frames()) {
    WriteFrameReport(json, *frame);
    if (handOn && text.size() > kPieceSize) handOn(text);
  }
  json.EndArray();
}

// The report into `text`, member by member, with the frames written where
// the (empty) frame list of `report` stands.
void BuildJsonReport(std::string& text, const Json& report, TID3v2Tag& tag,
                     const std::function<void(std::string&)>& handOn) {
  JsonWriter json(text);
  json.BeginObject();
  for (const auto& [key, value] : report.items()) {
    json.Key(key);
    if (key != "id3v2" || !value.contains("frames")) {
      json.Value(value);
      continue;
    }
    json.BeginObject();
    for (const auto& [tagKey, tagValue] : value.items()) {
      json.Key(tagKey);
      if (tagKey == "frames") WriteFrames(json, text, tag, handOn);
      else json.Value(tagValue);
    }
    json.EndObject();
  }
  json.EndObject();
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
  // The rest of the report of a file with a large tag, written straight to
  // the output when the file's turn comes: held as text, its report would
  // take several times the memory of the tag itself.
  std::function<void(std::ostream&)> writeRest;
};

// Tags larger than this are reported at their turn (ShownFile::writeRest).
constexpr int64_t kLargeTag = 1 << 20;

void RenderTextReport(std::ostream& out, const Json& report, TID3v2Tag& tag) {
  RenderText(out, report, [&](std::ostream& text) {
    for (auto& frame : tag.Frames()) RenderFrame(text, ReportFrame(*frame));
  });
}

void WriteJsonInPieces(std::ostream& out, const Json& report, TID3v2Tag& tag) {
  const auto handOn = [&out](std::string& piece) {
    out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    piece.clear();
  };
  std::string text;
  BuildJsonReport(text, report, tag, handOn);
  handOn(text);
}

ShownFile ShowFile(const std::string& path, bool json) {
  std::ostringstream out, err;
  ToolOutput io{out, err};
  ShownFile shown;
  LibraryMessages messages;
  auto file = std::make_shared<TMP3File>();
  TAudioError result = FileErr_None;
  if (const auto problem = ReadToShow(*file, path, result, messages)) {
    shown.status = FileError(io, path, *problem);
    if (json) {
      Json report = ReportPath(path);
      report["error"] = *problem;
      out << Dump(report);
    }
  } else {
    ReportFileNotices(io, path, *file);
    auto report = std::make_shared<Json>(ReportFile(*file, path, result, false));
    if (file->ID3v2TagSize() > kLargeTag) {
      shown.writeRest = [file, report, json](std::ostream& output) {
        if (json) WriteJsonInPieces(output, *report, file->ID3v2Tag());
        else RenderTextReport(output, *report, file->ID3v2Tag());
      };
    } else if (json) {
      // Built in one string: the report of a file with a cover is mostly
      // its picture, and a stream would copy it as it grows.
      shown.report.reserve(static_cast<size_t>(file->ID3v2TagSize()) / 3 * 4 + 4096);
      BuildJsonReport(shown.report, *report, file->ID3v2Tag(), nullptr);
    } else {
      RenderTextReport(out, *report, file->ID3v2Tag());
    }
  }
  if (shown.report.empty()) shown.report = std::move(out).str();
  shown.errors = std::move(err).str();
  return shown;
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
        if (json && (!shown.report.empty() || shown.writeRest)) {
          io.out << (first ? "" : ",\n");
          first = false;
        }
        io.out << shown.report;
        if (shown.writeRest) shown.writeRest(io.out);
      });
  if (json) io.out << "\n]}\n";
  return status;
}

}  // namespace tagtool
