/*
 * Converts between chapter start times in milliseconds and "H:MM:SS.mmm" text, and between a
 * chapter vector and its line list. ParseChapterLines drives the reading: it splits the text into
 * lines, reads each line's leading time with ParseChapterTime and closes each chapter at the next
 * one's start. ChapterLines writes one chapter a line in the form ParseChapterLines reads.
 */
#include "tonleim-tag/ChapterList.h"

#include <cstdio>

#include "tagwerk/platform/Text.h"
#include "tonleim-tag/Json.h"

using namespace tagwerk;

namespace tagtool {
namespace {

constexpr uint32_t kMsPerSecond = 1000;
constexpr uint32_t kMsPerMinute = 60 * kMsPerSecond;
constexpr uint32_t kMsPerHour = 60 * kMsPerMinute;

// False when the range runs past the end of the text, so Number may then read those characters
// without further checks.
bool Digits(const std::string& text, size_t from, size_t count) {
  if (from + count > text.size()) return false;
  for (size_t i = from; i < from + count; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

// The caller must have checked the range with Digits; there is no overflow check, since callers
// pass at most six digits.
uint64_t Number(const std::string& text, size_t from, size_t count) {
  uint64_t value = 0;
  for (size_t i = from; i < from + count; ++i) value = value * 10 + static_cast<uint64_t>(text[i] - '0');
  return value;
}

// The line without its line end and surrounding blanks.
std::string Trimmed(const std::string& line) {
  const size_t first = line.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const size_t last = line.find_last_not_of(" \t\r");
  return line.substr(first, last - first + 1);
}

}  // namespace

// Hours are not wrapped: 360000000 ms prints as 100:00:00.000, because the two-digit widths are
// only minimums.
std::string ChapterTime(uint32_t milliseconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u.%03u", milliseconds / kMsPerHour,
                milliseconds / kMsPerMinute % 60, milliseconds / kMsPerSecond % 60,
                milliseconds % kMsPerSecond);
  return text;
}

std::optional<uint32_t> ParseChapterTime(const std::string& text) {
  // Hours: one digit or more, then ":MM:SS", then an optional fraction.
  const size_t colon = text.find(':');
  // At most six hour digits, so hours times kMsPerHour stays far inside uint64 until the
  // UINT32_MAX check.
  if (colon == std::string::npos || colon == 0 || colon > 6 || !Digits(text, 0, colon))
    return std::nullopt;
  // colon + 6 is the length through the seconds: ':' at colon, MM at colon+1, ':' at colon+3, SS
  // at colon+4.
  if (text.size() < colon + 6 || text[colon + 3] != ':' || !Digits(text, colon + 1, 2) ||
      !Digits(text, colon + 4, 2))
    return std::nullopt;
  const uint64_t minutes = Number(text, colon + 1, 2), seconds = Number(text, colon + 4, 2);
  if (minutes > 59 || seconds > 59) return std::nullopt;
  uint64_t fraction = 0;
  const size_t rest = colon + 6;
  if (rest < text.size()) {
    // Anything after the seconds must be '.' and one to three digits; digits counts the characters
    // after the dot.
    const size_t digits = text.size() - rest - 1;
    if (text[rest] != '.' || digits < 1 || digits > 3 || !Digits(text, rest + 1, digits))
      return std::nullopt;
    fraction = Number(text, rest + 1, digits);
    // Scales the fraction to milliseconds: ".5" reads 5 and becomes 500, ".05" reads 5 and becomes
    // 50.
    for (size_t i = digits; i < 3; ++i) fraction *= 10;
  }
  const uint64_t total = Number(text, 0, colon) * kMsPerHour + minutes * kMsPerMinute +
                         seconds * kMsPerSecond + fraction;
  // 1193:02:47.295 is exactly UINT32_MAX ms; 1193:02:47.296 is one more and is refused.
  if (total > UINT32_MAX) return std::nullopt;
  return static_cast<uint32_t>(total);
}

std::string ChapterLines(const std::vector<TChapter>& chapters) {
  std::string out;
  for (const TChapter& chapter : chapters)
    out += ChapterTime(chapter.StartTime) + " " + Utf8(chapter.Title) + "\n";
  return out;
}

std::optional<std::string> ParseChapterLines(const std::string& text, uint32_t audioEnd,
                                             std::vector<TChapter>& chapters) {
  // Cleared first, so after a failure the vector holds the chapters read before the bad line.
  chapters.clear();
  std::string body = text;
  if (body.rfind("\xEF\xBB\xBF", 0) == 0) body.erase(0, 3);  // a byte order mark some editors write
  if (!platform::IsValidUtf8(body)) return std::string("the list is no valid UTF-8 text");
  size_t lineNumber = 0;
  // Blank lines are counted too, so the numbers match an editor's; a last line without '\n' is
  // still read.
  for (size_t from = 0; from < body.size();) {
    size_t end = body.find('\n', from);
    if (end == std::string::npos) end = body.size();
    const std::string line = Trimmed(body.substr(from, end - from));
    from = end + 1;
    ++lineNumber;
    if (line.empty()) continue;
    const std::string where = "line " + std::to_string(lineNumber) + ": ";
    // The time is the text up to the first blank or tab; a line with none is a time alone and gets
    // an empty title.
    const size_t blank = line.find_first_of(" \t");
    const auto start = ParseChapterTime(line.substr(0, blank));
    if (!start) return where + "no start time HH:MM:SS.mmm at the beginning";
    // Equal starts are refused as well, so every chapter ends up longer than zero.
    if (!chapters.empty() && *start <= chapters.back().StartTime)
      return where + "the start " + ChapterTime(*start) + " is not after the one before";
    // With audioEnd 0 every line fails here, since no start lies before it.
    if (*start >= audioEnd)
      return where + "the start " + ChapterTime(*start) + " is not before the end of the audio (" +
             ChapterTime(audioEnd) + ")";
    TChapter chapter;
    chapter.StartTime = *start;
    if (blank != std::string::npos) chapter.Title = platform::Utf8ToU16(Trimmed(line.substr(blank)));
    // The chapter before ends where this one starts; the last one gets audioEnd after the loop,
    // once it is known to be last.
    if (!chapters.empty()) chapters.back().EndTime = *start;
    chapters.push_back(std::move(chapter));
  }
  if (!chapters.empty()) chapters.back().EndTime = audioEnd;
  return std::nullopt;
}

}  // namespace tagtool
