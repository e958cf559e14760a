// The user's temporary directory and unique temporary files in it.
#pragma once

#include <cstdint>
#include <string>

// The user's temporary directory ($TMPDIR or /tmp on POSIX), ending with a
// path separator.
std::u16string GetTempDir();

// The temporary directory, at most the first three characters of prefix, a
// number in upper-case hexadecimal (up to four digits) and ".TMP".
// unique 0: the number is chosen so that the name is not yet in use, and
// the file is created empty (exclusively; on POSIX readable and writable by
// the owner only); the caller deletes it. The result is empty when no free
// name can be created. Any other unique: its low 16 bits give the number,
// and nothing is created.
std::u16string GetTempFile(const std::u16string& prefix, uint32_t unique);
