/*
 * Lists the files in a directory whose names match a wildcard pattern, with FindFirstFileW doing
 * the matching and directories dropped.
 */
#include "services/Directory.h"

#include "tagwerk/platform/Files.h"
#include "tagwerk/platform/windows/WinApi.h"

namespace services {

using namespace tagwerk::platform;

// The system matches the pattern (FindFirstFileW, as every Windows program
// lists "*.mp3"); directories are left out.
std::vector<std::u16string> MatchingFiles(const std::u16string& directory,
                                          const std::u16string& pattern) {
  std::vector<std::u16string> names;
  std::u16string query = directory;
  // No separator follows a drive colon, so "C:" with "*.mp3" queries "C:*.mp3".
  if (!query.empty() && query.back() != u'\\' && query.back() != u'/' && query.back() != u':')
    query += kPathSeparator;
  query += pattern;
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW(windows::Wide(query).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    names.push_back(windows::Text(found.cFileName, wcslen(found.cFileName)));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

}  // namespace services
