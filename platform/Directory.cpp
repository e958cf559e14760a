/*
 * Lists the regular files of a directory whose names fit a pattern of * and ?, comparing
 * upper-cased UTF-16 text. MatchingFiles upper-cases the pattern once. It then turns each
 * directory entry into UTF-16, tests it with MatchesUpperPattern, and keeps it when stat finds a
 * regular file. MatchesPattern applies the same test to a single name.
 */
#include "platform/Directory.h"

#include <dirent.h>
#include <sys/stat.h>

#include "platform/Locale.h"
#include "platform/Text.h"

namespace platform {
namespace {

// Backtracking match over UTF-16 units, both sides already upper-cased.
bool Match(const std::u16string& name, const std::u16string& pattern) {
  // Greedy matching: on a mismatch it returns to the last * and lets it take one more unit of the
  // name. Example, AB.MP3 against *.MP3: the * first takes nothing, and . fails against A and then
  // B, so the * grows to AB. Then .MP3 matches and p ends at the pattern's size.
  size_t n = 0;
  size_t p = 0;
  size_t starPattern = std::u16string::npos;
  size_t starName = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == name[n])) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      starPattern = p++;
      starName = n;
    } else if (starPattern != std::u16string::npos) {
      p = starPattern + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  // Trailing stars match an empty rest, so an empty name fits only an empty pattern or one made of
  // stars.
  return p == pattern.size();
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  // stat follows symbolic links, so a link whose target is a regular file is listed too.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool MatchesUpperPattern(const std::u16string& upperName, const std::u16string& upperPattern) {
  if (Match(upperName, upperPattern)) return true;
  // "name.*" also takes "name" itself, as the Windows shell's patterns do.
  const bool endsInDotStar = upperPattern.size() >= 2 &&
                             upperPattern.compare(upperPattern.size() - 2, 2, u".*") == 0;
  // Example: README.TXT fits README.* through the first Match, and README through this second try.
  // So *.* also takes every name that has no dot.
  return endsInDotStar && upperName.find(u'.') == std::u16string::npos &&
         Match(upperName, upperPattern.substr(0, upperPattern.size() - 2));
}

}  // namespace

bool HasWildcards(const std::u16string& text) {
  return text.find_first_of(u"*?") != std::u16string::npos;
}

bool MatchesPattern(const std::u16string& name, const std::u16string& pattern) {
  return MatchesUpperPattern(UpperCase(name), UpperCase(pattern));
}

std::vector<std::u16string> MatchingFiles(const std::u16string& directory,
                                          const std::u16string& pattern) {
  std::vector<std::u16string> names;
  const std::string nativeDirectory = U16ToUtf8(directory);
  // The pattern goes through the system's form too, as every name read from
  // the directory does, so that both sides are compared alike.
  const std::u16string upperPattern = UpperCase(Utf8ToU16(U16ToUtf8(pattern)));
  // An empty directory string means the current directory. A directory that cannot be opened gives
  // an empty list, the same as no match.
  DIR* dir = ::opendir(nativeDirectory.empty() ? "." : nativeDirectory.c_str());
  if (!dir) return names;
  std::string prefix = nativeDirectory;
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  // Names come in readdir order, unsorted, and carry no directory part.
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::u16string text = Utf8ToU16(name);
    if (!MatchesUpperPattern(UpperCase(text), upperPattern)) continue;
    if (IsRegularFile(prefix + name)) names.push_back(text);
  }
  ::closedir(dir);
  return names;
}

}  // namespace platform
