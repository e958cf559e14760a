/*
 * Converts UTF-8 bytes to UTF-16 and back so that any byte string survives the round trip. Valid
 * sequences become code points, with surrogate pairs above U+FFFF, and each byte outside a valid
 * sequence becomes U+DC00 plus the byte. U16ToUtf8 turns those units back into the raw bytes,
 * pairs into four-byte sequences and any other lone surrogate into U+FFFD. Utf8ToU16 and
 * IsValidUtf8 both judge bytes through ValidSequenceLength, so they agree on which bytes need
 * escaping.
 */
#include "tagwerk/platform/Text.h"

namespace tagwerk::platform {
namespace {

// Bytes below 0x80 always decode, so escapes only ever fall in U+DC80..U+DCFF.
constexpr char16_t kEscapeBase = 0xDC00;

// Length of the valid UTF-8 sequence starting at i, or 0 when it is not one.
size_t ValidSequenceLength(const std::string& s, size_t i, char32_t& cp) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const Utf8Lead lead = DecodeUtf8Lead(byte(i));
  if (lead.length == 0) return 0;
  const size_t len = static_cast<size_t>(lead.length);
  const char32_t min = lead.minimum;
  cp = lead.bits;
  // A sequence cut off by the end of the string is invalid; i is below the size, so the
  // subtraction cannot wrap.
  if (s.size() - i < len) return 0;
  for (size_t k = 1; k < len; ++k) {
    const unsigned char b = byte(i + k);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Rejects overlong forms, values beyond U+10FFFF and surrogates: C0 80 decodes to 0, below the
  // minimum 0x80, so C0 and then 80 are each escaped.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

}  // namespace

// Bytes 0x80..0xBF and 0xF8..0xFF start nothing; 0xF5..0xF7 pass here but always exceed U+10FFFF
// in ValidSequenceLength.
Utf8Lead DecodeUtf8Lead(unsigned char lead) {
  if (lead < 0x80) return {1, lead, 0};
  if ((lead & 0xE0) == 0xC0) return {2, static_cast<char32_t>(lead & 0x1F), 0x80};
  if ((lead & 0xF0) == 0xE0) return {3, static_cast<char32_t>(lead & 0x0F), 0x800};
  if ((lead & 0xF8) == 0xF0) return {4, static_cast<char32_t>(lead & 0x07), 0x10000};
  return {0, 0, 0};
}

std::u16string Utf8ToU16(const std::string& bytes) {
  std::u16string out;
  // Each input byte yields at most one unit, except four-byte sequences, which yield two units for
  // four bytes.
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    char32_t cp = 0;
    const size_t len = ValidSequenceLength(bytes, i, cp);
    if (len == 0) {
      // A lone 0xE9 at the end needs three bytes, gets none and becomes U+DCE9.
      out.push_back(static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(bytes[i])));
      ++i;
      continue;
    }
    // U+1F600: 0xF600 after the subtraction, 0x3D above and 0x200 below the tenth bit, giving D83D
    // DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += len;
  }
  return out;
}

std::string U16ToUtf8(const std::u16string& text) {
  std::string out;
  out.reserve(text.size());
  const auto put = [&](char32_t cp) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    // The pair is tested first, so a high surrogate followed by U+DC80..U+DCFF forms one code
    // point rather than an escape.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      put(0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF) {
      out.push_back(static_cast<char>(c - kEscapeBase));  // an escaped raw byte
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // A surrogate that is neither paired nor an escape is written as U+FFFD (EF BF BD).
      put(0xFFFD);
    } else {
      put(c);
    }
  }
  return out;
}

// Stops at the first sequence Utf8ToU16 would have to escape.
bool IsValidUtf8(const std::string& bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    char32_t cp = 0;
    const size_t len = ValidSequenceLength(bytes, i, cp);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

}  // namespace tagwerk::platform
