/*
 * Finds a directory whose file system can insert and collapse byte ranges inside a file. It tries
 * TONLEIM_SHIFT_DIR, the temp directory, /var/tmp and the current directory in that order, and
 * returns the first that passes a probe. If none passes, or the system is not Linux, it returns an
 * empty string and fills in the reason.
 */
#include "test_util/ShiftingDir.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

#ifdef __linux__
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace test_util {

namespace {

#ifdef __linux__
// Makes a file of two blocks and inserts one block at its start.
bool ShiftsRanges(const std::string& directory) {
  std::string name = directory + "/.tonleim-shift-probe-XXXXXX";
  const int fd = mkstemp(name.data());
  if (fd < 0) return false;
  // Unlinked at once, the probe file disappears on close whatever the outcome.
  unlink(name.c_str());
  struct stat st {};
  bool shifts = false;
  if (fstat(fd, &st) == 0 && st.st_blksize > 0) {
    // Insert and collapse take offsets and lengths in whole blocks, so st_blksize sets the sizes;
    // collapsing the inserted block checks that the reverse works too.
    const std::vector<char> blocks(static_cast<size_t>(st.st_blksize) * 2, 'x');
    shifts = write(fd, blocks.data(), blocks.size()) == static_cast<ssize_t>(blocks.size()) &&
             fallocate(fd, FALLOC_FL_INSERT_RANGE, 0, st.st_blksize) == 0 &&
             fallocate(fd, FALLOC_FL_COLLAPSE_RANGE, 0, st.st_blksize) == 0;
  }
  close(fd);
  return shifts;
}
#endif

}  // namespace

std::string ShiftingDirectory(std::string* reason) {
#ifdef __linux__
  std::vector<std::string> candidates;
  if (const char* chosen = std::getenv("TONLEIM_SHIFT_DIR"); chosen && *chosen)
    candidates.push_back(chosen);
  std::error_code ignored;
  // On error the path is empty, and the empty check below skips it.
  candidates.push_back(std::filesystem::temp_directory_path(ignored).string());
  candidates.push_back("/var/tmp");
  candidates.push_back(std::filesystem::current_path(ignored).string());
  for (const auto& candidate : candidates)
    if (!candidate.empty() && ShiftsRanges(candidate)) return candidate;
  if (reason) {
    *reason = "no file system here inserts ranges into files (tried";
    for (const auto& candidate : candidates) *reason += " " + candidate;
    *reason += "; set TONLEIM_SHIFT_DIR to a directory on ext4 or XFS)";
  }
#else
  if (reason) *reason = "only Linux file systems insert ranges into files";
#endif
  return std::string();
}

}  // namespace test_util
