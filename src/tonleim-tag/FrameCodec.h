// The bodies of ID3v2 frames, decoded from and encoded to the bytes they are
// stored as. The tool works on the stored bytes itself rather than through
// the library's named accessors, which trim and convert for the programs
// that use them: a tag editor shows and copies text exactly as stored.
//
// Text encodings (first body byte of every text-bearing frame):
//   0  ISO-8859-1, terminated by one zero byte
//   1  UTF-16 with byte order mark, terminated by two zero bytes
//   2  UTF-16 big endian without mark (ID3v2.4 only), two zero bytes
//   3  UTF-8 (ID3v2.4 only), one zero byte
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tonleim-tag/Json.h"

namespace tagtool {

// What a frame holds, decided by its ID: "text", "user_text", "url",
// "user_url", "comment", "lyrics", "picture", "popularimeter", "counter",
// "private", "unique_file_id" or "binary" (kept as hex).
std::string_view FrameKindOf(std::string_view id);

// The content object of a body (README, "Frame contents"). A body too short
// for its layout comes back as {"hex": ...}.
Json DecodeFrameBody(const std::string& id, int version, std::string_view body);
// The same object appended to `text` as JSON on one line, as Json's dump
// without indent gives it.
void AppendFrameContent(std::string& text, const std::string& id, int version,
                        std::string_view body);

// The body for a content object; gives the problem when the content does not
// fit the frame's layout. Text goes in the encoding the content names when
// that encoding exists in `version` and can hold the text, else in
// ISO-8859-1 when it can, else in UTF-8 (2.4) or UTF-16 (2.2, 2.3).
std::optional<std::string> EncodeFrameBody(const std::string& id, int version,
                                           const Json& content, std::string& body);

std::string ToHex(std::string_view bytes);
std::optional<std::string> FromHex(const std::string& hex);
std::string ToBase64(std::string_view bytes);
// The same appended to `out`.
void AppendBase64(std::string& out, std::string_view bytes);
std::optional<std::string> FromBase64(const std::string& text);

}  // namespace tagtool
