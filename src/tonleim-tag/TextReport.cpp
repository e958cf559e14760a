/*
 * Turns a file report held as JSON into indented lines of text. RenderText prints the path (or the
 * name's bytes in hex when the path is no string) and the size, then the ID3v1, ID3v2, MPEG,
 * chapter and field sections in that fixed order, each helper reading only its own sub-object.
 * Values go through Plain, so strings come out as compact JSON (quoted, escaped), null as "none"
 * and booleans as "yes"/"no". RenderFrame is public so a caller that built the report without
 * frames can print them through the `frames` callback, which RenderID3v2 calls behind the tag's
 * own frame list.
 */
#include "tonleim-tag/TextReport.h"

#include <sstream>

#include "tonleim-tag/ChapterList.h"

namespace tagtool {
namespace {

std::string Quoted(const Json& value) { return DumpCompact(value); }

std::string Plain(const Json& value) {
  // Dumping a string as JSON keeps its quotes and escapes, so zero characters between values of a
  // multi-value frame stay visible.
  if (value.is_string()) return Quoted(value);
  if (value.is_null()) return "none";
  if (value.is_boolean()) return value.get<bool>() ? "yes" : "no";
  return DumpCompact(value);
}

std::string FlagList(const Json& flags) {
  // An empty array prints "none"; each element is read as a string.
  if (flags.empty()) return "none";
  std::string out;
  for (const auto& flag : flags) {
    if (!out.empty()) out += ", ";
    out += flag.get<std::string>();
  }
  return out;
}

// "key value, key value" for a frame's content object; the picture's bytes
// stay out of the readable form.
std::string ContentLine(const Json& content) {
  std::string out;
  for (const auto& [key, value] : content.items()) {
    if (key == "data_base64" || key == "data_hex") continue;
    if (!out.empty()) out += ", ";
    out += key + " " + Plain(value);
  }
  return out;
}

void RenderID3v1(std::ostream& out, const Json& tag) {
  // When "exists" is false no other key of the tag is read.
  if (!tag["exists"].get<bool>()) {
    out << "  ID3v1: none\n";
    return;
  }
  out << "  ID3v1: version " << tag["version"].get<std::string>() << "\n";
  // These keys print in this fixed order, whatever the key order of the object.
  for (const char* key : {"title", "artist", "album", "year", "comment", "track", "genre"})
    out << "    " << key << ": " << Plain(tag[key]) << "\n";
}

}  // namespace

void RenderFrame(std::ostream& out, const Json& frame) {
  out << "    " << frame["id"].get<std::string>() << " (" << frame["kind"].get<std::string>()
      << ", " << frame["description"].get<std::string>() << "): "
      << frame["data_size"].get<int64_t>() << " bytes, flags " << FlagList(frame["flags"])
      << "\n";
  const Json& content = frame["content"];
  // A null content prints no second line, only the frame's header line.
  if (!content.is_null()) out << "      " << ContentLine(content) << "\n";
}

namespace {

void RenderID3v2(std::ostream& out, const Json& tag,
                 const std::function<void(std::ostream&)>& frames) {
  const std::string status = tag["status"].get<std::string>();
  if (!tag["exists"].get<bool>()) {
    // The status shows only when it is not "none": a status "x" gives "  ID3v2: none (x)". The
    // `frames` callback is not called on this path.
    out << "  ID3v2: none" << (status == "none" ? "" : " (" + status + ")") << "\n";
    return;
  }
  out << "  ID3v2: version " << tag["version"].get<std::string>() << ", "
      << tag["size"].get<int64_t>() << " bytes, padding " << tag["padding"].get<int64_t>()
      << " bytes, flags " << FlagList(tag["flags"]);
  // A status of "ok" prints nothing extra.
  if (status != "ok") out << " (" << status << ")";
  out << "\n";
  for (const auto& frame : tag["frames"]) RenderFrame(out, frame);
  // An empty std::function is skipped; a set one prints behind any frames listed in the report, so
  // both can appear.
  if (frames) frames(out);
}

void RenderMpeg(std::ostream& out, const Json& mpeg) {
  if (!mpeg["valid"].get<bool>()) {
    out << "  MPEG: no audio frames found\n";
    return;
  }
  out << "  MPEG: version " << mpeg["version"].get<std::string>() << ", layer "
      << mpeg["layer"].get<int>() << ", " << mpeg["bitrate"].get<int64_t>() << " bit/s"
      << (mpeg["vbr"].get<bool>() ? " (VBR average)" : "") << ", "
      << mpeg["samplerate"].get<int>() << " Hz, " << mpeg["channel_mode"].get<std::string>()
      << "\n";
  out << "    frames " << mpeg["frames"].get<int64_t>() << ", duration "
      << mpeg["duration"].get<double>() << " s, first frame at byte "
      << mpeg["first_header_position"].get<int64_t>() << "\n";
}

// One line a chapter: start, end and title.
void RenderChapters(std::ostream& out, const Json& chapters) {
  // An empty chapter list prints no heading at all.
  if (chapters.empty()) return;
  out << "  Chapters: " << chapters.size() << "\n";
  for (const auto& chapter : chapters)
    out << "    " << ChapterTime(chapter["start_ms"].get<uint32_t>()) << " - "
        << ChapterTime(chapter["end_ms"].get<uint32_t>()) << "  " << Plain(chapter["title"]) << "\n";
}

void RenderFields(std::ostream& out, const Json& fields) {
  out << "  Fields:\n";
  for (const auto& [key, value] : fields.items())
    out << "    " << key << ": " << Plain(value) << "\n";
}

}  // namespace

void RenderText(std::ostream& out, const Json& fileReport,
                const std::function<void(std::ostream&)>& frames) {
  if (fileReport["path"].is_string())
    out << fileReport["path"].get<std::string>() << "\n";
  else
    out << "(name in bytes " << fileReport["path_hex"].get<std::string>() << ")\n";
  out << "  size: " << fileReport["size"].get<int64_t>() << " bytes\n";
  RenderID3v1(out, fileReport["id3v1"]);
  RenderID3v2(out, fileReport["id3v2"], frames);
  RenderMpeg(out, fileReport["mpeg"]);
  // Only the chapters section is optional; every other section's key is read unconditionally.
  if (fileReport.contains("chapters")) RenderChapters(out, fileReport["chapters"]);
  RenderFields(out, fileReport["fields"]);
}

}  // namespace tagtool
