/*
 * Sorts a path into regular file, other, missing or unknown with stat, which follows symbolic
 * links.
 */
#include "services/FileKind.h"

#include <sys/stat.h>

#include <cerrno>

#include "tagwerk/platform/Text.h"

namespace services {

TFileKind KindOfFile(const std::u16string& name) {
  const std::string native = tagwerk::platform::U16ToUtf8(name);
  if (native.empty()) return TFileKind::Missing;
  struct stat st {};
  if (::stat(native.c_str(), &st) == 0) return S_ISREG(st.st_mode) ? TFileKind::Regular : TFileKind::Other;
  // Too many symbolic links means the name exists, so it counts as Other.
  if (errno == ELOOP) return TFileKind::Other;
  if (errno == ENOENT || errno == ENOTDIR) return TFileKind::Missing;
  return TFileKind::Unknown;
}

}  // namespace services
