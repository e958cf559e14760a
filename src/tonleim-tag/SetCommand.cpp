// tonleim-tag set: changes frames of the ID3v2 tag and fields of the ID3v1
// tag in many files, then writes the tags with the chosen write mode.
#include <algorithm>
#include <cctype>
#include <exception>

#include "services/Interruptions.h"
#include "tagwerk/id3v1/GenreList.h"
#include "tagwerk/io/Streams.h"
#include "tagwerk/platform/Text.h"
#include "tonleim-tag/CommandLine.h"
#include "tonleim-tag/Document.h"
#include "tonleim-tag/EditCommands.h"
#include "tonleim-tag/FileChanges.h"
#include "tonleim-tag/FileList.h"
#include "tonleim-tag/FileReport.h"
#include "tonleim-tag/FrameCodec.h"
#include "tonleim-tag/Help.h"
#include "tonleim-tag/TagEditor.h"
#include "tonleim-tag/TagTool.h"

using namespace tagwerk;

namespace tagtool {
namespace {

// ID3v2 size fields reach 256 MiB for the whole tag; a cover far below that
// keeps the tag readable for every player.
constexpr int64_t kMaxPictureSize = 16 * 1024 * 1024;
// Picture type 3 is the front cover among the ID3v2 picture types. It is the default when
// --picture-type is absent.
constexpr int kFrontCover = 3;

// These options map to fields that both tags hold. ApplyFieldOptions acts only on these, with
// --date treated as --year.
const std::vector<std::string> kFieldOptions = {"title", "artist", "album",  "year",
                                                "track", "genre",  "comment"};
// Options that change only the ID3v2 tag.
const std::vector<std::string> kV2Options = {
    "frame", "txxx", "wxxx", "lyrics", "picture", "remove-picture", "delete-frame",
    "to-v2.3", "to-v2.4", "comment-lang", "comment-description"};

// The entries with a third flag are exactly the options the code reads with All.
std::vector<OptionRule> SetOptions() {
  std::vector<OptionRule> options = {
      {"help"}, {"v1"}, {"v2"}, {"both"}, {"dry-run"}, {"recursive"}, {"to-v2.3"}, {"to-v2.4"},
      {"date", true}, {"comment-lang", true}, {"comment-description", true},
      {"lyrics", true}, {"lyrics-lang", true}, {"lyrics-description", true},
      {"picture", true}, {"picture-type", true}, {"picture-description", true},
      {"frame", true, true}, {"txxx", true, true}, {"wxxx", true, true},
      {"remove-picture", true, true}, {"delete-frame", true, true}, {"from-json", true}};
  // All seven field options take a value.
  for (const auto& name : kFieldOptions) options.push_back({name, true});
  return options;
}

// An image loaded once from --picture and shared by every file. data holds the raw file bytes, and
// ImageProblem fills in mime.
struct Picture {
  std::string mime;
  int type = kFrontCover;
  std::string description;
  std::string data;
};

// What every file gets, checked once before any file is touched.
struct Request {
  // A reference, not a copy. The parsed line lives in SetCommand for the whole run, so it outlives
  // every use of the Request.
  const ParsedCommandLine& line;
  // Empty when --picture is absent or given as an empty string. In the second case the option
  // means removal.
  std::optional<Picture> picture;
  // Set only by --from-json. ChangeTags then imports it and applies none of the other options.
  std::optional<Json> document;
};

// False for an empty string, so an empty year is not padded and still clears the date.
bool AllDigits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// A year of fewer than four digits is written with leading zeros, as
// ID3v2.3 and ID3v1 keep it in four.
std::string NormalDate(const std::string& text) {
  // "9" becomes "0009" and "123" becomes "0123". "2024-05" is not all digits and stays as it is.
  if (AllDigits(text) && text.size() < 4) return std::string(4 - text.size(), '0') + text;
  return text;
}

// YYYY, YYYY-MM, YYYY-MM-DD, YYYY-MM-DDTHH, YYYY-MM-DDTHH:MM or
// YYYY-MM-DDTHH:MM:SS: the timestamps ID3v2.4 stores.
bool ValidDate(const std::string& text) {
  // An empty date passes, because an empty --year or --date clears the date frames.
  if (text.empty()) return true;
  // Each character is checked against the template at its own position: a 'd' wants a digit, and
  // any other character must match exactly.
  static const std::string shape = "dddd-dd-ddTdd:dd:dd";
  // Only lengths that end right after a whole component pass. For example "2024-05-17T08" is 13
  // long and passes, while "2024-5" is refused.
  static const std::vector<size_t> lengths = {4, 7, 10, 13, 16, 19};
  if (std::find(lengths.begin(), lengths.end(), text.size()) == lengths.end()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != shape[i])
      return false;
  }
  if (!ValidYear(text.substr(0, 4))) return false;
  // Reads the two digits at this offset. The shape check above has made them digits, so stoi gets
  // a plain number.
  auto number = [&](size_t at) { return std::stoi(text.substr(at, 2)); };
  // Each component is checked only against its own range: month 1 to 12, day 1 to 31 whatever the
  // month, hour 0 to 23, minute and second 0 to 59.
  if (text.size() >= 7 && (number(5) < 1 || number(5) > 12)) return false;
  if (text.size() >= 10 && (number(8) < 1 || number(8) > 31)) return false;
  if (text.size() >= 13 && number(11) > 23) return false;
  if (text.size() >= 16 && number(14) > 59) return false;
  if (text.size() >= 19 && number(17) > 59) return false;
  return true;
}

// "17" and "(17)" name genre 17; the name is what is stored.
std::optional<std::string> GenreName(const std::string& value) {
  // Parentheses are stripped only when something lies between them: "(17)" becomes "17", while
  // "()" stays and is taken as a name.
  std::string digits = value;
  if (digits.size() > 2 && digits.front() == '(' && digits.back() == ')')
    digits = digits.substr(1, digits.size() - 2);
  // Text that is not all digits is a genre name and is stored unchanged, for example "Rock" or
  // "(Rock)".
  if (!AllDigits(digits)) return value;
  // More than three digits is refused before stoi runs. A number at or past GenreList::Count()
  // gives nullopt, which callers report as no genre number.
  if (digits.size() > 3 || std::stoi(digits) >= GenreList::Count()) return std::nullopt;
  return Utf8(GenreList::Name(std::stoi(digits)));
}

// "KEY=VALUE" split at the first "="; nullopt without one.
std::optional<std::pair<std::string, std::string>> KeyValue(const std::string& text) {
  // Only the first "=" splits, so "KEY=a=b" gives "KEY" and "a=b". "KEY=" gives an empty value,
  // which later means removal.
  const size_t equals = text.find('=');
  if (equals == std::string::npos) return std::nullopt;
  return std::make_pair(text.substr(0, equals), text.substr(equals + 1));
}

// Checks the repeatable options up front. ApplyFrameOptions and RemovePictures later dereference
// KeyValue, GenreName and PictureType without checking, relying on this pass.
std::optional<std::string> CheckKeyValues(const ParsedCommandLine& line) {
  for (const auto& value : line.All("frame")) {
    const auto pair = KeyValue(value);
    if (!pair) return "'" + value + "' is no ID=VALUE";
    if (!ValidFrameID(pair->first)) return "'" + pair->first + "' is no frame ID";
    const std::string_view kind = FrameKindOf(pair->first);
    // Only text and URL frames go through PutText. Frames of other kinds need the structured
    // content that their own options build.
    if (kind != "text" && kind != "url")
      return "--frame sets text and URL frames; " + pair->first +
             " has its own option (--txxx, --wxxx, --comment, --lyrics, --picture)";
    // A TCON value is resolved here, so ApplyFrameOptions can dereference GenreName for it later.
    if (pair->first == "TCON" && !GenreName(pair->second))
      return "'" + pair->second + "' is no genre number";
  }
  for (const char* option : {"txxx", "wxxx"})
    for (const auto& value : line.All(option))
      if (!KeyValue(value)) return "'" + value + "' is no DESCRIPTION=VALUE";
  for (const auto& id : line.All("delete-frame"))
    if (!ValidFrameID(id)) return "'" + id + "' is no frame ID";
  for (const auto& type : line.All("remove-picture"))
    if (type != "all" && !PictureType(type)) return "'" + type + "' is no picture type from 0 to 20 or 'all'";
  return std::nullopt;
}

// The problem with the command line, checked before any file is touched.
std::optional<std::string> ValueProblem(const ParsedCommandLine& line) {
  // Every value must be valid UTF-8 before any is converted to UTF-16 or written into a frame.
  for (const auto& [name, value] : line.given)
    if (!platform::IsValidUtf8(value)) return "the value of --" + name + " is no valid UTF-8 text";
  if (line.operands.empty()) return std::string("no file given");
  if (line.Has("v1") + line.Has("v2") + line.Has("both") > 1)
    return std::string("--v1, --v2 and --both exclude each other");
  if (line.Has("to-v2.3") && line.Has("to-v2.4"))
    return std::string("--to-v2.3 and --to-v2.4 exclude each other");
  if (line.Has("date") && line.Has("year")) return std::string("--date is --year; give one");
  // anything records an option other than tag choice, dry run or recursion. v2Only records an
  // option from kV2Options, which only an ID3v2 tag can hold.
  bool anything = false, v2Only = false;
  for (const auto& [name, value] : line.given) {
    if (name != "v1" && name != "v2" && name != "both" && name != "dry-run" && name != "recursive")
      anything = true;
    if (std::find(kV2Options.begin(), kV2Options.end(), name) != kV2Options.end()) v2Only = true;
  }
  if (!anything) return std::string("nothing to set");
  // --from-json excludes every option except --dry-run and --recursive, including --v1, --v2 and
  // --both, because ChangeTags then leaves the whole change, the choice of tags included, to
  // ImportDocument.
  if (line.Has("from-json")) {
    for (const auto& [name, value] : line.given)
      if (name != "from-json" && name != "dry-run" && name != "recursive")
        return "--from-json takes the whole tags from the document; --" + name + " does not go with it";
  }
  // --date and --year share one check. Padding comes first, so "99" is tested as "0099".
  const std::string year = line.Has("date") ? line.Value("date") : line.Has("year") ? line.Value("year") : "";
  if (!ValidDate(NormalDate(year)))
    return "'" + year + "' is no date from year 1 to 9999 (YYYY, YYYY-MM-DD or YYYY-MM-DDTHH:MM)";
  if (line.Has("track") && !ValidTrack(line.Value("track")))
    return "'" + line.Value("track") + "' is no track number";
  if (line.Has("genre") && !GenreName(line.Value("genre")))
    return "'" + line.Value("genre") + "' is no genre number";
  // A sub-option without its main option is refused, because the code applies it only together
  // with the main option.
  for (const char* option : {"picture-type", "picture-description"})
    if (line.Has(option) && !line.Has("picture"))
      return std::string("--") + option + " needs --picture";
  if (line.Has("picture-type") && !PictureType(line.Value("picture-type")))
    return "'" + line.Value("picture-type") + "' is no picture type from 0 to 20";
  for (const char* option : {"comment-lang", "comment-description"})
    if (line.Has(option) && !line.Has("comment")) return std::string("--") + option + " needs --comment";
  for (const char* option : {"lyrics-lang", "lyrics-description"})
    if (line.Has(option) && !line.Has("lyrics")) return std::string("--") + option + " needs --lyrics";
  // Language codes must be exactly three bytes, the size of the language field in COMM and USLT
  // frames.
  for (const char* option : {"comment-lang", "lyrics-lang"})
    if (line.Has(option) && line.Value(option).size() != 3)
      return "'" + line.Value(option) + "' is no three-letter language code";
  // Only an explicit --v1 conflicts here. Without it, ChooseWrites adds an ID3v2 tag for these
  // options.
  if (v2Only && line.Has("v1")) return std::string("--v1 writes no ID3v2 tag, which these options change");
  return CheckKeyValues(line);
}

// The whole image, checked to be complete: a JPEG ends with its end marker,
// a PNG with its IEND chunk, a GIF with its trailer byte.
std::optional<std::string> ImageProblem(const std::string& data, std::string& mime) {
  // The type is judged from the first 16 bytes. substr also accepts shorter data.
  mime = ImageMimeType(data.substr(0, 16));
  if (mime.empty()) return std::string("not a JPEG, PNG or GIF image");
  std::string end = data;
  while (!end.empty() && end.back() == '\0') end.pop_back();  // padding some writers add
  auto endsWith = [&](const std::string& tail) {
    return end.size() >= tail.size() && end.compare(end.size() - tail.size(), tail.size(), tail) == 0;
  };
  // The test depends on the type. A JPEG must end in FF D9, a PNG in the IEND chunk type with its
  // CRC, and anything else, which is a GIF here, in 0x3B.
  const bool complete = mime == "image/jpeg" ? endsWith("\xFF\xD9")
                        : mime == "image/png" ? endsWith(std::string("IEND\xAE\x42\x60\x82", 8))
                                              : endsWith("\x3B");
  // substr(6) drops "image/", giving for example "the png image is cut short".
  if (!complete) return "the " + mime.substr(6) + " image is cut short";
  return std::nullopt;
}

std::optional<std::string> LoadPicture(const std::string& path, Picture& picture) {
  try {
    TFileStream image(platform::Utf8ToU16(path), TFileMode::ReadShareDenyWrite);
    const int64_t size = image.Size();
    // The size is checked before allocating, so an oversized file is never read into memory.
    if (size > kMaxPictureSize) return std::string("image larger than 16 MiB");
    picture.data.resize(static_cast<size_t>(size));
    // A short read counts as an error, not as a shorter picture.
    if (image.Read(picture.data.data(), size) != size) return std::string("read error");
  } catch (const std::exception&) {
    // Any exception from opening or reading becomes a message. The reason is appended only when
    // OpenProblem gives a non-empty one.
    const std::string reason = OpenProblem(path, false);
    return "cannot be read" + (reason.empty() ? "" : ": " + reason);
  }
  // The bytes are judged only once fully loaded, and this call also sets picture.mime.
  return ImageProblem(picture.data, picture.mime);
}

// ---------------------------------------------------------------- ID3v1

void SetID3v1Field(TID3v1Tag& tag, const std::string& name, const std::string& value) {
  const std::u16string text = platform::Utf8ToU16(value);
  if (name == "title") tag.SetTitle(text);
  if (name == "artist") tag.SetArtist(text);
  if (name == "album") tag.SetAlbum(text);
  if (name == "comment") tag.SetComment(text);
  // Only the first four characters go into the year field, so "2024-05-17" gives "2024".
  if (name == "year") tag.SetYear(value.substr(0, 4));
  // The number before "/"; ID3v1.1 holds 1 to 255, anything else is none.
  if (name == "track") {
    // The number before any "/": "7/12" gives "7".
    const std::string number = value.substr(0, value.find('/'));
    // Three characters at most keeps stoi far from overflow. "300", an empty number or "1000" give
    // an empty track.
    const bool fits = !number.empty() && number.size() <= 3 && std::stoi(number) <= 255;
    tag.SetTrack(fits ? platform::Utf8ToU16(number) : u"");
  }
  if (name == "genre") tag.SetGenre(text);
}

// --------------------------------------------------------------- ID3v2

TagEditor::FrameMatch SameID(const std::string& id) {
  // Content is ignored, so Remove with this match deletes every frame of that ID.
  return [id](const std::string& frameID, const Json&) { return frameID == id; };
}

TagEditor::FrameMatch SameDescription(const std::string& id, const std::string& description) {
  return [id, description](const std::string& frameID, const Json& content) {
    // Descriptions compare exactly here, unlike the case-blind match in ReplayGainTags.
    return frameID == id && content.value("description", "") == description;
  };
}

// A comment or lyrics frame with this description (and language, when given).
TagEditor::FrameMatch SameCommentKey(const std::string& id, const std::string& description,
                                     const std::optional<std::string>& language) {
  return [id, description, language](const std::string& frameID, const Json& content) {
    return frameID == id && content.value("description", "") == description &&
           (!language || content.value("language", "") == *language);
  };
}

std::optional<std::string> PutText(TagEditor& editor, const std::string& id,
                                   const std::string& value) {
  // An empty value removes the frame instead of writing an empty one.
  if (value.empty()) {
    editor.Remove(SameID(id));
    return std::nullopt;
  }
  const bool url = FrameKindOf(id) == "url";
  // URL frames hold a single url string, and text frames a list with one string.
  const Json content = url ? Json{{"url", value}} : Json{{"text", Json::array({value})}};
  return editor.Put(id, content, SameID(id));
}

// ID3v2.4 keeps the timestamp in TDRC; ID3v2.3 the year in TYER, day and
// month in TDAT (DDMM), hour and minute in TIME (HHMM).
std::optional<std::string> PutDate(TagEditor& editor, const std::string& date) {
  // Version 4 keeps the date in TDRC alone, and TYER is removed so that no second year remains.
  if (editor.Version() >= 4) {
    editor.Remove(SameID("TYER"));
    return PutText(editor, "TDRC", date);
  }
  editor.Remove(SameID("TDRC"));
  // An empty date gives an empty year, which removes TYER.
  if (auto problem = PutText(editor, "TYER", date.substr(0, 4))) return problem;
  // "2024-05-17T08:30" gives TDAT "1705" and TIME "0830". A shorter date gives empty strings,
  // which remove those frames.
  const std::string ddmm = date.size() >= 10 ? date.substr(8, 2) + date.substr(5, 2) : "";
  if (auto problem = PutText(editor, "TDAT", ddmm)) return problem;
  const std::string hhmm = date.size() >= 16 ? date.substr(11, 2) + date.substr(14, 2) : "";
  return PutText(editor, "TIME", hhmm);
}

std::optional<std::string> PutCommentKind(TagEditor& editor, const std::string& id,
                                          const std::string& text,
                                          const std::optional<std::string>& language,
                                          const std::string& description) {
  const auto match = SameCommentKey(id, description, language);
  if (text.empty()) {
    editor.Remove(match);
    return std::nullopt;
  }
  // Without a language option the frame is written as "eng". The match still accepts any language,
  // so a frame with this description in another language is the one matched.
  const Json content = {{"language", language.value_or("eng")},
                        {"description", description},
                        {"text", text}};
  return editor.Put(id, content, match);
}

std::optional<std::string> PutPicture(TagEditor& editor, const Picture& picture) {
  // ID3v2.2 names the picture frame PIC, with three letters.
  const std::string id = editor.Version() == 2 ? "PIC" : "APIC";
  // File icons (1 and 2) occur once; other pictures are told apart by description.
  const bool once = picture.type == 1 || picture.type == 2;
  auto match = [&](const std::string& frameID, const Json& content) {
    if (frameID != id) return false;
    if (once && content.value("picture_type", -1) == picture.type) return true;
    return content.value("description", "") == picture.description;
  };
  const Json content = {{"mime", picture.mime},
                        {"picture_type", picture.type},
                        {"description", picture.description},
                        {"data_base64", ToBase64(picture.data)}};
  return editor.Put(id, content, match);
}

void RemovePictures(TagEditor& editor, const std::string& which) {
  // -1 stands for every type. PictureType can be dereferenced, because CheckKeyValues and
  // ValueProblem let through only valid types or "all".
  const int type = which == "all" ? -1 : *PictureType(which);
  editor.Remove([type](const std::string& frameID, const Json& content) {
    return (frameID == "APIC" || frameID == "PIC") &&
           (type < 0 || content.value("picture_type", -1) == type);
  });
}

std::optional<std::string> ApplyFieldOptions(TMP3File& file, TagEditor& editor,
                                             const ParsedCommandLine& line, bool v1, bool v2) {
  // Walks every given option and acts only on the field options.
  for (const auto& [name, given] : line.given) {
    std::string option = name == "date" ? "year" : name;
    if (std::find(kFieldOptions.begin(), kFieldOptions.end(), option) == kFieldOptions.end())
      continue;
    // An empty genre stays empty and clears the field. Any other genre was accepted by
    // ValueProblem, so GenreName has a value.
    std::string value = option == "genre" && !given.empty() ? *GenreName(given) : given;
    if (option == "year") value = NormalDate(value);
    // The ID3v1 field is set apart from the ID3v2 frames, which follow only when an ID3v2 tag is
    // written.
    if (v1) SetID3v1Field(file.ID3v1Tag(), option, value);
    if (!v2) continue;
    std::optional<std::string> problem;
    if (option == "title") problem = PutText(editor, "TIT2", value);
    if (option == "artist") problem = PutText(editor, "TPE1", value);
    if (option == "album") problem = PutText(editor, "TALB", value);
    if (option == "track") problem = PutText(editor, "TRCK", value);
    if (option == "genre") problem = PutText(editor, "TCON", value);
    if (option == "year") problem = PutDate(editor, value);
    if (option == "comment") {
      std::optional<std::string> language;
      if (line.Has("comment-lang")) language = line.Value("comment-lang");
      const std::string description =
          line.Has("comment-description") ? line.Value("comment-description") : "";
      problem = PutCommentKind(editor, "COMM", value, language, description);
    }
    // The first problem ends the changes for this file.
    if (problem) return problem;
  }
  return std::nullopt;
}

std::optional<std::string> ApplyFrameOptions(TagEditor& editor, const Request& request) {
  const ParsedCommandLine& line = request.line;
  // Deletions run first, so --delete-frame and --frame for the same ID end with the new frame.
  for (const auto& id : line.All("delete-frame")) editor.Remove(SameID(id));
  // Pictures are removed before --picture is applied, so "--remove-picture all" together with a
  // new picture leaves only that new one.
  for (const auto& which : line.All("remove-picture")) RemovePictures(editor, which);
  for (const auto& value : line.All("frame")) {
    // KeyValue can be dereferenced, because CheckKeyValues refused every value without "=".
    auto [id, text] = *KeyValue(value);
    // A genre number becomes its name, as with --genre. An empty TCON value reaches PutText and
    // removes the frame.
    if (id == "TCON" && !text.empty()) text = *GenreName(text);
    if (auto problem = PutText(editor, id, text)) return problem;
  }
  for (const auto& value : line.All("txxx")) {
    const auto [description, text] = *KeyValue(value);
    const auto match = SameDescription("TXXX", description);
    // An empty value removes the TXXX frame with exactly this description.
    if (text.empty()) {
      editor.Remove(match);
    } else if (auto problem = editor.Put("TXXX", Json{{"description", description}, {"value", Json::array({text})}}, match)) {
      return problem;
    }
  }
  for (const auto& value : line.All("wxxx")) {
    const auto [description, url] = *KeyValue(value);
    const auto match = SameDescription("WXXX", description);
    if (url.empty()) {
      editor.Remove(match);
    } else if (auto problem = editor.Put("WXXX", Json{{"description", description}, {"url", url}}, match)) {
      return problem;
    }
  }
  // --lyrics is applied once, with its single value. An empty one removes the matching USLT frame.
  if (line.Has("lyrics")) {
    std::optional<std::string> language;
    if (line.Has("lyrics-lang")) language = line.Value("lyrics-lang");
    const std::string description = line.Has("lyrics-description") ? line.Value("lyrics-description") : "";
    if (auto problem = PutCommentKind(editor, "USLT", line.Value("lyrics"), language, description))
      return problem;
  }
  if (line.Has("picture")) {
    // request.picture is empty only when --picture was given as an empty string.
    if (!request.picture) {
      // An empty --picture removes: the pictures of the type given, else all.
      RemovePictures(editor, line.Has("picture-type") ? line.Value("picture-type") : "all");
    } else if (auto problem = PutPicture(editor, *request.picture)) {
      return problem;
    }
  }
  return std::nullopt;
}

// ------------------------------------------------------------ one file

// Which tags a change writes: --v1, --v2, --both, or by default the tags the
// file has (both for a file without tags), and an ID3v2 tag wherever an
// option changes one.
void ChooseWrites(const TMP3File& file, const ParsedCommandLine& line, bool v2Options,
                  TagWrites& writes) {
  // With a file holding only ID3v1 and an option such as --txxx, v1 and v2 both become true. With
  // a file holding only ID3v2 and --title, v1 is false and v2 true.
  const bool hasV1 = file.ID3v1Tag().Exists(), hasV2 = file.ID3v2Tag().Exists();
  if (line.Has("v1") || line.Has("both")) writes.v1 = true;
  if (line.Has("v2") || line.Has("both")) writes.v2 = true;
  // An explicit choice skips the defaults below. ValueProblem has already refused --v1 together
  // with ID3v2-only options.
  if (line.Has("v1") || line.Has("v2") || line.Has("both")) return;
  writes.v1 = hasV1 || !hasV2;
  writes.v2 = hasV2 || !hasV1 || v2Options;
}

// True when any option from kV2Options was given, which makes ChooseWrites add an ID3v2 tag.
bool HasV2Options(const ParsedCommandLine& line) {
  return std::any_of(line.given.begin(), line.given.end(), [](const auto& option) {
    return std::find(kV2Options.begin(), kV2Options.end(), option.first) != kV2Options.end();
  });
}

std::optional<std::string> ChangeTags(TMP3File& file, TagEditor& editor, TagWrites& writes,
                                      const Request& request) {
  const ParsedCommandLine& line = request.line;
  // A document takes the place of the whole procedure below: no tag choice, version change or
  // option applies.
  if (request.document) return ImportDocument(file, editor, *request.document, writes);
  ChooseWrites(file, line, HasV2Options(line), writes);
  // A new ID3v1 tag starts without genre (255), not with genre 0 (Blues).
  if (writes.v1 && !file.ID3v1Tag().Exists()) file.ID3v1Tag().SetGenre(u"");
  const bool toVersion = line.Has("to-v2.3") || line.Has("to-v2.4");
  // The options name the frames of ID3v2.3 and 2.4: an ID3v2.2 tag is
  // edited in 2.3 and goes back to 2.2 when every frame has a 2.2 form.
  const bool fromVersion2 = writes.v2 && editor.Version() == 2 && !toVersion;
  // Converting first lets the options use 2.3 frame IDs. A failure returns before any option has
  // touched the tag.
  if (fromVersion2)
    if (auto problem = editor.ConvertTo(3)) return *problem + "; the file was not changed";
  if (toVersion) {
    // --to-v2.4 gives 4 and --to-v2.3 gives 3. A tag already at that version is not converted.
    const int major = line.Has("to-v2.4") ? 4 : 3;
    if (editor.Version() != major)
      if (auto problem = editor.ConvertTo(major)) return *problem + "; the file was not changed";
  }
  if (auto problem = ApplyFieldOptions(file, editor, line, writes.v1, writes.v2)) return problem;
  if (auto problem = ApplyFrameOptions(editor, request)) return problem;
  // If the conversion back fails, the tag stays at 2.3 and only a note is added; the file does not
  // fail.
  if (fromVersion2)
    if (auto why = editor.ConvertTo(2))
      editor.Note("the ID3v2.2 tag was written as ID3v2.3: " + *why);
  return std::nullopt;
}

}  // namespace

int SetCommand(const std::vector<std::string>& arguments, ToolOutput& io) {
  const ParsedCommandLine line = ParseCommandLine(arguments, SetOptions());
  if (line.Has("help")) {
    io.out << SetHelp();
    return kExitSuccess;
  }
  if (line.error) return UsageError(io, "set", *line.error);
  // Every check on the command line runs before any picture, document or file is read.
  if (const auto problem = ValueProblem(line)) return UsageError(io, "set", *problem);

  Request request{line, std::nullopt, std::nullopt};
  // The picture is loaded and checked once, before the file list is built. A failure ends the
  // command before any file is changed.
  if (line.Has("picture") && !line.Value("picture").empty()) {
    Picture picture;
    if (const auto problem = LoadPicture(line.Value("picture"), picture))
      return FileError(io, line.Value("picture"), *problem);
    // PictureType was validated in ValueProblem, so it can be dereferenced.
    if (line.Has("picture-type")) picture.type = *PictureType(line.Value("picture-type"));
    if (line.Has("picture-description")) picture.description = line.Value("picture-description");
    request.picture = std::move(picture);
  }
  if (line.Has("from-json")) {
    Json document;
    const std::string& source = line.Value("from-json");
    if (const auto problem = ReadDocument(source, document))
      return FileError(io, source == "-" ? "standard input" : source, *problem);
    request.document = std::move(document);
  }

  const auto entries = ListFiles(line.operands, line.Has("recursive"));
  return ChangeListedFiles(io, entries, [&](const std::string& path, ToolOutput& shown) {
    // A listed file that is the picture file itself is reported and left unchanged.
    if (line.Has("picture") && SameFile(path, line.Value("picture")))
      return std::optional<std::string>("is the picture file itself; the file was not changed");
    return ChangeFile(path, line.Has("dry-run"), shown,
                      [&](TMP3File& file, TagEditor& editor, TagWrites& writes) {
                        // Every file shares the one request, so the picture bytes and the document
                        // are loaded only once.
                        return ChangeTags(file, editor, writes, request);
                      });
  });
}

}  // namespace tagtool
