#include "tonleim/ListFile.h"

#include <array>

#include "tagwerk/platform/CodePages.h"
#include "tagwerk/platform/Files.h"
#include "tagwerk/platform/Text.h"
#include "tagwerk/support/Exceptions.h"

using namespace tagwerk;

namespace {

// Windows-1252 0x80..0x9F; the five unassigned bytes map to the C1 control
// of the same number, as the system's own conversion does.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::u16string DecodeWindows1252(const std::string& bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    out.push_back(b >= 0x80 && b <= 0x9F ? kWindows1252High[b - 0x80] : static_cast<char16_t>(b));
  }
  return out;
}

std::u16string DecodeUtf16(const std::string& bytes, size_t start, bool bigEndian) {
  std::u16string out;
  out.reserve((bytes.size() - start) / 2);
  // An odd last byte is not a character and is dropped.
  for (size_t i = start; bytes.size() - i >= 2; i += 2) {
    const auto first = static_cast<unsigned char>(bytes[i]);
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    out.push_back(static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first));
  }
  return out;
}

bool StartsWith(const std::string& bytes, std::string_view mark) {
  return bytes.size() >= mark.size() && bytes.compare(0, mark.size(), mark) == 0;
}

}  // namespace

std::u16string DecodeListText(const std::string& bytes) {
  static constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
  static constexpr std::string_view kUtf16LittleMark = "\xFF\xFE";
  static constexpr std::string_view kUtf16BigMark = "\xFE\xFF";
  if (StartsWith(bytes, kUtf8Mark)) return platform::Utf8ToU16(bytes.substr(kUtf8Mark.size()));
  if (StartsWith(bytes, kUtf16LittleMark)) return DecodeUtf16(bytes, kUtf16LittleMark.size(), false);
  if (StartsWith(bytes, kUtf16BigMark)) return DecodeUtf16(bytes, kUtf16BigMark.size(), true);
  if (platform::kUnmarkedTextMayBeUtf8 && platform::IsValidUtf8(bytes))
    return platform::Utf8ToU16(bytes);
  // Otherwise the system's ANSI code page (Windows-1252 on POSIX); the
  // table stands in should the system not convert it.
  std::u16string text = platform::MultiByteToWide(0, bytes);
  return text.empty() ? DecodeWindows1252(bytes) : text;
}

std::vector<std::u16string> SplitTextLines(const std::u16string& text) {
  std::vector<std::u16string> lines;
  std::u16string line;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c != u'\r' && c != u'\n') {
      line.push_back(c);
      continue;
    }
    if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    lines.push_back(std::move(line));
    line.clear();
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

std::vector<std::u16string> ReadListFileLines(const std::u16string& fileName) {
  // Read to the end, not to the size the file claims: a named pipe or a
  // file under /proc claims none.
  std::string bytes;
  if (platform::ReadWholeFile(fileName, bytes) != 0) throw EReadError();
  return SplitTextLines(DecodeListText(bytes));
}
