#include "tagwerk/support/CodePage.h"

#include <deque>
#include <mutex>

#include "tagwerk/platform/CodePages.h"

namespace tagwerk {

namespace {

// The system's active ANSI code page.
constexpr uint32_t kAnsiCodePage = 0;

// Blanks, zero characters and control characters are padding, not text.
bool IsPadding(char16_t c) { return c <= 32; }

std::u16string TrimPadding(const std::u16string& text) {
  size_t first = 0;
  size_t last = text.size();
  while (first < last && IsPadding(text[first])) ++first;
  while (last > first && IsPadding(text[last - 1])) --last;
  return text.substr(first, last - first);
}

}  // namespace

const TCodePage& DefaultCharCode() {
  static const TCodePage value{u"System default", 0, 0};
  return value;
}

const TCodePage& InternCodePage(const TCodePage& value) {
  static std::mutex guard;
  static std::deque<TCodePage> records{DefaultCharCode()};  // a deque keeps addresses
  const std::lock_guard<std::mutex> lock(guard);
  for (const TCodePage& record : records) {
    if (&record == &value) return record;
  }
  for (const TCodePage& record : records) {
    if (record.CodePage == value.CodePage && record.Index == value.Index &&
        record.Description == value.Description) {
      return record;
    }
  }
  return records.emplace_back(value);
}

const TCodePage& InternedDefaultCharCode() {
  static const TCodePage& record = InternCodePage(DefaultCharCode());
  return record;
}

std::u16string DecodeCodePageText(const std::string& bytes, const TCodePage& charCode,
                                  bool autoCorrectCodepage) {
  std::u16string text;
  // An unknown code page yields nothing and falls back to the ANSI one.
  if (autoCorrectCodepage) text = platform::MultiByteToWide(charCode.CodePage, bytes);
  if (text.empty()) text = platform::MultiByteToWide(kAnsiCodePage, bytes);
  return TrimPadding(text);
}

std::string EncodeCodePageText(const std::u16string& text, const TCodePage& charCode,
                               bool autoCorrectCodepage) {
  if (text.empty()) return {};
  if (autoCorrectCodepage) {
    // Converted together with its terminating zero character, as the
    // system conversion does when told to include it.
    std::u16string terminated = text;
    terminated.push_back(u'\0');
    std::string bytes = platform::WideToMultiByte(charCode.CodePage, terminated);
    if (!bytes.empty()) return bytes;
  }
  return platform::WideToMultiByte(kAnsiCodePage, text);
}

}  // namespace tagwerk
