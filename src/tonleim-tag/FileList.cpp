/*
 * Turns command operands into the list of files to work on. An operand that is not an existing
 * directory passes through as given, a directory is refused without recursion, and with recursion
 * it is replaced by the MP3 files found below it. FilesBelow walks the tree with error codes
 * rather than exceptions, so a failed search becomes one entry carrying a problem instead of
 * ending the run. Operand order is kept; only each folder's own findings are sorted.
 */
#include "tonleim-tag/FileList.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "tagwerk/platform/Files.h"
#include "tagwerk/platform/Text.h"

namespace tagtool {
namespace {

bool HasMp3Extension(const std::string& name) {
  // A name shorter than ".mp3" cannot end in it, and the check keeps size() - 4 from wrapping
  // round and making substr throw.
  if (name.size() < 4) return false;
  std::string extension = name.substr(name.size() - 4);
  // Lowercased so "SONG.MP3" matches too; the unsigned char parameter keeps bytes above 127 from
  // reaching tolower as negative values.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".mp3";
}

// The MP3 files below a folder; names stay the system's bytes (UTF-8 on
// Windows), so a name that is no valid UTF-8 still opens.
std::vector<FileListEntry> FilesBelow(const std::string& folder) {
  std::vector<FileListEntry> found;
  std::error_code error;
  // A char8_t path takes the bytes as UTF-8, whatever the narrow system encoding is.
  const std::filesystem::path root(reinterpret_cast<const char8_t*>(folder.c_str()));
  auto it = std::filesystem::recursive_directory_iterator(
      root, std::filesystem::directory_options::skip_permission_denied, error);
  // The folder comes back alone with the problem, and no files are listed for it.
  if (error) return {{folder, "cannot be searched: " + error.message()}};
  // increment(error) reports a failed step through error instead of throwing, and the check at the
  // top of the body returns on it, dropping what was found so far.
  for (; it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (error) return {{folder, "cannot be searched: " + error.message()}};
    const std::u8string name = it->path().u8string();
    const std::string path(name.begin(), name.end());
    // typeError is never read: an entry whose type cannot be read is taken as no regular file and
    // skipped.
    std::error_code typeError;
    if (it->is_regular_file(typeError) && HasMp3Extension(path)) found.push_back({path, ""});
  }
  // Byte-wise order of the UTF-8 paths, so "B.mp3" sorts before "a.mp3".
  std::sort(found.begin(), found.end(),
            [](const FileListEntry& a, const FileListEntry& b) { return a.path < b.path; });
  return found;
}

}  // namespace

std::vector<FileListEntry> ListFiles(const std::vector<std::string>& operands, bool recursive) {
  std::vector<FileListEntry> files;
  for (const auto& operand : operands) {
    // Anything that is not a directory, a missing name included, is passed on unchecked with an
    // empty problem.
    if (!tagwerk::platform::DirectoryExists(tagwerk::platform::Utf8ToU16(operand))) {
      files.push_back({operand, ""});
    } else if (!recursive) {
      files.push_back({operand, "is a directory (-r works through folders)"});
    } else {
      for (auto& entry : FilesBelow(operand)) files.push_back(std::move(entry));
    }
  }
  return files;
}

}  // namespace tagtool
