/*
 * Writes JSON text into the caller's string as the calls arrive. A stack of Level entries, one for
 * each open object or array, holds each container's layout, the indent of its closing bracket and
 * whether it has a member yet. BeforeMember reads the top entry to put the separator and line
 * break, and afterKey_ makes the value after a Key skip them. Begin and End push and pop that
 * stack, so every Begin needs its End, and Key needs an open object. Strings and doubles go
 * through the two static Append functions, which callers may also use on their own.
 */
#include "tonleim-tag/JsonWriter.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "tonleim-tag/FrameCodec.h"

namespace tagtool {
namespace {

// Each Indented level sits this many spaces deeper than the one around it.
constexpr int kIndentStep = 2;

// The length of the valid UTF-8 sequence at the start of `text`, or 0 when
// none starts there; `valid` gets how many of its first bytes could still
// begin a valid sequence (at least 1), the part one U+FFFD replaces.
size_t Utf8SequenceAt(std::string_view text, size_t& valid) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  // valid starts at 1, so a bad lead byte on its own becomes one U+FFFD and the scan moves on by
  // one byte.
  valid = 1;
  size_t length;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4;
  else return 0;
  // Overlong forms, surrogates and code points past U+10FFFF are refused
  // at the second byte.
  if (lead == 0xE0) low = 0xA0;
  // After 0xED, a second byte above 0x9F would encode U+D800 to U+DFFF; after 0xF4, one above 0x8F
  // would pass U+10FFFF.
  if (lead == 0xED) high = 0x9F;
  if (lead == 0xF0) low = 0x90;
  if (lead == 0xF4) high = 0x8F;
  for (size_t i = 1; i < length; ++i) {
    // A sequence cut off by the end of the text is invalid, and valid then counts the bytes it
    // had, so "\xE2\x82" at the end becomes a single U+FFFD.
    if (i >= text.size()) return 0;
    const unsigned char c = byte(i);
    if (c < (i == 1 ? low : 0x80) || c > (i == 1 ? high : 0xBF)) return 0;
    // valid grows with each accepted continuation byte, so for "\xE2\x82A" it stops at 2: one
    // U+FFFD replaces both bytes, and 'A' is written next.
    valid = i + 1;
  }
  return length;
}

void AppendEscaped(std::string& out, char c) {
  static const char kDigits[] = "0123456789abcdef";
  switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\b': out += "\\b"; return;
    case '\t': out += "\\t"; return;
    case '\n': out += "\\n"; return;
    case '\f': out += "\\f"; return;
    case '\r': out += "\\r"; return;
    default:
      out += "\\u00";
      out += kDigits[static_cast<unsigned char>(c) >> 4];
      out += kDigits[static_cast<unsigned char>(c) & 15];
  }
}

// DEL (0x7F) passes through unescaped; bytes from 0x80 up are checked as UTF-8 instead.
bool NeedsEscape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

// "e+05", "e-12", "e+308": at least two digits, as printf's %g writes them.
void AppendExponent(std::string& out, int exponent) {
  // For example, 16 gives "e+16" and -5 gives "e-05".
  out += 'e';
  out += exponent < 0 ? '-' : '+';
  const int magnitude = std::abs(exponent);
  if (magnitude < 10) out += '0';
  out += std::to_string(magnitude);
}

}  // namespace

JsonWriter::JsonWriter(std::string& out, Layout layout) : out_(out), rootLayout_(layout) {}

void JsonWriter::AppendString(std::string& out, std::string_view text) {
  out += '"';
  size_t i = 0;
  while (i < text.size()) {
    // Runs of plain ASCII go out in one piece.
    size_t plain = i;
    while (plain < text.size() && static_cast<unsigned char>(text[plain]) < 0x80 &&
           !NeedsEscape(static_cast<unsigned char>(text[plain])))
      ++plain;
    out.append(text, i, plain - i);
    i = plain;
    if (i >= text.size()) break;
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      AppendEscaped(out, static_cast<char>(c));
      ++i;
      continue;
    }
    size_t valid = 0;
    // Taking a substr of a string_view copies nothing; the sequence is checked from position i to
    // the end of the text.
    const size_t length = Utf8SequenceAt(text.substr(i), valid);
    if (length > 0) {
      out.append(text, i, length);
      i += length;
    } else {
      // U+FFFD encoded as UTF-8.
      out += "\xEF\xBF\xBD";
      i += valid;
    }
  }
  out += '"';
}

void JsonWriter::AppendNumber(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  // Zero is written directly, and negative zero keeps its sign.
  if (value == 0) {
    out += std::signbit(value) ? "-0.0" : "0.0";
    return;
  }
  // The shortest digits that read back to the value, as d.ddde±x.
  char buffer[64];
  const auto written =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  // to_chars without a precision gives the shortest form that reads back, such as "1.2345e+03" for
  // 1234.5.
  std::string_view text(buffer, static_cast<size_t>(written.ptr - buffer));
  if (text.front() == '-') {
    out += '-';
    text.remove_prefix(1);
  }
  const size_t e = text.find('e');
  std::string digits(text.substr(0, e));
  if (digits.size() > 1) digits.erase(1, 1);  // the point
  const int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
  // The point stands `point` digits from the start of the digits.
  const int count = static_cast<int>(digits.size());
  // For 1234.5 the digits are "12345" with exponent 3, so the point goes after 4 digits.
  const int point = exponent + 1;
  constexpr int kMaxPoint = 15, kMinPoint = -4;
  // For a whole number: 100 has digits "1" and point 3, giving "1" + "00" + ".0" = "100.0".
  if (count <= point && point <= kMaxPoint) {
    out += digits;
    out.append(static_cast<size_t>(point - count), '0');
    out += ".0";
  } else if (0 < point && point <= kMaxPoint) {
    out.append(digits, 0, static_cast<size_t>(point));
    out += '.';
    out.append(digits, static_cast<size_t>(point));
  } else if (kMinPoint < point && point <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-point), '0');
    out += digits;
  } else {
    out += digits[0];
    if (count > 1) {
      out += '.';
      out.append(digits, 1);
    }
    AppendExponent(out, point - 1);
  }
}

// A root container takes the constructor's layout. Any other container takes its parent's layout,
// except that children of a Lines container become Indented.
JsonWriter::Layout JsonWriter::Inherited() const {
  if (levels_.empty()) return rootLayout_;
  const Layout around = levels_.back().layout;
  return around == Layout::Lines ? Layout::Indented : around;
}

// Nothing is put before the root value. Under Indented, a member's line starts two spaces past the
// container's closing bracket, while Lines puts members at the margin. Clearing level.empty here
// is what later tells End that the container has members.
void JsonWriter::BeforeMember() {
  if (levels_.empty()) return;
  Level& level = levels_.back();
  const bool first = level.empty;
  level.empty = false;
  switch (level.layout) {
    case Layout::Indented:
      out_ += first ? "\n" : ",\n";
      out_.append(static_cast<size_t>(level.indent + kIndentStep), ' ');
      break;
    case Layout::OneLine:
      if (!first) out_ += ", ";
      break;
    case Layout::Compact:
      if (!first) out_ += ',';
      break;
    case Layout::Lines:
      out_ += first ? "\n" : ",\n";
      break;
  }
}

// A value right after Key follows the ": " directly; anywhere else it is a member and takes a
// separator.
void JsonWriter::BeforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  BeforeMember();
}

JsonWriter& JsonWriter::Begin(char bracket, Layout layout) {
  BeforeValue();
  int indent = 0;
  // The stored indent is where the closing bracket goes: one step deeper than an Indented parent,
  // at the margin inside Lines, and otherwise the same as the parent's.
  if (!levels_.empty()) {
    const Level& around = levels_.back();
    if (around.layout == Layout::Indented) indent = around.indent + kIndentStep;
    else if (around.layout != Layout::Lines) indent = around.indent;
  }
  out_ += bracket;
  levels_.push_back({layout, indent});
  return *this;
}

// Only a non-empty Indented container breaks the line before its bracket, so an empty one reads {}
// and a Lines container closes straight after its last member.
JsonWriter& JsonWriter::End(char bracket) {
  const Level level = levels_.back();
  levels_.pop_back();
  if (!level.empty && level.layout == Layout::Indented) {
    out_ += '\n';
    out_.append(static_cast<size_t>(level.indent), ' ');
  }
  out_ += bracket;
  return *this;
}

JsonWriter& JsonWriter::BeginObject() { return Begin('{', Inherited()); }
JsonWriter& JsonWriter::BeginObject(Layout layout) { return Begin('{', layout); }
JsonWriter& JsonWriter::EndObject() { return End('}'); }
JsonWriter& JsonWriter::BeginArray() { return Begin('[', Inherited()); }
JsonWriter& JsonWriter::BeginArray(Layout layout) { return Begin('[', layout); }
JsonWriter& JsonWriter::EndArray() { return End(']'); }

// BeforeMember puts the separator before the key, and afterKey_ then stops the value from adding
// another. Compact drops the space after the colon.
JsonWriter& JsonWriter::Key(std::string_view name) {
  BeforeMember();
  AppendString(out_, name);
  out_ += levels_.back().layout == Layout::Compact ? ":" : ": ";
  afterKey_ = true;
  return *this;
}

JsonWriter& JsonWriter::String(std::string_view text) {
  BeforeValue();
  AppendString(out_, text);
  return *this;
}

// The bytes are written unescaped, since base64 text has no character that JSON must escape.
JsonWriter& JsonWriter::Base64(std::string_view bytes) {
  BeforeValue();
  out_ += '"';
  AppendBase64(out_, bytes);
  out_ += '"';
  return *this;
}

JsonWriter& JsonWriter::Number(int64_t value) {
  BeforeValue();
  out_ += std::to_string(value);
  return *this;
}

JsonWriter& JsonWriter::Number(uint64_t value) {
  BeforeValue();
  out_ += std::to_string(value);
  return *this;
}

JsonWriter& JsonWriter::Number(double value) {
  BeforeValue();
  AppendNumber(out_, value);
  return *this;
}

JsonWriter& JsonWriter::Bool(bool value) {
  BeforeValue();
  out_ += value ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::Null() {
  BeforeValue();
  out_ += "null";
  return *this;
}

// ordered_json keeps insertion order, so members come out in the order they were added, and nested
// containers inherit the layout.
JsonWriter& JsonWriter::Value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::object:
      BeginObject();
      for (const auto& [key, member] : value.items()) Key(key).Value(member);
      return EndObject();
    case Json::value_t::array:
      BeginArray();
      for (const auto& member : value) Value(member);
      return EndArray();
    case Json::value_t::string: return String(value.get_ref<const std::string&>());
    case Json::value_t::boolean: return Bool(value.get<bool>());
    case Json::value_t::number_integer: return Number(value.get<int64_t>());
    case Json::value_t::number_unsigned: return Number(value.get<uint64_t>());
    case Json::value_t::number_float: return Number(value.get<double>());
    default: return Null();  // null, and the binary values reports never hold
  }
}

}  // namespace tagtool
