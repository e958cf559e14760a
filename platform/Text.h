// UTF-8 <-> UTF-16 for file names and console text.
//
// POSIX file names are bytes. Bytes that are not valid UTF-8 are carried
// through UTF-16 as lone low surrogates U+DC80..U+DCFF (one per byte), so a
// name found on disk survives the round trip unchanged.
#pragma once

#include <string>

namespace platform {

std::u16string Utf8ToU16(const std::string& bytes);
std::string U16ToUtf8(const std::u16string& text);

// True when the bytes form valid UTF-8 (no escapes needed).
bool IsValidUtf8(const std::string& bytes);

}  // namespace platform
