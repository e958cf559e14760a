// A scratch directory for one test, removed with everything in it.
#pragma once

#include <string>

namespace test_util {

class TempDir {
 public:
  TempDir();
  // Under the given directory instead of the temporary one.
  explicit TempDir(const std::string& base);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Root() const { return root_; }
  // The system's separator, so that names compare with those the tool shows.
#ifdef _WIN32
  std::string Path(const std::string& name) const { return root_ + "\\" + name; }
#else
  std::string Path(const std::string& name) const { return root_ + "/" + name; }
#endif

 private:
  std::string root_;
};

// Whole-file helpers for fixtures.
void WriteFile(const std::string& name, const std::string& bytes);
std::string ReadFile(const std::string& name);

}  // namespace test_util
