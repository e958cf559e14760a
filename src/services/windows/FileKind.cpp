/*
 * Sorts a path by its attributes: a directory is Other, anything else Regular.
 */
#include "services/FileKind.h"

#include "tagwerk/platform/windows/WinApi.h"

namespace services {

using namespace tagwerk::platform;

TFileKind KindOfFile(const std::u16string& name) {
  if (name.empty()) return TFileKind::Missing;
  const DWORD attributes = GetFileAttributesW(windows::Wide(name).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    // Only not-found errors mean Missing; any other failure, such as refused access, stays
    // Unknown.
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? TFileKind::Missing
                                                                           : TFileKind::Unknown;
  }
  return attributes & FILE_ATTRIBUTE_DIRECTORY ? TFileKind::Other : TFileKind::Regular;
}

}  // namespace services
