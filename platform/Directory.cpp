#include "platform/Directory.h"

#include <dirent.h>
#include <sys/stat.h>

#include "platform/Locale.h"
#include "platform/Text.h"

namespace platform {
namespace {

// Backtracking match over UTF-16 units, both sides already upper-cased.
bool Match(const std::u16string& name, const std::u16string& pattern) {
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
  return p == pattern.size();
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

bool HasWildcards(const std::string& text) {
  return text.find_first_of("*?") != std::string::npos;
}

bool MatchesPattern(const std::string& name, const std::string& pattern) {
  const std::u16string upperName = UpperCase(Utf8ToU16(name));
  const std::u16string upperPattern = UpperCase(Utf8ToU16(pattern));
  if (Match(upperName, upperPattern)) return true;
  // "name.*" also takes "name" itself, as the Windows shell's patterns do.
  const bool endsInDotStar = upperPattern.size() >= 2 &&
                             upperPattern.compare(upperPattern.size() - 2, 2, u".*") == 0;
  return endsInDotStar && upperName.find(u'.') == std::u16string::npos &&
         Match(upperName, upperPattern.substr(0, upperPattern.size() - 2));
}

std::vector<std::string> MatchingFiles(const std::string& directory, const std::string& pattern) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (!dir) return names;
  std::string prefix = directory;
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (!MatchesPattern(name, pattern)) continue;
    if (IsRegularFile(prefix + name)) names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

}  // namespace platform
