// tonleim-tag extract-picture: writes the data of a file's first picture.
#include <exception>

#include "tagwerk/audio/MP3File.h"
#include "tagwerk/platform/Text.h"
#include "tagwerk/io/Streams.h"
#include "tonleim-tag/CommandLine.h"
#include "tonleim-tag/EditCommands.h"
#include "tonleim-tag/Help.h"
#include "tonleim-tag/TagTool.h"

using namespace tagwerk;

namespace tagtool {
namespace {

// Gives the first picture frame in the tag's frame order, or null when there is none. Later
// pictures are never looked at.
TID3v2Frame* FirstPicture(TID3v2Tag& tag) {
  for (auto& frame : tag.Frames())
    if (frame->FrameType() == FT_PictureFrame) return frame.get();
  return nullptr;
}

}  // namespace

int ExtractPictureCommand(const std::vector<std::string>& arguments, ToolOutput& io) {
  const ParsedCommandLine line = ParseCommandLine(arguments, {{"help"}});
  if (line.Has("help")) {
    io.out << ExtractPictureHelp();
    return kExitSuccess;
  }
  if (line.error) return UsageError(io, "extract-picture", *line.error);
  if (line.operands.size() != 2)
    return UsageError(io, "extract-picture", "needs FILE and OUT");

  // The first operand is the MP3 file and the second is where the picture goes, with "-" for
  // standard output.
  const std::string& path = line.operands[0];
  const std::string& target = line.operands[1];
  // The names are compared by file identity, so a link to the MP3 or another spelling of its name
  // is caught before anything is read. "-" skips the check.
  if (target != "-" && SameFile(path, target))
    return FileError(io, target, "is the MP3 file itself; give another name for the picture");
  LibraryMessages messages;
  TMP3File file;
  const TAudioError result = file.ReadFromFile(platform::Utf8ToU16(path));
  // Only an unreadable file or a tag that ends inside the file stops here; after other read errors
  // a picture is still looked for.
  if (result == FileErr_NoFile || result == FileErr_FileOpenR || EndsInsideTag(file))
    return FileError(io, path, ReadErrorLine(file, path, result, messages));
  TID3v2Frame* frame = FirstPicture(file.ID3v2Tag());
  if (!frame) return FileError(io, path, "no picture");
  std::string mime;
  uint8_t type = 0;
  std::u16string description;
  TMemoryStream data;
  if (!frame->GetPicture(mime, type, description, data))
    return FileError(io, path, "the picture frame holds no picture data");

  const auto& bytes = data.Bytes();
  // "-" writes the raw bytes on standard output, with nothing added.
  if (target == "-") {
    io.out.write(reinterpret_cast<const char*>(bytes.data()),
                 static_cast<std::streamsize>(bytes.size()));
    return kExitSuccess;
  }
  try {
    TFileStream out(platform::Utf8ToU16(target), TFileMode::CreateExclusive);
    out.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  } catch (const std::exception&) {
    const std::string reason = OpenProblem(target, true);
    return FileError(io, target, "cannot be written" + (reason.empty() ? "" : ": " + reason));
  }
  return kExitSuccess;
}

}  // namespace tagtool
