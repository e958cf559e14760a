/*
 * Converts the library's UTF-16 and byte-for-byte strings to UTF-8 and renders a Json document as
 * text through JsonWriter, either indented or compact.
 */
#include "tonleim-tag/Json.h"

#include "tagwerk/platform/Text.h"
#include "tonleim-tag/JsonWriter.h"

using namespace tagwerk;

namespace tagtool {

std::string Utf8(const std::u16string& text) { return platform::U16ToUtf8(text); }

std::string Latin1ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      // A byte of 0x80 or more is its own code point and takes two UTF-8 bytes, so 0xE9 becomes
      // 0xC3 0xA9.
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::string Dump(const Json& document) {
  std::string text;
  JsonWriter(text).Value(document);
  return text;
}

std::string DumpCompact(const Json& document) {
  std::string text;
  JsonWriter(text, JsonWriter::Layout::Compact).Value(document);
  return text;
}

}  // namespace tagtool
