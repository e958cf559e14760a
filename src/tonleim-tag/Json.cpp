#include "tonleim-tag/Json.h"

#include <ostream>
#include <string_view>
#include <vector>

#include "tagwerk/platform/Text.h"

using namespace tagwerk;

namespace tagtool {

std::string Utf8(const std::u16string& text) { return platform::U16ToUtf8(text); }

void AppendJsonText(std::string& out, const std::string& text) {
  if (!platform::IsValidUtf8(text)) {
    out += Json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return;
  }
  static const char kDigits[] = "0123456789abcdef";
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += "\\u00";
          out += kDigits[c >> 4];
          out += kDigits[c & 15];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

std::string Latin1ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

namespace {

// A stand-in for the picture data in the document: control characters no
// tagger writes into a description, and the picture's number.
std::string PictureMark(size_t index) { return Placeholder("picture data " + std::to_string(index)); }

}  // namespace

std::string Placeholder(const std::string& name) { return "\x01\x02" + name + "\x02\x01"; }

namespace {

// Moves the picture data of the report's frames out, leaving marks.
std::vector<std::string> TakePictures(Json& report) {
  std::vector<Json*> frames;
  if (report.contains("content")) frames.push_back(&report);  // a frame alone
  if (report.contains("id3v2") && report["id3v2"].contains("frames") &&
      report["id3v2"]["frames"].is_array())
    for (auto& frame : report["id3v2"]["frames"]) frames.push_back(&frame);
  std::vector<std::string> pictures;
  for (Json* frame : frames) {
    Json& content = (*frame)["content"];
    if (!content.is_object() || !content.contains("data_base64")) continue;
    pictures.push_back(std::move(content["data_base64"].get_ref<std::string&>()));
    content["data_base64"] = PictureMark(pictures.size() - 1);
  }
  return pictures;
}

// The dumped report with each picture's mark replaced by its data, handed
// to `write` piece by piece.
template <typename Write>
void WritePieces(Json& report, const Write& write) {
  const std::vector<std::string> pictures = TakePictures(report);
  const std::string text = Dump(report);
  size_t from = 0;
  for (size_t i = 0; i < pictures.size(); ++i) {
    const std::string mark = Dump(Json(PictureMark(i)));
    const size_t at = text.find(mark, from);
    if (at == std::string::npos) continue;
    write(std::string_view(text).substr(from, at - from));
    write("\"");
    write(pictures[i]);
    write("\"");
    from = at + mark.size();
  }
  write(std::string_view(text).substr(from));
}

}  // namespace

std::string DumpReport(Json& report) {
  std::string text;
  WritePieces(report, [&](std::string_view piece) { text.append(piece); });
  return text;
}

void WriteReport(std::ostream& out, Json& report) {
  WritePieces(report, [&](std::string_view piece) {
    out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
  });
}

std::string Dump(const Json& document) {
  return document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace tagtool
