/*
 * Turns the JSON report of one file into the tags of an MP3 file. ReadDocument gets the text from
 * a file or from standard input, and ParseDocument checks its shape and unwraps a "files" list
 * that holds one report. ImportDocument then replaces the ID3v2 frames through the TagEditor and
 * fills in the ID3v1 fields. It records in TagWrites which tags are to be written and which
 * removed. Nothing is written to disk here: the caller writes according to TagWrites.
 */
#include "tonleim-tag/Document.h"

#include <iostream>
#include <iterator>

#include "tagwerk/platform/Files.h"
#include "tagwerk/platform/Text.h"

using namespace tagwerk;

namespace tagtool {
namespace {

// A missing or null field empties that field, and any other non-string value stops the import and
// names the field. Genre and track are emptied first, so a report without a track leaves the tag
// without one.
std::optional<std::string> ImportID3v1(TID3v1Tag& tag, const Json& v1) {
  auto text = [&](const char* key) -> std::optional<std::u16string> {
    if (!v1.contains(key) || v1[key].is_null()) return std::u16string();
    if (!v1[key].is_string()) return std::nullopt;
    return platform::Utf8ToU16(v1[key].get<std::string>());
  };
  tag.SetGenre(u"");
  tag.SetTrack(u"");
  for (const char* key : {"title", "artist", "album", "comment", "genre"}) {
    const auto value = text(key);
    if (!value) return std::string("ID3v1 \"") + key + "\" is no string";
    if (std::string(key) == "title") tag.SetTitle(*value);
    if (std::string(key) == "artist") tag.SetArtist(*value);
    if (std::string(key) == "album") tag.SetAlbum(*value);
    if (std::string(key) == "comment") tag.SetComment(*value);
    if (std::string(key) == "genre") tag.SetGenre(*value);
  }
  // Each UTF-16 unit of the year becomes one byte, so é (U+00E9) becomes the byte 0xE9. A missing
  // year, or one that is not a string, empties the year.
  if (v1.contains("year") && v1["year"].is_string()) {
    // The year bytes were shown as ISO-8859-1.
    std::string bytes;
    for (char16_t c : platform::Utf8ToU16(v1["year"].get<std::string>()))
      bytes.push_back(static_cast<char>(c));
    tag.SetYear(bytes);
  } else {
    tag.SetYear("");
  }
  // A report made in memory (copy) holds the number as a signed integer,
  // one parsed from text (--from-json) as an unsigned one: both are taken.
  if (v1.contains("track") && v1["track"].is_number_integer()) {
    const Json& number = v1["track"];
    // For example, -3 given as a signed number fails here, 300 passes this check but is refused
    // below, and 7 becomes the text "7".
    if (!number.is_number_unsigned() && number.get<int64_t>() < 0)
      return std::string("ID3v1 \"track\" is negative");
    const uint64_t track = number.get<uint64_t>();
    if (track > 255) return std::string("ID3v1 \"track\" is more than 255");
    tag.SetTrack(platform::Utf8ToU16(std::to_string(track)));
  }
  return std::nullopt;
}

// Maps the report's version text by its prefix: "2.4.0" gives 4 and "2.3.0" gives 3. Any other
// text, or a version that is not a string, gives 0, which ImportDocument refuses.
int MajorVersion(const Json& v2) {
  if (!v2.contains("version") || !v2["version"].is_string()) return 0;
  const std::string version = v2["version"];
  if (version.rfind("2.3", 0) == 0) return 3;
  if (version.rfind("2.4", 0) == 0) return 4;
  if (version.rfind("2.2", 0) == 0) return 2;
  return 0;
}

// A tag counts as present only when its entry is an object whose "exists" is true. A missing
// "exists" means the tag is absent.
bool Exists(const Json& report, const char* key) {
  return report.contains(key) && report[key].is_object() && report[key].value("exists", false);
}

}  // namespace

std::optional<std::string> ParseDocument(const std::string& text, Json& fileReport) {
  // Parsed without exceptions: malformed text comes back as a discarded value.
  Json document = Json::parse(text, nullptr, false);
  if (document.is_discarded()) return std::string("is no JSON document");
  // A document with a "files" list is accepted only when the list holds exactly one report, which
  // then stands for the whole document.
  if (document.is_object() && document.contains("files")) {
    if (!document["files"].is_array() || document["files"].size() != 1)
      return std::string("holds " + std::to_string(document["files"].size()) +
                         " files; give the document of exactly one");
    document = document["files"][0];
  }
  // A bare file report needs both tag entries, even when they say the tag does not exist.
  if (!document.is_object() || !document.contains("id3v1") || !document.contains("id3v2"))
    return std::string("is no report of a file (\"id3v1\" and \"id3v2\" are missing)");
  fileReport = std::move(document);
  return std::nullopt;
}

std::optional<std::string> ReadDocument(const std::string& source, Json& fileReport) {
  std::string text;
  // "-" reads all of standard input up to its end.
  if (source == "-") {
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else if (const int error = platform::ReadWholeFile(platform::Utf8ToU16(source), text)) {
    return "cannot be read: " + SystemReason(error);
  }
  return ParseDocument(text, fileReport);
}

std::optional<std::string> ImportDocument(TMP3File& file, TagEditor& editor,
                                          const Json& fileReport, TagWrites& writes) {
  const Json& v2 = fileReport["id3v2"];
  // ID3v2 is handled first. A problem here returns before the ID3v1 tag is touched and before any
  // TagWrites flag for it is set.
  if (Exists(fileReport, "id3v2")) {
    const int major = MajorVersion(v2);
    if (major == 0) return std::string("the document's ID3v2 version is not written");
    if (!v2.contains("frames") || !v2["frames"].is_array())
      return std::string("the document's ID3v2 tag has no \"frames\" list");
    // On a problem the import stops without marking ID3v2 for writing.
    if (auto problem = editor.ReplaceFrames(major, v2["frames"])) return problem;
    writes.v2 = true;
  } else {
    // The frames are cleared in memory as well as marked for removal.
    file.ID3v2Tag().Frames().clear();
    writes.removeV2 = true;
  }
  if (Exists(fileReport, "id3v1")) {
    if (auto problem = ImportID3v1(file.ID3v1Tag(), fileReport["id3v1"])) return problem;
    writes.v1 = true;
  } else {
    // The ID3v1 tag in memory is left as it is; only the removal is recorded.
    writes.removeV1 = true;
  }
  return std::nullopt;
}

}  // namespace tagtool
