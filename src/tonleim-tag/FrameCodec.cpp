#include "tonleim-tag/FrameCodec.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tagwerk/platform/Text.h"

using namespace tagwerk;

namespace tagtool {
namespace {

constexpr int kLatin1 = 0;
constexpr int kUtf16Bom = 1;
constexpr int kUtf16BigEndian = 2;
constexpr int kUtf8 = 3;

bool WideEncoding(int encoding) { return encoding == kUtf16Bom || encoding == kUtf16BigEndian; }

// ------------------------------------------------------------- decoding text

// A run of stored text in one encoding, split at its terminators.
class TextReader {
 public:
  TextReader(std::string_view body, size_t position, int encoding)
      : body_(body), position_(position), encoding_(encoding) {}

  bool AtEnd() const { return position_ >= body_.size(); }
  size_t Position() const { return position_; }

  // The next value up to its terminator (or the end of the body).
  std::string Next() {
    const size_t end = TerminatorAt(position_);
    const std::string_view raw = body_.substr(position_, end - position_);
    position_ = std::min(body_.size(), end + (WideEncoding(encoding_) ? 2 : 1));
    return Decode(raw);
  }

  // Every value up to the end of the body; the empty values the trailing
  // terminators would make are dropped.
  std::vector<std::string> Rest() {
    std::vector<std::string> values;
    while (!AtEnd()) values.push_back(Next());
    while (values.size() > 1 && values.back().empty()) values.pop_back();
    if (values.empty()) values.push_back("");
    return values;
  }

 private:
  size_t TerminatorAt(size_t from) const {
    if (!WideEncoding(encoding_)) {
      const size_t zero = body_.find('\0', from);
      return zero == std::string_view::npos ? body_.size() : zero;
    }
    for (size_t i = from; i + 1 < body_.size(); i += 2)
      if (body_[i] == '\0' && body_[i + 1] == '\0') return i;
    return body_.size();
  }

  std::string Decode(std::string_view raw) {
    switch (encoding_) {
      case kLatin1: return Latin1ToUtf8(raw);
      case kUtf8: return std::string(raw);
      default: return DecodeUtf16(raw);
    }
  }

  // Each value may carry its own byte order mark; one without keeps the
  // order of the value before it.
  std::string DecodeUtf16(std::string_view raw) {
    size_t start = 0;
    if (encoding_ == kUtf16Bom && raw.size() >= 2) {
      const auto b0 = static_cast<unsigned char>(raw[0]);
      const auto b1 = static_cast<unsigned char>(raw[1]);
      if (b0 == 0xFF && b1 == 0xFE) littleEndian_ = true, start = 2;
      if (b0 == 0xFE && b1 == 0xFF) littleEndian_ = false, start = 2;
    }
    const bool little = encoding_ == kUtf16Bom && littleEndian_;
    std::u16string text;
    text.reserve(raw.size() / 2);
    for (size_t i = start; i + 1 < raw.size(); i += 2) {
      const auto lo = static_cast<unsigned char>(raw[i + (little ? 0 : 1)]);
      const auto hi = static_cast<unsigned char>(raw[i + (little ? 1 : 0)]);
      text.push_back(static_cast<char16_t>(hi << 8 | lo));
    }
    return Utf8(text);
  }

  std::string_view body_;
  size_t position_;
  int encoding_;
  bool littleEndian_ = true;
};

// ------------------------------------------------------------- encoding text

bool FitsLatin1(const std::u16string& text) {
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return c <= 0xFF; });
}

int ChooseEncoding(const Json& content, int version, const std::vector<std::u16string>& texts) {
  const bool latin1 = std::all_of(texts.begin(), texts.end(), FitsLatin1);
  if (content.is_object() && content.contains("encoding") && content["encoding"].is_number_integer()) {
    const int wanted = content["encoding"].get<int>();
    const bool exists = wanted == kLatin1 || wanted == kUtf16Bom || (version >= 4 && wanted <= kUtf8);
    if (exists && (wanted != kLatin1 || latin1)) return wanted;
  }
  if (latin1) return kLatin1;
  return version >= 4 ? kUtf8 : kUtf16Bom;
}

void AppendText(std::string& body, const std::u16string& text, int encoding) {
  switch (encoding) {
    case kLatin1:
      for (char16_t c : text) body.push_back(static_cast<char>(c));
      return;
    case kUtf8: body += platform::U16ToUtf8(text); return;
    case kUtf16Bom:
      body += "\xFF\xFE";
      for (char16_t c : text) body.push_back(static_cast<char>(c & 0xFF)), body.push_back(static_cast<char>(c >> 8));
      return;
    default:
      for (char16_t c : text) body.push_back(static_cast<char>(c >> 8)), body.push_back(static_cast<char>(c & 0xFF));
      return;
  }
}

void AppendTerminator(std::string& body, int encoding) {
  body.append(WideEncoding(encoding) ? 2 : 1, '\0');
}

// ------------------------------------------------------------- content values

std::optional<std::string> StringField(const Json& content, const char* key, std::string& value,
                                       bool required = true) {
  if (!content.contains(key)) {
    if (required) return std::string("the content has no \"") + key + "\"";
    value.clear();
    return std::nullopt;
  }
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
  const Json list = field.is_array() ? field : Json::array({field});
  for (const auto& value : list) {
    if (!value.is_string()) return std::string("\"") + key + "\" holds no text";
    const std::string text = value.get<std::string>();
    if (!platform::IsValidUtf8(text)) return std::string("\"") + key + "\" is no valid UTF-8";
    values.push_back(platform::Utf8ToU16(text));
  }
  if (values.empty()) values.emplace_back();
  return std::nullopt;
}

std::optional<std::string> Latin1Field(const Json& content, const char* key, std::string& bytes,
                                       bool required = true) {
  std::string text;
  if (auto problem = StringField(content, key, text, required)) return problem;
  const std::u16string wide = platform::Utf8ToU16(text);
  if (!FitsLatin1(wide)) return std::string("\"") + key + "\" holds characters outside ISO-8859-1";
  bytes.clear();
  for (char16_t c : wide) bytes.push_back(static_cast<char>(c));
  return std::nullopt;
}

std::optional<std::string> BinaryField(const Json& content, std::string& bytes) {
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
  if (!content.contains(key)) {
    value = 0;
    return std::nullopt;
  }
  const Json& field = content[key];
  const bool whole = field.is_number_unsigned() ||
                     (field.is_number_integer() && field.get<int64_t>() >= 0);
  if (!whole || field.get<uint64_t>() > maximum)
    return std::string("\"") + key + "\" is no number from 0 to " + std::to_string(maximum);
  value = content[key].get<uint64_t>();
  return std::nullopt;
}

uint64_t BigEndian(std::string_view bytes) {
  uint64_t value = 0;
  for (unsigned char c : bytes) value = value << 8 | c;
  return value;
}

std::string BigEndianBytes(uint64_t value, size_t minimum) {
  std::string bytes;
  while (value != 0 || bytes.size() < minimum) {
    bytes.insert(bytes.begin(), static_cast<char>(value & 0xFF));
    value >>= 8;
  }
  return bytes;
}

bool IsKind(std::string_view id, std::string_view v3, std::string_view v2) { return id == v3 || id == v2; }


}  // namespace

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
// value, or JSON text written at once (Dump's text of that value with the
// content on one line), which spares a report of thousands of files
// building values only to print them.
class ContentValue {
 public:
  void Number(const char* key, uint64_t value) { value_[key] = value; }
  void String(const char* key, std::string value) { value_[key] = std::move(value); }
  void Strings(const char* key, std::vector<std::string> values) { value_[key] = std::move(values); }
  void Base64(const char* key, std::string_view bytes) { value_[key] = ToBase64(bytes); }
  // The body as stored instead of everything decoded so far.
  void Hex(std::string_view body) { value_ = Json{{"hex", ToHex(body)}}; }
  Json Take() { return std::move(value_); }

 private:
  Json value_ = Json::object();
};

class ContentText {
 public:
  explicit ContentText(std::string& out) : out_(out), start_(out.size()) { out_ += '{'; }

  void Number(const char* key, uint64_t value) {
    Key(key);
    out_ += std::to_string(value);
  }
  void String(const char* key, const std::string& value) {
    Key(key);
    AppendJsonText(out_, value);
  }
  void Strings(const char* key, const std::vector<std::string>& values) {
    Key(key);
    out_ += '[';
    for (size_t i = 0; i < values.size(); ++i) {
      if (i > 0) out_ += ',';
      AppendJsonText(out_, values[i]);
    }
    out_ += ']';
  }
  void Base64(const char* key, std::string_view bytes) {
    Key(key);
    out_ += '"';
    AppendBase64(out_, bytes);
    out_ += '"';
  }
  void Hex(std::string_view body) {
    out_.resize(start_);
    out_ += "{\"hex\":\"";
    out_ += ToHex(body);
    out_ += '"';
    first_ = false;
  }
  void Finish() { out_ += '}'; }

 private:
  void Key(const char* key) {
    out_ += first_ ? "\"" : ",\"";
    out_ += key;
    out_ += "\":";
    first_ = false;
  }

  std::string& out_;
  size_t start_;
  bool first_ = true;
};

template <typename Out>
void DecodeBodyInto(Out& out, const std::string& id, int version, std::string_view body) {
  const std::string_view kind = FrameKindOf(id);
  const bool encoded = kind == "text" || kind == "user_text" || kind == "user_url" ||
                       kind == "comment" || kind == "lyrics" || kind == "picture";
  const int encoding = encoded && !body.empty() ? static_cast<unsigned char>(body[0]) : -1;
  if (encoded && (encoding < 0 || encoding > kUtf8)) return out.Hex(body);
  if (encoded) out.Number("encoding", static_cast<uint64_t>(encoding));
  if (kind == "text") {
    out.Strings("text", TextReader(body, 1, encoding).Rest());
  } else if (kind == "user_text") {
    TextReader reader(body, 1, encoding);
    out.String("description", reader.Next());
    out.Strings("value", reader.Rest());
  } else if (kind == "comment" || kind == "lyrics") {
    if (body.size() < 4) return out.Hex(body);
    out.String("language", Latin1ToUtf8(body.substr(1, 3)));
    TextReader reader(body, 4, encoding);
    out.String("description", reader.Next());
    // A comment keeps its values in one string, apart by zero characters.
    std::string text;
    for (const auto& value : reader.Rest()) text += value + '\0';
    text.pop_back();
    out.String("text", std::move(text));
  } else if (kind == "url") {
    out.String("url", Latin1ToUtf8(body.substr(0, body.find('\0'))));
  } else if (kind == "user_url") {
    TextReader reader(body, 1, encoding);
    out.String("description", reader.Next());
    const std::string_view rest = body.substr(reader.Position());
    out.String("url", Latin1ToUtf8(rest.substr(0, rest.find('\0'))));
  } else if (kind == "picture") {
    size_t position = 1;
    if (version == 2) {
      if (body.size() < 5) return out.Hex(body);
      out.String("mime", Latin1ToUtf8(body.substr(1, 3)));
      position = 4;
    } else {
      const size_t zero = body.find('\0', 1);
      if (zero == std::string_view::npos) return out.Hex(body);
      out.String("mime", Latin1ToUtf8(body.substr(1, zero - 1)));
      position = zero + 1;
    }
    if (position >= body.size()) return out.Hex(body);
    out.Number("picture_type", static_cast<unsigned char>(body[position]));
    TextReader reader(body, position + 1, encoding);
    out.String("description", reader.Next());
    const std::string_view data = body.substr(reader.Position());
    out.Number("size", data.size());
    out.Base64("data_base64", data);
  } else if (kind == "popularimeter") {
    const size_t zero = body.find('\0');
    if (zero == std::string_view::npos || zero + 1 >= body.size()) return out.Hex(body);
    const std::string_view counter = body.substr(zero + 2);
    if (counter.size() > 8) return out.Hex(body);
    out.String("email", Latin1ToUtf8(body.substr(0, zero)));
    out.Number("rating", static_cast<unsigned char>(body[zero + 1]));
    out.Number("counter", BigEndian(counter));
  } else if (kind == "counter") {
    if (body.empty() || body.size() > 8) return out.Hex(body);
    out.Number("counter", BigEndian(body));
  } else if (kind == "private" || kind == "unique_file_id") {
    const size_t zero = body.find('\0');
    if (zero == std::string_view::npos) return out.Hex(body);
    out.String("owner", Latin1ToUtf8(body.substr(0, zero)));
    out.Number("size", body.size() - zero - 1);
    out.String("data_hex", ToHex(body.substr(zero + 1)));
  } else {
    out.Hex(body);
  }
}

}  // namespace

Json DecodeFrameBody(const std::string& id, int version, std::string_view body) {
  ContentValue out;
  DecodeBodyInto(out, id, version, body);
  return out.Take();
}

void AppendFrameContent(std::string& text, const std::string& id, int version,
                        std::string_view body) {
  ContentText out(text);
  DecodeBodyInto(out, id, version, body);
  out.Finish();
}

std::optional<std::string> EncodeFrameBody(const std::string& id, int version,
                                           const Json& content, std::string& body) {
  body.clear();
  if (!content.is_object()) return std::string("the content is no object");
  if (content.contains("hex")) {
    if (!content["hex"].is_string()) return std::string("\"hex\" is no string");
    auto bytes = FromHex(content["hex"].get<std::string>());
    if (!bytes) return std::string("\"hex\" is no hexadecimal");
    body = *bytes;
    return std::nullopt;
  }
  const std::string_view kind = FrameKindOf(id);
  std::vector<std::u16string> values;
  std::string description, text, latin1;
  if (kind == "text") {
    if (auto problem = TextList(content, "text", values)) return problem;
    const int encoding = ChooseEncoding(content, version, values);
    body.push_back(static_cast<char>(encoding));
    for (size_t i = 0; i < values.size(); ++i) {
      if (i > 0) AppendTerminator(body, encoding);
      AppendText(body, values[i], encoding);
    }
  } else if (kind == "user_text" || kind == "comment" || kind == "lyrics") {
    const bool userText = kind == "user_text";
    if (auto problem = StringField(content, "description", description, false)) return problem;
    if (auto problem = TextList(content, userText ? "value" : "text", values)) return problem;
    std::string language = "eng";
    if (!userText) {
      if (auto problem = Latin1Field(content, "language", language, false)) return problem;
      if (language.size() != 3) return std::string("\"language\" is no three-letter code");
    }
    std::vector<std::u16string> all = values;
    all.push_back(platform::Utf8ToU16(description));
    const int encoding = ChooseEncoding(content, version, all);
    body.push_back(static_cast<char>(encoding));
    if (!userText) body += language;
    AppendText(body, platform::Utf8ToU16(description), encoding);
    for (const auto& value : values) {
      AppendTerminator(body, encoding);
      AppendText(body, value, encoding);
    }
  } else if (kind == "url") {
    if (auto problem = Latin1Field(content, "url", body)) return problem;
  } else if (kind == "user_url") {
    if (auto problem = StringField(content, "description", description, false)) return problem;
    if (auto problem = Latin1Field(content, "url", latin1)) return problem;
    const int encoding = ChooseEncoding(content, version, {platform::Utf8ToU16(description)});
    body.push_back(static_cast<char>(encoding));
    AppendText(body, platform::Utf8ToU16(description), encoding);
    AppendTerminator(body, encoding);
    body += latin1;
  } else if (kind == "picture") {
    std::string mime, data;
    uint64_t type = 0;
    if (auto problem = Latin1Field(content, "mime", mime)) return problem;
    if (auto problem = IntegerField(content, "picture_type", 255, type)) return problem;
    if (auto problem = StringField(content, "description", description, false)) return problem;
    if (auto problem = BinaryField(content, data)) return problem;
    if (version == 2 && mime.size() != 3) return std::string("\"mime\" of an ID3v2.2 picture is a three-letter format");
    const int encoding = ChooseEncoding(content, version, {platform::Utf8ToU16(description)});
    body.push_back(static_cast<char>(encoding));
    body += mime;
    if (version != 2) body.push_back('\0');
    body.push_back(static_cast<char>(type));
    AppendText(body, platform::Utf8ToU16(description), encoding);
    AppendTerminator(body, encoding);
    body += data;
  } else if (kind == "popularimeter") {
    uint64_t rating = 0, counter = 0;
    if (auto problem = Latin1Field(content, "email", latin1, false)) return problem;
    if (auto problem = IntegerField(content, "rating", 255, rating)) return problem;
    if (auto problem = IntegerField(content, "counter", UINT64_MAX, counter)) return problem;
    body = latin1 + '\0' + static_cast<char>(rating);
    if (counter != 0) body += BigEndianBytes(counter, 4);
  } else if (kind == "counter") {
    uint64_t counter = 0;
    if (auto problem = IntegerField(content, "counter", UINT64_MAX, counter)) return problem;
    body = BigEndianBytes(counter, 4);
  } else if (kind == "private" || kind == "unique_file_id") {
    std::string data;
    if (auto problem = Latin1Field(content, "owner", latin1)) return problem;
    if (auto problem = BinaryField(content, data)) return problem;
    body = latin1 + '\0' + data;
  } else {
    return std::string("the content has no \"hex\"");
  }
  return std::nullopt;
}

std::string ToHex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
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
  char pairs[4096][2];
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
  out.resize(at + (bytes.size() + 2) / 3 * 4, '=');
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  char* to = out.data() + at;
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3, to += 4) {
    const uint32_t n = uint32_t{in[i]} << 16 | uint32_t{in[i + 1]} << 8 | in[i + 2];
    std::memcpy(to, kBase64Pairs.pairs[n >> 12], 2);
    std::memcpy(to + 2, kBase64Pairs.pairs[n & 4095], 2);
  }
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
      if (i + 2 < text.size()) return std::nullopt;
      continue;
    }
    const char* at = std::find(kBase64, kBase64 + 64, c);
    if (at == kBase64 + 64) return std::nullopt;
    n = n << 6 | static_cast<uint32_t>(at - kBase64);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>(n >> bits & 0xFF));
    }
  }
  return out;
}

}  // namespace tagtool
