/*
 * Gives the commands that change files their common path. ReadForChange reads a file and refuses
 * one that must not be changed, and WithFileToChange adds the library's notices and a TagEditor.
 * ChangeFile then lets a TagChange edit the tags and record in TagWrites what to write and what to
 * remove. ChangeReadFile either prints the tag lines that differ (dry run) or removes tags and
 * writes the rest under an interruption hold, and one LibraryMessages collector lasts from the
 * read to the last write. The checks for years, track numbers, picture types and image MIME types
 * sit here too.
 */
#include "tonleim-tag/EditCommands.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "services/Interruptions.h"
#include "tonleim-tag/FileReport.h"
#include "tonleim-tag/Help.h"

#include "tagwerk/platform/Files.h"
#include "tagwerk/platform/Text.h"

using namespace tagwerk;

namespace tagtool {
namespace {

// Empty text is no number. The cast to unsigned char keeps std::isdigit defined for bytes above
// 127.
bool AllDigits(const std::string& text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

constexpr int kLastPictureType = 20;

}  // namespace

std::optional<std::string> ReadForChange(TMP3File& file, const std::string& path,
                                         const LibraryMessages& messages) {
  // A directory is refused by name before the library tries to open it.
  if (platform::DirectoryExists(platform::Utf8ToU16(path))) return std::string("is a directory");
  const TAudioError result = file.ReadFromFile(platform::Utf8ToU16(path));
  // Mp3ERR_NoTag counts as a normal read, so a file without tags may get new ones.
  switch (result) {
    case FileErr_None:
    case Mp3ERR_NoTag:
      break;
    case FileErr_NoFile:
    case FileErr_FileOpenR:
      return ReadErrorLine(file, path, result, messages);
    default:
      // An error with a tag that runs past the end gets the same line as an unreadable file. Any
      // other error names the library's reason and says the file was not changed.
      if (EndsInsideTag(file)) return ReadErrorLine(file, path, result, messages);
      return messages.With(AudioErrorText(result), file) + "; the file was not changed";
  }
  // Audio the library does not take as MPEG is refused, even though its tags were read.
  if (!file.Valid()) return std::string("no MPEG audio found; the file was not changed");
  return std::nullopt;
}

namespace {

// The state of both tags as lines a person can compare: the ID3v1 fields and
// every ID3v2 frame with its content (picture bytes left out).
std::vector<std::string> TagLines(TMP3File& file, bool v1Written) {
  std::vector<std::string> lines;
  const TID3v1Tag& v1 = file.ID3v1Tag();
  // v1Written shows a tag the change creates but the file does not yet hold.
  if (v1.Exists() || v1Written) {
    Json fields = ReportID3v1(v1);
    // For a tag that is not on disk the fields are read directly. The year is cut at its first NUL
    // byte and read as ISO-8859-1.
    if (!v1.Exists()) {
      // An unsaved new tag reports like one that is there.
      fields = Json{{"title", Utf8(v1.Title())}, {"artist", Utf8(v1.Artist())},
                    {"album", Utf8(v1.Album())}, {"year", Latin1ToUtf8(v1.Year().substr(0, v1.Year().find('\0')))},
                    {"comment", Utf8(v1.Comment())}, {"track", Utf8(v1.Track())},
                    {"genre", Utf8(v1.Genre())}};
    }
    // Each field becomes "ID3v1 KEY VALUE" with the value as JSON, such as ID3v1 title "Song".
    for (const auto& [key, value] : fields.items())
      if (key != "exists") lines.push_back("ID3v1 " + key + " " + Dump(value));
  }
  TID3v2Tag& v2 = file.ID3v2Tag();
  // Frames added to a file that had no ID3v2 tag still show.
  if (v2.Exists() || v2.FrameCount() > 0) {
    // Only the major number varies: Major 3 gives "ID3v2 version 2.3.0".
    lines.push_back("ID3v2 version 2." + std::to_string(v2.Version().Major) + ".0");
    for (auto& frame : v2.Frames()) {
      Json content = TagEditor::ContentOf(*frame);
      if (content.contains("data_base64")) content.erase("data_base64");
      // One line per frame, its ID followed by its content as compact JSON. Two frames with equal
      // content give equal lines.
      lines.push_back("ID3v2 " + frame->FrameIDString() + " " + DumpCompact(content));
    }
  }
  return lines;
}

// Lines are compared as sets. Each line of before that is missing from after is printed with "-",
// and each new one with "+". Reordering alone prints nothing, while a changed title gives one "-"
// line and one "+" line.
void PrintDifferences(std::ostream& out, const std::string& path,
                      const std::vector<std::string>& before,
                      const std::vector<std::string>& after) {
  out << path << ":\n";
  bool any = false;
  for (const auto& line : before)
    if (std::find(after.begin(), after.end(), line) == after.end()) out << "  - " << line << "\n", any = true;
  for (const auto& line : after)
    if (std::find(before.begin(), before.end(), line) == before.end()) out << "  + " << line << "\n", any = true;
  if (!any) out << "  no change\n";
}

std::optional<std::string> WriteProblem(TAudioError result, const TMP3File& file,
                                        const LibraryMessages& messages) {
  // A tag that is not there is already removed.
  if (result == FileErr_None || result == Mp3ERR_NoTag) return std::nullopt;
  // Refused before anything was written.
  if (result == Mp3ERR_TagTooLarge)
    return std::string("the ID3v2 tag would be larger than the 256 MiB a tag can hold; the file was "
                       "not changed");
  // Any other result names the library's reason together with what the collector holds for this
  // file.
  return messages.With(AudioErrorText(result), file);
}

}  // namespace

std::optional<std::string> WithFileToChange(const std::string& path, ToolOutput& io,
                                            const ReadFileWork& work) {
  // The collector is made before the read, so it also holds the messages from any writes that work
  // makes.
  LibraryMessages messages;
  TMP3File file;
  if (auto problem = ReadForChange(file, path, messages)) return problem;
  // Notices are reported right after the read, before work begins.
  ReportFileNotices(io, path, file);
  TagEditor editor(file);
  return work(file, editor, messages);
}

namespace {

// ChangeFile once the file is read.
std::optional<std::string> ChangeReadFile(const std::string& path, bool dryRun, ToolOutput& io,
                                          const TagChange& change, TMP3File& file,
                                          TagEditor& editor, const LibraryMessages& messages) {
  TagWrites writes;
  // The before lines are taken only in a dry run, and before the change alters the tags in memory.
  const std::vector<std::string> before = dryRun ? TagLines(file, false) : std::vector<std::string>{};
  // A failed change returns before anything is written, so the file stays as it was, whatever the
  // change did in memory.
  if (auto problem = change(file, editor, writes)) return problem;
  // Told once the change is made (or, in a dry run, would be made).
  const auto notes = [&] {
    for (const std::string& note : editor.Notes())
      io.err << kProgram << ": " << path << ": " << note << "\n";
    return std::nullopt;
  };
  if (dryRun) {
    std::vector<std::string> after = TagLines(file, writes.v1);
    // A removal is recorded in TagWrites, but the removed tag may still be in memory, so its lines
    // are dropped here.
    if (writes.removeV1 || writes.removeV2)
      after.erase(std::remove_if(after.begin(), after.end(), [&](const std::string& line) {
                    return (writes.removeV1 && line.rfind("ID3v1 ", 0) == 0) ||
                           (writes.removeV2 && line.rfind("ID3v2 ", 0) == 0);
                  }), after.end());
    PrintDifferences(io.out, path, before, after);
    return notes();
  }
  const std::u16string name = platform::Utf8ToU16(path);
  // Ctrl+C, SIGTERM and SIGHUP wait until the file is whole again.
  services::TInterruptionHold hold;
  // Only a tag the file still holds is removed. For example, removeV1 on a file without ID3v1 asks
  // for no removal.
  const bool removeV1 = writes.removeV1 && file.ID3v1Tag().Exists();
  const bool removeV2 = writes.removeV2 && file.ID3v2Tag().Exists();
  if (removeV1 || removeV2) {
    // Both tags go together or neither does.
    file.SetTagDeleteMode(removeV1 && removeV2 ? id3_del_both : removeV1 ? id3_del_v1 : id3_del_v2);
    // Removing comes before writing. A change that drops ID3v1 and writes ID3v2 first removes
    // ID3v1, then writes ID3v2.
    if (auto problem = WriteProblem(file.RemoveFromFile(name), file, messages)) return problem;
    ReportFileNotices(io, path, file);
  }
  // With nothing to write, the removal above, if any, was the whole change.
  if (!writes.v1 && !writes.v2) return notes();
  file.SetTagWriteMode(writes.v1 && writes.v2 ? id3_both : writes.v1 ? id3_v1 : id3_v2);
  // WriteProblem treats Mp3ERR_NoTag as success.
  if (auto problem = WriteProblem(file.WriteToFile(name), file, messages)) return problem;
  ReportFileNotices(io, path, file);
  return notes();
}

}  // namespace

std::optional<std::string> ChangeFile(const std::string& path, bool dryRun, ToolOutput& io,
                                      const TagChange& change) {
  return WithFileToChange(path, io, [&](TMP3File& file, TagEditor& editor, const LibraryMessages& messages) {
    return ChangeReadFile(path, dryRun, io, change, file, editor, messages);
  });
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  const auto pathOf = [](const std::string& name) {
    // The bytes are taken as UTF-8 through char8_t, whatever the narrow locale encoding is.
    return std::filesystem::path(reinterpret_cast<const char8_t*>(name.c_str()));
  };
  // The error_code form returns false instead of throwing when either name cannot be found or
  // examined.
  return std::filesystem::equivalent(pathOf(a), pathOf(b), error) && !error;
}

// A prefix check: input too short to hold a whole signature matches nothing.
std::string ImageMimeType(const std::string& firstBytes) {
  auto startsWith = [&](const std::string& magic) { return firstBytes.rfind(magic, 0) == 0; };
  if (startsWith("\xFF\xD8\xFF")) return "image/jpeg";
  if (startsWith("\x89PNG\r\n\x1A\n")) return "image/png";
  if (startsWith("GIF87a") || startsWith("GIF89a")) return "image/gif";
  return {};
}

// For example, "0042" passes as 42, "0" and "12345" fail, and "" passes.
bool ValidYear(const std::string& text) {
  if (text.empty()) return true;
  if (!AllDigits(text) || text.size() > 4) return false;
  return std::stoi(text) > 0;
}

// For example, "3" and "3/12" pass, while "3/", "/12" and "3/1/2" fail because both sides of the
// first slash must be digits. The text may be at most 9 characters without a slash and 19 with
// one.
bool ValidTrack(const std::string& text) {
  if (text.empty()) return true;
  const size_t slash = text.find('/');
  if (slash == std::string::npos) return AllDigits(text) && text.size() <= 9;
  return AllDigits(text.substr(0, slash)) && AllDigits(text.substr(slash + 1)) &&
         text.size() <= 19;
}

std::optional<int> PictureType(const std::string& text) {
  // At most two digits, so std::stoi cannot overflow. "07" gives 7, while "21" and "-1" give
  // nothing.
  if (!AllDigits(text) || text.size() > 2) return std::nullopt;
  const int value = std::stoi(text);
  if (value > kLastPictureType) return std::nullopt;
  return value;
}

}  // namespace tagtool
