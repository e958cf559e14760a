// tonleim-tag chapters: lists a file's chapters one a line, replaces them
// from such a list, or removes them.
#include <iostream>
#include <iterator>

#include "tagwerk/platform/Files.h"
#include "tagwerk/platform/Text.h"
#include "tonleim-tag/ChapterList.h"
#include "tonleim-tag/CommandLine.h"
#include "tonleim-tag/EditCommands.h"
#include "tonleim-tag/FileChanges.h"
#include "tonleim-tag/FileList.h"
#include "tonleim-tag/FileReport.h"
#include "tonleim-tag/Help.h"
#include "tonleim-tag/TagTool.h"

using namespace tagwerk;

namespace tagtool {
namespace {

// A chapter list is a few lines a chapter; anything far larger is no list.
constexpr size_t kMaxListSize = 16 * 1024 * 1024;

// "-" reads all of standard input, anything else the whole named file; the message returned
// follows the source's name. The size is checked only after reading, so a large input is read in
// full before it is refused.
std::optional<std::string> ReadList(const std::string& source, std::string& text) {
  if (source == "-") {
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else if (const int error = platform::ReadWholeFile(platform::Utf8ToU16(source), text)) {
    return "cannot be read: " + SystemReason(error);
  }
  if (text.size() > kMaxListSize) return std::string("is larger than 16 MiB; no chapter list");
  return std::nullopt;
}

// A file without an ID3v2 tag, or with an ID3v2.2 one, prints no chapters yet still exits with
// success; the file's notices are reported first.
int ListChapters(const std::string& path, ToolOutput& io) {
  LibraryMessages messages;
  TMP3File file;
  TAudioError result = FileErr_None;
  if (const auto problem = ReadToShow(file, path, result, messages))
    return FileError(io, path, *problem);
  ReportFileNotices(io, path, file);
  if (file.ID3v2Tag().Exists() && file.ID3v2Tag().Version().Major >= 3)
    io.out << ChapterLines(file.ID3v2Tag().GetChapters());
  return kExitSuccess;
}

// Matches by frame ID, so a tag with a CTOC and no CHAP frame counts as having chapters too.
bool HasChapterFrames(TID3v2Tag& tag) {
  for (const auto& frame : tag.Frames()) {
    const std::string id = frame->FrameIDString();
    if (id == "CHAP" || id == "CTOC") return true;
  }
  return false;
}

// The file's chapters become `list` (nullopt: none).
std::optional<std::string> ReplaceChapters(TMP3File& file, TagEditor& editor,
                                           const std::optional<std::string>& list,
                                           TagWrites& writes) {
  TID3v2Tag& tag = file.ID3v2Tag();
  if (!list) {
    // Removing from a file without chapter frames leaves writes unset, so the file is not
    // rewritten.
    if (!HasChapterFrames(tag)) return std::nullopt;  // nothing to remove, nothing written
    tag.SetChapters({});
    writes.v2 = true;
    return std::nullopt;
  }
  std::vector<TChapter> chapters;
  // The list is parsed against the audio length before any conversion, so a bad list leaves the
  // tag untouched.
  if (auto problem = ParseChapterLines(*list, AudioDurationMs(file), chapters))
    return "the chapter list, " + *problem + "; the file was not changed";
  // Version 2 is ID3v2.2, which has no chapter frames; it is converted before SetChapters, and the
  // conversion is recorded with Note.
  if (editor.Version() == 2) {
    if (auto problem = editor.ConvertTo(3)) return *problem + "; the file was not changed";
    editor.Note("the ID3v2.2 tag was converted to ID3v2.3, since ID3v2.2 has no chapter frames");
  }
  // A tag that does not exist yet and has no frames is given version 2.3 so that it can hold
  // chapter frames.
  if (!tag.Exists() && tag.FrameCount() == 0) tag.SetVersion(TID3Version{3, 0});
  if (!tag.SetChapters(chapters)) return std::string("the chapters could not be set");
  writes.v2 = true;
  return std::nullopt;
}

}  // namespace

// Only the listing form is limited to one file; --import and --remove are applied to every listed
// file through ChangeListedFiles, with --recursive and --dry-run allowed only beside them.
int ChaptersCommand(const std::vector<std::string>& arguments, ToolOutput& io) {
  const ParsedCommandLine line = ParseCommandLine(
      arguments, {{"help"}, {"import", true}, {"remove"}, {"dry-run"}, {"recursive"}});
  // --help is answered before any parse error is looked at, so it works even beside a bad option.
  if (line.Has("help")) {
    io.out << ChaptersHelp();
    return kExitSuccess;
  }
  if (line.error) return UsageError(io, "chapters", *line.error);
  if (line.operands.empty()) return UsageError(io, "chapters", "no file given");
  if (line.Has("import") && line.Has("remove"))
    return UsageError(io, "chapters", "--import and --remove exclude each other");
  if (!line.Has("import") && !line.Has("remove")) {
    if (line.Has("dry-run") || line.Has("recursive"))
      return UsageError(io, "chapters", "--dry-run and --recursive go with --import and --remove");
    if (line.operands.size() != 1)
      return UsageError(io, "chapters", "the chapters are listed for one file at a time");
    return ListChapters(line.operands.front(), io);
  }

  // Stays nullopt for --remove, which ReplaceChapters takes as removing all chapters.
  std::optional<std::string> list;
  if (line.Has("import")) {
    const std::string& source = line.Value("import");
    std::string text;
    // The list is read once, before any file is touched, and the same text is applied to every
    // file.
    if (auto problem = ReadList(source, text))
      return FileError(io, source == "-" ? "standard input" : source, *problem);
    list = std::move(text);
  }
  const auto entries = ListFiles(line.operands, line.Has("recursive"));
  return ChangeListedFiles(io, entries, [&](const std::string& path, ToolOutput& shown) {
    // Keeps the chapters from being written into the very file the list was read from.
    if (line.Has("import") && SameFile(path, line.Value("import")))
      return std::optional<std::string>("is the chapter list itself; the file was not changed");
    return ChangeFile(path, line.Has("dry-run"), shown,
                      [&](TMP3File& file, TagEditor& editor, TagWrites& writes) {
                        return ReplaceChapters(file, editor, list, writes);
                      });
  });
}

}  // namespace tagtool
