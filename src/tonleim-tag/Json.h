// The JSON value type of the documents the tool reads (--from-json) and of
// the values its readable report is rendered from, and the conversions of
// the library's two string kinds into it. Every JSON text the tool writes
// comes from JsonWriter.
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

// The document as indented UTF-8 text (JsonWriter); bytes that are no
// valid UTF-8 become U+FFFD.
std::string Dump(const Json& document);
// The same on one line with nothing between the members.
std::string DumpCompact(const Json& document);

}  // namespace tagtool
