/*
 * Converts ID3v2 frame bodies between their stored bytes and JSON content objects, both ways.
 * Decoding takes the kind from the frame ID alone (FrameKindOf), asks the library for a view of
 * the body, and ContentOfView feeds the view's fields either into a Json value (DecodeFrameBody)
 * or straight into a JsonWriter (WriteFrameContent). A body whose view is not of the expected type
 * is given as hex. Encoding checks the content object's fields for the kind, builds the matching
 * view and takes its body, returning a message at the first bad field. Hex and base64 helpers
 * serve both directions.
 */
#include "tonleim-tag/FrameCodec.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tagwerk/id3v2/CommentFrameView.h"
#include "tagwerk/id3v2/FrameBodyReader.h"
#include "tagwerk/id3v2/FrameViewFactory.h"
#include "tagwerk/id3v2/ID3v2Frame.h"
#include "tagwerk/id3v2/OwnedDataFrameView.h"
#include "tagwerk/id3v2/PictureFrameView.h"
#include "tagwerk/id3v2/PlayCounterFrameView.h"
#include "tagwerk/id3v2/PopularimeterFrameView.h"
#include "tagwerk/id3v2/TextFrameView.h"
#include "tagwerk/id3v2/URLFrameView.h"
#include "tagwerk/id3v2/UserTextFrameView.h"
#include "tagwerk/id3v2/UserURLFrameView.h"
#include "tagwerk/platform/Text.h"
#include "tonleim-tag/JsonWriter.h"

using namespace tagwerk;

namespace tagtool {
namespace {

// The encoding byte WantedEncoding falls back to when the content names no usable one.
constexpr uint8_t kLatin1 = TE_Latin1;

// True when every UTF-16 unit is at most 0xFF, so narrowing each to one byte loses nothing; an
// empty text passes, and a character outside the BMP fails because its surrogates lie above 0xFF.
bool FitsLatin1(const std::u16string& text) {
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return c <= 0xFF; });
}

// ------------------------------------------------------------- content values

std::optional<std::string> StringField(const Json& content, const char* key, std::string& value,
                                       bool required = true) {
  // Like every field reader here, it returns a message for the user on failure and nullopt on
  // success; a missing key that is not required gives an empty value and no problem.
  if (!content.contains(key)) {
    if (required) return std::string("the content has no \"") + key + "\"";
    value.clear();
    return std::nullopt;
  }
  // A number or null under the key is refused, not converted.
  if (!content[key].is_string()) return std::string("\"") + key + "\" is no string";
  value = content[key].get<std::string>();
  if (!platform::IsValidUtf8(value)) return std::string("\"") + key + "\" is no valid UTF-8";
  return std::nullopt;
}

// Text values: a list of strings, or one string.
std::optional<std::string> TextList(const Json& content, const char* key,
                                    std::vector<std::u16string>& values) {
  values.clear();
  if (!content.contains(key)) return std::string("the content has no \"") + key + "\"";
  const Json& field = content[key];
  // A single string is wrapped into a one-element array so both shapes go through one loop: "Rock"
  // and ["Rock"] give the same list.
  const Json list = field.is_array() ? field : Json::array({field});
  for (const auto& value : list) {
    if (!value.is_string()) return std::string("\"") + key + "\" holds no text";
    const std::string text = value.get<std::string>();
    if (!platform::IsValidUtf8(text)) return std::string("\"") + key + "\" is no valid UTF-8";
    values.push_back(platform::Utf8ToU16(text));
  }
  // An empty array gives one empty value, so callers always get at least one string;
  // DescribedTextView's pop_back depends on it.
  if (values.empty()) values.emplace_back();
  return std::nullopt;
}

std::optional<std::string> Latin1Field(const Json& content, const char* key, std::string& bytes,
                                       bool required = true) {
  std::string text;
  if (auto problem = StringField(content, key, text, required)) return problem;
  const std::u16string wide = platform::Utf8ToU16(text);
  // "é" (U+00E9) becomes the byte 0xE9; "€" (U+20AC) is refused.
  if (!FitsLatin1(wide)) return std::string("\"") + key + "\" holds characters outside ISO-8859-1";
  bytes.clear();
  for (char16_t c : wide) bytes.push_back(static_cast<char>(c));
  return std::nullopt;
}

std::optional<std::string> BinaryField(const Json& content, std::string& bytes) {
  // Base64 is tried before hex when both keys are present; a key holding no string counts as
  // absent.
  if (content.contains("data_base64") && content["data_base64"].is_string()) {
    auto decoded = FromBase64(content["data_base64"].get<std::string>());
    if (!decoded) return std::string("\"data_base64\" is no base64");
    bytes = *decoded;
    return std::nullopt;
  }
  if (content.contains("data_hex") && content["data_hex"].is_string()) {
    auto decoded = FromHex(content["data_hex"].get<std::string>());
    if (!decoded) return std::string("\"data_hex\" is no hexadecimal");
    bytes = *decoded;
    return std::nullopt;
  }
  return std::string("the content has no \"data_base64\" or \"data_hex\"");
}

std::optional<std::string> IntegerField(const Json& content, const char* key, uint64_t maximum,
                                        uint64_t& value) {
  // An absent key gives 0 and no problem, so every integer field is optional.
  if (!content.contains(key)) {
    value = 0;
    return std::nullopt;
  }
  const Json& field = content[key];
  // is_number_integer also holds for negative values, so the sign is tested before any unsigned
  // read; a floating value such as 3.0 is refused.
  const bool whole = field.is_number_unsigned() ||
                     (field.is_number_integer() && field.get<int64_t>() >= 0);
  // A rating of 256 against maximum 255 gives "\"rating\" is no number from 0 to 255".
  if (!whole || field.get<uint64_t>() > maximum)
    return std::string("\"") + key + "\" is no number from 0 to " + std::to_string(maximum);
  value = content[key].get<uint64_t>();
  return std::nullopt;
}

bool IsKind(std::string_view id, std::string_view v3, std::string_view v2) { return id == v3 || id == v2; }


}  // namespace

// The specific IDs are tested before the generic T and W prefixes, so TXXX is user_text, not text.
// Any other ID, an empty one included, is binary. The decoder and the encoder both branch on these
// kind strings.
std::string_view FrameKindOf(std::string_view id) {
  if (IsKind(id, "TXXX", "TXX")) return "user_text";
  if (IsKind(id, "WXXX", "WXX")) return "user_url";
  if (IsKind(id, "COMM", "COM")) return "comment";
  if (IsKind(id, "USLT", "ULT")) return "lyrics";
  if (IsKind(id, "APIC", "PIC")) return "picture";
  if (IsKind(id, "POPM", "POP")) return "popularimeter";
  if (IsKind(id, "PCNT", "CNT")) return "counter";
  if (IsKind(id, "PRIV", "PRV")) return "private";
  if (IsKind(id, "UFID", "UFI")) return "unique_file_id";
  if (!id.empty() && id[0] == 'T') return "text";
  if (!id.empty() && id[0] == 'W') return "url";
  return "binary";
}

namespace {

// Where a decoded body's fields go, in the order they are decoded: a JSON
// value, or JSON text written at once, which spares a report of thousands
// of files building values only to print them.
class ContentValue {
 public:
  void Number(const char* key, uint64_t value) { value_[key] = value; }
  void String(const char* key, std::string value) { value_[key] = std::move(value); }
  void Strings(const char* key, std::vector<std::string> values) { value_[key] = std::move(values); }
  void Base64(const char* key, std::string_view bytes) { value_[key] = ToBase64(bytes); }
  // The body as stored instead of everything decoded so far.
  void Hex(std::string_view body) { value_ = Json{{"hex", ToHex(body)}}; }
  // Moves the value out; call it once, after decoding.
  Json Take() { return std::move(value_); }

 private:
  // Starts as an empty object, so a body with no fields gives {} rather than null.
  Json value_ = Json::object();
};

class ContentText {
 public:
  // The object is opened here, and Finish must close it, so the writer's begin and end stay
  // paired.
  explicit ContentText(JsonWriter& json) : json_(json) {
    json_.BeginObject(JsonWriter::Layout::Compact);
  }

  void Number(const char* key, uint64_t value) { json_.Key(key).Number(value); }
  void String(const char* key, const std::string& value) { json_.Key(key).String(value); }
  void Strings(const char* key, const std::vector<std::string>& values) {
    json_.Key(key).BeginArray();
    for (const auto& value : values) json_.String(value);
    json_.EndArray();
  }
  void Base64(const char* key, std::string_view bytes) { json_.Key(key).Base64(bytes); }
  // Decoding gives the stored bytes only where it has written nothing else.
  void Hex(std::string_view body) { json_.Key("hex").String(ToHex(body)); }
  // Called once after decoding, as WriteFrameContent does.
  void Finish() { json_.EndObject(); }

 private:
  JsonWriter& json_;
};

std::vector<std::string> Utf8s(const std::vector<std::u16string>& values) {
  std::vector<std::string> out;
  out.reserve(values.size());
  for (const auto& value : values) out.push_back(platform::U16ToUtf8(value));
  return out;
}

// The content object of a view, with the keys of the kind the tool names
// the frame by; a frame whose view is not of that kind (a body its layout
// does not fit, a compressed or encrypted one) gives the stored bytes.
template <typename Out>
void ContentOfView(Out& out, std::string_view kind, const TFrameView& view) {
  const auto* a = &view;
  // Each branch tries one view type. A failed cast falls out of the else-if chain to the hex line
  // at the end, and no branch writes anything before its cast succeeds.
  if (kind == "text") {
    if (auto* v = dynamic_cast<const TTextFrameView*>(a)) {
      out.Number("encoding", v->Encoding());
      // Returning the void call ends the function, so the hex fallback is skipped.
      return out.Strings("text", Utf8s(v->Values()));
    }
  } else if (kind == "user_text") {
    if (auto* v = dynamic_cast<const TUserTextFrameView*>(a)) {
      out.Number("encoding", v->Encoding());
      out.String("description", platform::U16ToUtf8(v->Description()));
      return out.Strings("value", Utf8s(v->Values()));
    }
  } else if (kind == "comment" || kind == "lyrics") {
    if (auto* v = dynamic_cast<const TCommentFrameView*>(a)) {
      out.Number("encoding", v->Encoding());
      out.String("language", Latin1ToUtf8(v->Language()));
      out.String("description", platform::U16ToUtf8(v->Description()));
      return out.String("text", platform::U16ToUtf8(v->Text()));
    }
  } else if (kind == "url") {
    if (auto* v = dynamic_cast<const TURLFrameView*>(a)) return out.String("url", Latin1ToUtf8(v->URL()));
  } else if (kind == "user_url") {
    if (auto* v = dynamic_cast<const TUserURLFrameView*>(a)) {
      out.Number("encoding", v->Encoding());
      out.String("description", platform::U16ToUtf8(v->Description()));
      return out.String("url", Latin1ToUtf8(v->URL()));
    }
  } else if (kind == "picture") {
    if (auto* v = dynamic_cast<const TPictureFrameView*>(a)) {
      out.Number("encoding", v->Encoding());
      out.String("mime", Latin1ToUtf8(v->MIME()));
      out.Number("picture_type", v->PictureType());
      out.String("description", platform::U16ToUtf8(v->Description()));
      // The size comes before the data, so a reader learns it without decoding the base64.
      out.Number("size", v->Data().size());
      return out.Base64("data_base64", v->Data());
    }
  } else if (kind == "popularimeter") {
    if (auto* v = dynamic_cast<const TPopularimeterFrameView*>(a)) {
      out.String("email", Latin1ToUtf8(v->Email()));
      out.Number("rating", v->Rating());
      return out.Number("counter", v->Counter());
    }
  } else if (kind == "counter") {
    if (auto* v = dynamic_cast<const TPlayCounterFrameView*>(a)) return out.Number("counter", v->Counter());
  } else if (kind == "private" || kind == "unique_file_id") {
    if (auto* v = dynamic_cast<const TOwnedDataFrameView*>(a)) {
      out.String("owner", Latin1ToUtf8(v->Owner()));
      out.Number("size", v->Data().size());
      // Owned data is given as hex, pictures as base64; the encoder's BinaryField accepts either.
      return out.String("data_hex", ToHex(v->Data()));
    }
  }
  // Reached for the binary kind or a failed cast. In ContentValue it replaces the whole object; in
  // ContentText nothing has been written yet by then.
  out.Hex(view.Body());
}

// One decoding path for both outputs, so the Json value and the streamed text carry the same keys
// in the same order.
template <typename Out>
void DecodeFrameInto(Out& out, const TID3v2Frame& frame) {
  // The view returned lives until the end of the full expression, which covers the whole
  // ContentOfView call.
  ContentOfView(out, FrameKindOf(frame.FrameIDString()), *ReadFrameView(frame));
}

}  // namespace

Json DecodeFrameBody(const TID3v2Frame& frame) {
  ContentValue out;
  DecodeFrameInto(out, frame);
  return out.Take();
}

void WriteFrameContent(JsonWriter& json, const TID3v2Frame& frame) {
  ContentText out(json);
  DecodeFrameInto(out, frame);
  out.Finish();
}

namespace {

uint8_t WantedEncoding(const Json& content) {
  // An encoding that is no number, or none the tag knows, leaves the choice
  // to the view: the narrowest that holds the text.
  if (content.contains("encoding") && content["encoding"].is_number_integer()) {
    const int64_t wanted = content["encoding"].get<int64_t>();
    // 0 to 3 are the text encodings ID3v2 defines; 4 or -1 fall back as a missing value does.
    if (wanted >= 0 && wanted <= 3) return static_cast<uint8_t>(wanted);
  }
  return kLatin1;
}

std::optional<std::string> TextView(const std::string& id, int version, const Json& content,
                                    std::unique_ptr<TFrameView>& view) {
  std::vector<std::u16string> values;
  if (auto problem = TextList(content, "text", values)) return problem;
  view = std::make_unique<TTextFrameView>(id, version, std::move(values), WantedEncoding(content));
  return std::nullopt;
}

// Comments, lyrics and user texts share an optional description and a text list; only user_text
// reads it from "value" instead of "text".
std::optional<std::string> DescribedTextView(const std::string& id, int version, std::string_view kind,
                                             const Json& content, std::unique_ptr<TFrameView>& view) {
  const bool userText = kind == "user_text";
  std::string description;
  std::vector<std::u16string> values;
  if (auto problem = StringField(content, "description", description, false)) return problem;
  if (auto problem = TextList(content, userText ? "value" : "text", values)) return problem;
  if (userText) {
    view = std::make_unique<TUserTextFrameView>(version, platform::Utf8ToU16(description), std::move(values),
                                                WantedEncoding(content));
    return std::nullopt;
  }
  std::string language = "eng";
  if (auto problem = Latin1Field(content, "language", language, false)) return problem;
  // The language is read as Latin-1 and must be exactly three bytes.
  if (language.size() != 3) return std::string("\"language\" is no three-letter code");
  // A comment's values are one text, apart by zero characters.
  std::u16string text;
  // ["a","b"] becomes "a\0b". values is never empty (TextList), so pop_back always removes a
  // trailing zero and never runs on an empty string.
  for (const auto& value : values) text += value + u'\0';
  text.pop_back();
  view = std::make_unique<TCommentFrameView>(id, version, language, platform::Utf8ToU16(description),
                                             std::move(text), WantedEncoding(content));
  return std::nullopt;
}

// The URL is required and Latin-1 for both kinds; a plain URL frame takes no description or
// encoding.
std::optional<std::string> LinkView(const std::string& id, int version, std::string_view kind,
                                    const Json& content, std::unique_ptr<TFrameView>& view) {
  std::string url, description;
  if (auto problem = Latin1Field(content, "url", url)) return problem;
  if (kind == "url") {
    view = std::make_unique<TURLFrameView>(id, version, std::move(url));
    return std::nullopt;
  }
  if (auto problem = StringField(content, "description", description, false)) return problem;
  view = std::make_unique<TUserURLFrameView>(version, platform::Utf8ToU16(description), std::move(url),
                                             WantedEncoding(content));
  return std::nullopt;
}

std::optional<std::string> PictureView(int version, const Json& content, std::unique_ptr<TFrameView>& view) {
  std::string mime, data, description;
  uint64_t type = 0;
  if (auto problem = Latin1Field(content, "mime", mime)) return problem;
  // A missing picture_type gives 0.
  if (auto problem = IntegerField(content, "picture_type", 255, type)) return problem;
  if (auto problem = StringField(content, "description", description, false)) return problem;
  if (auto problem = BinaryField(content, data)) return problem;
  // Tested after every field has been read, so field errors are reported first; "image/jpeg" is
  // refused for ID3v2.2, "JPG" accepted.
  if (version == 2 && mime.size() != 3) return std::string("\"mime\" of an ID3v2.2 picture is a three-letter format");
  view = std::make_unique<TPictureFrameView>(version, std::move(mime), static_cast<uint8_t>(type),
                                             platform::Utf8ToU16(description), std::move(data),
                                             WantedEncoding(content));
  return std::nullopt;
}

std::optional<std::string> NumberView(const std::string& id, int version, std::string_view kind,
                                      const Json& content, std::unique_ptr<TFrameView>& view) {
  uint64_t rating = 0, counter = 0;
  // The counter is read for both kinds; a popularimeter also takes an optional email, and a
  // missing rating gives 0.
  if (auto problem = IntegerField(content, "counter", UINT64_MAX, counter)) return problem;
  if (kind == "counter") {
    view = std::make_unique<TPlayCounterFrameView>(version, counter);
    return std::nullopt;
  }
  std::string email;
  if (auto problem = Latin1Field(content, "email", email, false)) return problem;
  if (auto problem = IntegerField(content, "rating", 255, rating)) return problem;
  auto popm = std::make_unique<TPopularimeterFrameView>(version, std::move(email), static_cast<uint8_t>(rating));
  // A counter of 0 is left out, as most taggers do.
  if (counter != 0) popm->SetCounter(counter);
  view = std::move(popm);
  // id is not used for these kinds; the cast keeps the compiler from warning about it.
  static_cast<void>(id);
  return std::nullopt;
}

std::optional<std::string> OwnedView(const std::string& id, int version, const Json& content,
                                     std::unique_ptr<TFrameView>& view) {
  std::string owner, data;
  if (auto problem = Latin1Field(content, "owner", owner)) return problem;
  if (auto problem = BinaryField(content, data)) return problem;
  view = std::make_unique<TOwnedDataFrameView>(id, version, std::move(owner), std::move(data));
  return std::nullopt;
}

}  // namespace

std::optional<std::string> EncodeFrameBody(const std::string& id, int version,
                                           const Json& content, std::string& body) {
  // Cleared first, so the caller never keeps an old body.
  body.clear();
  if (!content.is_object()) return std::string("the content is no object");
  // "hex" wins over every other key for every kind, so the hex fallback the decoder gives for any
  // frame can be written back as it is.
  if (content.contains("hex")) {
    if (!content["hex"].is_string()) return std::string("\"hex\" is no string");
    auto bytes = FromHex(content["hex"].get<std::string>());
    if (!bytes) return std::string("\"hex\" is no hexadecimal");
    body = *bytes;
    return std::nullopt;
  }
  const std::string_view kind = FrameKindOf(id);
  std::unique_ptr<TFrameView> view;
  std::optional<std::string> problem;
  if (kind == "text") {
    problem = TextView(id, version, content, view);
  } else if (kind == "user_text" || kind == "comment" || kind == "lyrics") {
    problem = DescribedTextView(id, version, kind, content, view);
  } else if (kind == "url" || kind == "user_url") {
    problem = LinkView(id, version, kind, content, view);
  } else if (kind == "picture") {
    problem = PictureView(version, content, view);
  } else if (kind == "popularimeter" || kind == "counter") {
    problem = NumberView(id, version, kind, content, view);
  } else if (kind == "private" || kind == "unique_file_id") {
    problem = OwnedView(id, version, content, view);
  } else {
    // Binary IDs have no field layout, so only "hex" can give their body.
    return std::string("the content has no \"hex\"");
  }
  if (problem) return problem;
  // The view builds the stored bytes from the fields it was given.
  body = view->Body();
  return std::nullopt;
}

std::string ToHex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // Two lowercase digits per byte, high nibble first: 0xA5 gives "a5".
  for (unsigned char c : bytes) out.push_back(digits[c >> 4]), out.push_back(digits[c & 15]);
  return out;
}

std::optional<std::string> FromHex(const std::string& hex) {
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  // Either case is accepted. An odd length or any other character gives nullopt; an empty string
  // gives an empty result.
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string out;
  out.reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi << 4 | lo));
  }
  return out;
}

namespace {
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

std::string ToBase64(std::string_view bytes) {
  std::string out;
  AppendBase64(out, bytes);
  return out;
}

namespace {

// The two characters of every 12-bit group, so that three bytes take two
// lookups: pictures make up most of a report.
struct TBase64Pairs {
  // One entry per 12-bit value: 4096 pairs, 8192 bytes.
  char pairs[4096][2];
  // The constexpr constructor builds the table at compile time; pairs() zero-fills it first, which
  // a constexpr constructor requires.
  constexpr TBase64Pairs() : pairs() {
    for (int i = 0; i < 4096; ++i) {
      pairs[i][0] = kBase64[i >> 6];
      pairs[i][1] = kBase64[i & 63];
    }
  }
};
constexpr TBase64Pairs kBase64Pairs;

}  // namespace

void AppendBase64(std::string& out, std::string_view bytes) {
  const size_t at = out.size();
  // The length is rounded up to a multiple of four and pre-filled with '=', so the padding needs
  // no writing: four bytes give (4+2)/3*4 = 8 characters. Text already in out is kept.
  out.resize(at + (bytes.size() + 2) / 3 * 4, '=');
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  char* to = out.data() + at;
  size_t i = 0;
  // i + 2 < size() runs while three bytes remain and cannot wrap round as size() - 2 could.
  for (; i + 2 < bytes.size(); i += 3, to += 4) {
    const uint32_t n = uint32_t{in[i]} << 16 | uint32_t{in[i + 1]} << 8 | in[i + 2];
    // The top 12 bits of the 24-bit group give the first two characters, the low 12 bits the last
    // two.
    std::memcpy(to, kBase64Pairs.pairs[n >> 12], 2);
    std::memcpy(to + 2, kBase64Pairs.pairs[n & 4095], 2);
  }
  // One or two bytes remain. For the single byte "M" (0x4D), n is 0x4D0000: index 19 gives 'T',
  // (0x4D0 & 63) = 16 gives 'Q', and the pre-filled padding completes "TQ==".
  if (i < bytes.size()) {
    const bool two = i + 2 == bytes.size();
    const uint32_t n = uint32_t{in[i]} << 16 | (two ? uint32_t{in[i + 1]} << 8 : 0);
    to[0] = kBase64[n >> 18];
    to[1] = kBase64[n >> 12 & 63];
    if (two) to[2] = kBase64[n >> 6 & 63];
  }
}

std::optional<std::string> FromBase64(const std::string& text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  uint32_t n = 0;
  int bits = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '=') {
      // An '=' is allowed only in the last two places; "TQ==" decodes to "M".
      if (i + 2 < text.size()) return std::nullopt;
      continue;
    }
    const char* at = std::find(kBase64, kBase64 + 64, c);
    if (at == kBase64 + 64) return std::nullopt;
    // Older bits move out of the top of the 32-bit n without harm, since only the lowest bits + 8
    // are read.
    n = n << 6 | static_cast<uint32_t>(at - kBase64);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      // Leftover bits fewer than eight, such as the four after "TQ", are dropped at the end.
      out.push_back(static_cast<char>(n >> bits & 0xFF));
    }
  }
  return out;
}

}  // namespace tagtool
