// tonleim-tag set: changes the merged text fields and the cover picture,
// then writes the tags with the chosen write mode.
#include <algorithm>
#include <exception>

#include "services/Interruptions.h"
#include "tagwerk/platform/Text.h"
#include "tagwerk/io/Streams.h"
#include "tonleim-tag/CommandLine.h"
#include "tonleim-tag/EditCommands.h"
#include "tonleim-tag/Help.h"
#include "tonleim-tag/TagTool.h"

using namespace tagwerk;

namespace tagtool {
namespace {

// ID3v2 size fields reach 256 MiB for the whole tag; a cover far below that
// keeps the tag readable for every player.
constexpr int64_t kMaxPictureSize = 16 * 1024 * 1024;
constexpr int kFrontCover = 3;

const std::vector<std::string> kTextOptions = {"title", "artist", "album",  "year",
                                               "track", "genre",  "comment"};

struct Picture {
  std::string mime;
  int type = kFrontCover;
  TMemoryStream data;
};

void SetField(TMP3File& file, const std::string& name, const std::u16string& value) {
  if (name == "title") file.SetTitle(value);
  if (name == "artist") file.SetArtist(value);
  if (name == "album") file.SetAlbum(value);
  if (name == "year") file.SetYear(value);
  if (name == "track") file.SetTrack(value);
  if (name == "genre") file.SetGenre(value);
  if (name == "comment") file.SetComment(value);
}

// ID3v2.3 keeps a year in exactly four digits, ID3v1 in four bytes.
std::string FourDigitYear(const std::string& year) {
  if (year.empty() || year.size() >= 4) return year;
  return std::string(4 - year.size(), '0') + year;
}

// The problem with the values, checked before the file is touched.
std::optional<std::string> ValueProblem(const ParsedCommandLine& line) {
  if (line.operands.empty()) return std::string("no file given");
  if (line.operands.size() > 1) return "one file only, '" + line.operands[1] + "' is extra";
  int modes = line.Has("v1") + line.Has("v2") + line.Has("both");
  if (modes > 1) return std::string("--v1, --v2 and --both exclude each other");
  bool anything = line.Has("picture");
  for (const auto& name : kTextOptions) anything = anything || line.Has(name);
  if (!anything) return std::string("nothing to set");
  if (line.Has("year") && !ValidYear(line.Value("year")))
    return "'" + line.Value("year") + "' is no year from 1 to 9999";
  if (line.Has("track") && !ValidTrack(line.Value("track")))
    return "'" + line.Value("track") + "' is no track number";
  if (line.Has("picture-type") && !line.Has("picture"))
    return std::string("--picture-type needs --picture");
  if (line.Has("picture-type") && !PictureType(line.Value("picture-type")))
    return "'" + line.Value("picture-type") + "' is no picture type from 0 to 20";
  if (line.Has("picture") && line.Has("v1"))
    return std::string("--picture needs an ID3v2 tag, not --v1");
  return std::nullopt;
}

// Loads the image; gives the problem with it, if any.
std::optional<std::string> LoadPicture(const std::string& path, Picture& picture) {
  try {
    TFileStream image(platform::Utf8ToU16(path), TFileMode::ReadShareDenyWrite);
    const int64_t size = image.Size();
    if (size > kMaxPictureSize) return std::string("image larger than 16 MiB");
    picture.data.CopyFrom(image, size);
  } catch (const std::exception&) {
    return std::string("cannot be read");
  }
  const auto& bytes = picture.data.Bytes();
  picture.mime = ImageMimeType(std::string(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 16)));
  if (picture.mime.empty()) return std::string("not a JPEG, PNG or GIF image");
  return std::nullopt;
}

void ChooseWriteMode(TMP3File& file, const ParsedCommandLine& line) {
  if (line.Has("v1")) file.SetTagWriteMode(id3_v1);
  if (line.Has("v2")) file.SetTagWriteMode(id3_v2);
  if (line.Has("both")) file.SetTagWriteMode(id3_both);
  // The default mode writes only the tags the file has; a picture needs an
  // ID3v2 tag, so it gets one beside an existing ID3v1 tag.
  const bool defaultMode = !line.Has("v1") && !line.Has("v2") && !line.Has("both");
  if (defaultMode && line.Has("picture") && !file.ID3v2Tag().Exists() &&
      file.ID3v1Tag().Exists())
    file.SetTagWriteMode(id3_both);
}

}  // namespace

int SetCommand(const std::vector<std::string>& arguments, ToolOutput& io) {
  std::vector<OptionRule> options = {{"help"}, {"v1"}, {"v2"}, {"both"},
                                     {"picture", true}, {"picture-type", true}};
  for (const auto& name : kTextOptions) options.push_back({name, true});
  const ParsedCommandLine line = ParseCommandLine(arguments, options);
  if (line.Has("help")) {
    io.out << SetHelp();
    return kExitSuccess;
  }
  if (line.error) return UsageError(io, "set", *line.error);
  if (const auto problem = ValueProblem(line)) return UsageError(io, "set", *problem);

  Picture picture;
  if (line.Has("picture")) {
    if (const auto problem = LoadPicture(line.Value("picture"), picture))
      return FileError(io, line.Value("picture"), *problem);
    if (line.Has("picture-type")) picture.type = *PictureType(line.Value("picture-type"));
  }

  const std::string& path = line.operands.front();
  LibraryMessages messages;
  TMP3File file;
  if (const auto problem = ReadForChange(file, path, messages)) return FileError(io, path, *problem);
  ReportFileNotices(io, path, file);

  for (const auto& name : line.order)
    if (std::find(kTextOptions.begin(), kTextOptions.end(), name) != kTextOptions.end())
      SetField(file, name, platform::Utf8ToU16(name == "year" ? FourDigitYear(line.Value(name))
                                                              : line.Value(name)));
  if (line.Has("picture"))
    file.ID3v2Tag().SetPicture(picture.mime, static_cast<uint8_t>(picture.type), u"*",
                               &picture.data);
  ChooseWriteMode(file, line);

  // Ctrl+C, SIGTERM and SIGHUP wait until the file is whole again.
  services::TInterruptionHold hold;
  const TAudioError result = file.WriteToFile(platform::Utf8ToU16(path));
  if (result != FileErr_None) return FileError(io, path, messages.With(AudioErrorText(result), file));
  ReportFileNotices(io, path, file);
  return kExitSuccess;
}

}  // namespace tagtool
