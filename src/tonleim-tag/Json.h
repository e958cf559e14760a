// The JSON value type of the tool's reports, and the conversions of the
// library's two string kinds into it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tagtool {

// Keys keep the order in which a report adds them, so documents read the
// same every run.
using Json = nlohmann::ordered_json;

// UTF-16 text of the library as UTF-8.
std::string Utf8(const std::u16string& text);
// An 8-bit string kept byte for byte by the library (language, MIME type,
// URL, e-mail, owner) read as ISO-8859-1, as ID3v2 defines these fields.
std::string Latin1ToUtf8(std::string_view bytes);

// `text` as a JSON string, exactly as Dump writes it: escaped quotes,
// backslashes and control characters; bytes that are no valid UTF-8 become
// U+FFFD.
void AppendJsonText(std::string& out, const std::string& text);

// The document as UTF-8 text; bytes that are no valid UTF-8 become U+FFFD.
std::string Dump(const Json& document);

}  // namespace tagtool
