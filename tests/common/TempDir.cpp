/*
 * Makes a new, uniquely named directory under the system temp directory or a given base, and
 * removes it with all its contents when the TempDir is destroyed. WriteFile and ReadFile move
 * whole files as raw bytes.
 */
#include "test_util/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace test_util {

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path().string()) {}

#ifdef _WIN32
// No mkdtemp: a random name is tried until create_directory makes a new one.
TempDir::TempDir(const std::string& baseName) {
  std::random_device seed;
  const std::filesystem::path base = baseName;
  // create_directory returns false when the name already exists, so another random name is tried,
  // up to 100 times.
  for (int tries = 0; tries < 100; ++tries) {
    const std::filesystem::path candidate = base / ("tonleim-test-" + std::to_string(seed()));
    if (std::filesystem::create_directory(candidate)) {
      root_ = candidate.string();
      return;
    }
  }
  throw std::runtime_error("no temporary directory");
}
#else
TempDir::TempDir(const std::string& base) {
  std::string pattern = (std::filesystem::path(base) / "tonleim-test-XXXXXX").string();
  // mkdtemp replaces the six X characters in place, which is why the pattern is passed through
  // data().
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
}
#endif

TempDir::~TempDir() {
  std::error_code ignored;
  // Restore write permission first so that read-only fixtures go too.
  for (auto& entry : std::filesystem::recursive_directory_iterator(root_, ignored))
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  // The error_code overloads keep the destructor from throwing when removal fails.
  std::filesystem::remove_all(root_, ignored);
}

void WriteFile(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + name);
}

std::string ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  // A file that cannot be opened gives an empty string.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace test_util
