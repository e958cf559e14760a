/*
 * Reads and writes ReplayGain values as TXXX frames of the file's ID3v2 tag, matching descriptions
 * without regard to letter case. Text walks the tag's frames directly, and Number parses whatever
 * Text returns. Put and Remove go through the TagEditor with the same case-blind match from
 * UserText, so reading and writing pick the same frames whatever case a player or tagger used.
 */
#include "tonleim-tag/ReplayGainTags.h"

#include <cctype>
#include <cstdlib>

#include "tagwerk/support/TagHelpers.h"

using namespace tagwerk;

namespace tagtool {
namespace {

// Compares byte by byte after toupper. The unsigned char cast keeps bytes above 127 from reaching
// toupper as negative values.
bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Players and taggers write the descriptions in either case.
TagEditor::FrameMatch UserText(const std::string& description) {
  return [description](const std::string& id, const Json& content) {
    return id == "TXXX" && SameText(content.value("description", ""), description);
  };
}

}  // namespace

std::optional<std::string> ReplayGainTags::Text(const std::string& description) const {
  const auto match = UserText(description);
  for (auto& frame : file_.ID3v2Tag().Frames()) {
    if (frame->FrameIDString() != "TXXX") continue;
    const Json content = TagEditor::ContentOf(*frame);
    if (!match("TXXX", content)) continue;
    // The value may be a list of strings, whose first entry is taken, or a single string. Any
    // other shape gives an empty string rather than nullopt, so the frame still counts as present.
    const Json& value = content.value("value", Json::array());
    if (value.is_array() && !value.empty() && value[0].is_string()) return value[0].get<std::string>();
    if (value.is_string()) return value.get<std::string>();
    return std::string();
  }
  return std::nullopt;
}

std::optional<double> ReplayGainTags::Number(const std::string& description) const {
  const auto text = Text(description);
  if (!text) return std::nullopt;
  char* end = nullptr;
  // strtod reads the leading number and stops at the first character it cannot use, so "-6.52 dB"
  // gives -6.52.
  const double value = std::strtod(text->c_str(), &end);
  // When no number starts the text, strtod leaves end at the beginning, and the result is nullopt
  // rather than 0.
  if (end == text->c_str()) return std::nullopt;
  return value;
}

std::optional<std::string> ReplayGainTags::Put(const std::string& description,
                                               const std::string& text) {
  return editor_.Put("TXXX", Json{{"description", description}, {"value", Json::array({text})}},
                     UserText(description));
}

void ReplayGainTags::Remove(const std::string& description) { editor_.Remove(UserText(description)); }

}  // namespace tagtool
