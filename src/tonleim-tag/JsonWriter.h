// Writes the JSON text of every report of the tool as it goes, into a
// string the caller owns: no document is built first, and no text of a
// value (a file name, a frame's text) can reach the structure, since every
// string goes out quoted and escaped by the one function that writes strings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tonleim-tag/Json.h"

namespace tagtool {

class JsonWriter {
 public:
  // How a container sets out its members:
  //  Indented  each on a line of its own, two spaces deeper than the
  //            container's own line (what a person reads);
  //  OneLine   on one line, ", " between members and ": " after a key;
  //  Compact   on one line with nothing between (a frame's content);
  //  Lines     each on a line of its own from the left margin, the closing
  //            bracket straight behind the last (the frame list of show,
  //            whose frames are written one by one as they are read).
  enum class Layout { Indented, OneLine, Compact, Lines };

  // Appends to `out`; the caller may take the text written so far out of
  // `out` at any point and clear it (a long report is handed on in pieces).
  explicit JsonWriter(std::string& out, Layout layout = Layout::Indented);

  // A container takes the layout of the one around it (Indented inside
  // Lines) unless it is given one.
  JsonWriter& BeginObject();
  JsonWriter& BeginObject(Layout layout);
  JsonWriter& EndObject();
  JsonWriter& BeginArray();
  JsonWriter& BeginArray(Layout layout);
  JsonWriter& EndArray();

  JsonWriter& Key(std::string_view name);
  JsonWriter& String(std::string_view text);
  // Bytes that are known to need no escape, written as a base64 string
  // without a copy of their text (a cover's bytes are most of a report).
  JsonWriter& Base64(std::string_view bytes);
  JsonWriter& Number(int64_t value);
  JsonWriter& Number(uint64_t value);
  JsonWriter& Number(int value) { return Number(static_cast<int64_t>(value)); }
  JsonWriter& Number(unsigned value) { return Number(static_cast<uint64_t>(value)); }
  JsonWriter& Number(double value);
  JsonWriter& Bool(bool value);
  JsonWriter& Null();
  // A value of the tool's document type (read from --from-json or made for
  // the readable report), written member by member.
  JsonWriter& Value(const Json& value);

  // `text` as a JSON string appended to `out`: quotes, backslashes and
  // control bytes escaped (\b \t \n \f \r, the others as \u00XX); a byte
  // sequence that is no valid UTF-8 becomes U+FFFD, one for each maximal
  // invalid part, so the output is always valid UTF-8.
  static void AppendString(std::string& out, std::string_view text);
  // A number as JSON writes it: the shortest digits that read back to the
  // same double, ".0" behind a whole number, an exponent from 1e16 up and
  // below 1e-4; null for infinity and NaN.
  static void AppendNumber(std::string& out, double value);

 private:
  struct Level {
    Layout layout;
    int indent;  // spaces before the container's closing bracket
    bool empty = true;
  };

  JsonWriter& Begin(char bracket, Layout layout);
  JsonWriter& End(char bracket);
  // What goes before a member: the separator and the line break.
  void BeforeMember();
  void BeforeValue();
  Layout Inherited() const;

  std::string& out_;
  Layout rootLayout_;
  std::vector<Level> levels_;
  bool afterKey_ = false;
};

}  // namespace tagtool
