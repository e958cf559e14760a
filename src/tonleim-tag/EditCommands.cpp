#include "tonleim-tag/EditCommands.h"

#include <algorithm>
#include <cctype>

#include "tagwerk/platform/Files.h"
#include "tagwerk/platform/Text.h"

using namespace tagwerk;

namespace tagtool {
namespace {

bool AllDigits(const std::string& text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

constexpr int kLastPictureType = 20;

}  // namespace

std::optional<std::string> ReadForChange(TMP3File& file, const std::string& path,
                                         const LibraryMessages& messages) {
  if (platform::DirectoryExists(platform::Utf8ToU16(path))) return std::string("is a directory");
  const TAudioError result = file.ReadFromFile(platform::Utf8ToU16(path));
  switch (result) {
    case FileErr_None:
    case Mp3ERR_NoTag:
      break;
    case FileErr_NoFile:
    case FileErr_FileOpenR:
      return ReadErrorLine(file, result, messages);
    default:
      if (EndsInsideTag(file)) return ReadErrorLine(file, result, messages);
      return messages.With(AudioErrorText(result), file) + "; the file was not changed";
  }
  if (!file.Valid()) return std::string("no MPEG audio found; the file was not changed");
  return std::nullopt;
}

std::string ImageMimeType(const std::string& firstBytes) {
  auto startsWith = [&](const std::string& magic) { return firstBytes.rfind(magic, 0) == 0; };
  if (startsWith("\xFF\xD8\xFF")) return "image/jpeg";
  if (startsWith("\x89PNG\r\n\x1A\n")) return "image/png";
  if (startsWith("GIF87a") || startsWith("GIF89a")) return "image/gif";
  return {};
}

bool ValidYear(const std::string& text) {
  if (text.empty()) return true;
  if (!AllDigits(text) || text.size() > 4) return false;
  return std::stoi(text) > 0;
}

bool ValidTrack(const std::string& text) {
  if (text.empty()) return true;
  const size_t slash = text.find('/');
  if (slash == std::string::npos) return AllDigits(text) && text.size() <= 9;
  return AllDigits(text.substr(0, slash)) && AllDigits(text.substr(slash + 1)) &&
         text.size() <= 19;
}

std::optional<int> PictureType(const std::string& text) {
  if (!AllDigits(text) || text.size() > 2) return std::nullopt;
  const int value = std::stoi(text);
  if (value > kLastPictureType) return std::nullopt;
  return value;
}

}  // namespace tagtool
