// The contents of ID3v2 frames as the tool's JSON: the library's frame
// views (tagwerk/id3v2/FrameView.h) mapped to and from content objects.
// The views give every field as stored, where the library's named
// accessors trim and convert for the programs that use them: a tag editor
// shows and copies text exactly as stored.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tonleim-tag/Json.h"

namespace tagwerk {
class TID3v2Frame;
}

namespace tagtool {

class JsonWriter;

// What a frame holds, decided by its ID: "text", "user_text", "url",
// "user_url", "comment", "lyrics", "picture", "popularimeter", "counter",
// "private", "unique_file_id" or "binary" (kept as hex).
std::string_view FrameKindOf(std::string_view id);

// The content object of a frame (README, "Frame contents"), from the
// library's view of it. A body too short for its layout, compressed or
// encrypted comes back as {"hex": ...}.
Json DecodeFrameBody(const tagwerk::TID3v2Frame& frame);
// The same object written as it is decoded, on one line (Compact).
void WriteFrameContent(JsonWriter& json, const tagwerk::TID3v2Frame& frame);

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
