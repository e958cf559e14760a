#include "services/Directory.h"

#include <dirent.h>
#include <sys/stat.h>

#include "services/Locale.h"
#include "tagwerk/platform/Text.h"
#include "services/WildcardMatch.h"

namespace services {

using namespace tagwerk::platform;
namespace {

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::vector<std::u16string> MatchingFiles(const std::u16string& directory,
                                          const std::u16string& pattern) {
  std::vector<std::u16string> names;
  const std::string nativeDirectory = U16ToUtf8(directory);
  // The pattern goes through the system's form too, as every name read from
  // the directory does, so that both sides are compared alike.
  const std::u16string upperPattern = UpperCase(Utf8ToU16(U16ToUtf8(pattern)));
  DIR* dir = ::opendir(nativeDirectory.empty() ? "." : nativeDirectory.c_str());
  if (!dir) return names;
  std::string prefix = nativeDirectory;
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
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

}  // namespace services
