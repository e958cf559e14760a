// UTF-8 <-> UTF-16 for file names and console text.
//
// POSIX file names are bytes. Bytes that are not valid UTF-8 are carried
// through UTF-16 as lone low surrogates U+DC80..U+DCFF (one per byte), so a
// name found on disk survives the round trip unchanged.
#pragma once

#include <string>

namespace tagwerk::platform {

std::u16string Utf8ToU16(const std::string& bytes);
std::string U16ToUtf8(const std::u16string& text);

// The sequence a UTF-8 lead byte starts: its length in bytes (0 when the
// byte cannot start one), the bits it contributes to the code point and the
// smallest code point a sequence of that length may encode.
struct Utf8Lead {
  int length;
  char32_t bits;
  char32_t minimum;
};
Utf8Lead DecodeUtf8Lead(unsigned char lead);

// True when the bytes form valid UTF-8 (no escapes needed).
bool IsValidUtf8(const std::string& bytes);

}  // namespace tagwerk::platform
