// The content accessors of TID3v2Frame: what a body means, by layout.
//
// Text encoding byte, the first body byte of every frame with free text:
//   0  8-bit text in a code page                          (written)
//   1  UTF-16 with byte order mark, none = little-endian  (written as FF FE + LE)
//   2  UTF-16 big-endian without mark                     (read only)
//   3  UTF-8                                              (read only)
//   other values read as 0
// A string ends with 00 (encodings 0 and 3) or 00 00 (1 and 2); the last
// string of a body has no terminator when written and runs to the body's end
// when read.
//
// Body layouts (offsets from the start of the body, "enc" the encoding byte):
//   text               enc | text to the end
//   user text          enc | description | term | value
//   comment, lyrics    enc | language (3, offsets 1-3) | description | term | text
//   URL                URL bytes, the whole body
//   user-defined URL   enc | description | term | URL bytes
//   picture, v2        enc | image format (3) | type (1, offset 4) | description | term | data
//   picture, v3 and v4 enc | MIME bytes | 00 | type (1) | description | term | data
//   popularimeter      e-mail bytes | 00 | rating (1) | counter (4, big-endian, only if not 0)
//   private            owner bytes | 00 | data

#include <algorithm>
#include <cstring>

#include "tagwerk/platform/Text.h"
#include "tagwerk/support/CodePage.h"
#include "tagwerk/id3v2/ID3v2Frame.h"

namespace tagwerk {

namespace {

constexpr uint8_t kEncodingAnsi = 0;
constexpr uint8_t kEncodingUtf16 = 1;
constexpr uint8_t kEncodingUtf16BE = 2;
constexpr uint8_t kEncodingUtf8 = 3;

constexpr uint8_t kBomLow = 0xFF;   // FF FE: little-endian
constexpr uint8_t kBomHigh = 0xFE;  // FE FF: big-endian
constexpr size_t kLanguageLength = 3;
constexpr char kDefaultLanguage[] = "eng";
constexpr size_t kImageFormatLength = 3;
constexpr uint8_t kLastPictureType = 20;
constexpr size_t kCounterLength = 4;
constexpr char16_t kReplacementChar = 0xFFFD;
constexpr size_t kCopyChunk = 64 * 1024;

// Layout offsets.
constexpr int64_t kTextStart = 1;
constexpr int64_t kCommentLanguageStart = 1;
constexpr int64_t kCommentDescriptionStart = 4;
constexpr int64_t kV2PictureFormatStart = 1;
constexpr int64_t kV2PictureTypeOffset = 4;
constexpr int64_t kV2PictureDescriptionStart = 5;
constexpr int64_t kMimeStart = 1;

// Shortest bodies a getter looks into.
constexpr size_t kMinUserTextBody = 3;
constexpr size_t kMinCommentBody = 5;
constexpr size_t kMinUserURLBody = 2;
constexpr size_t kMinV2PictureBody = 7;
constexpr size_t kMinPictureBody = 5;

// 1, 2 and 3 stay; any other value is read as 8-bit text.
uint8_t TextEncodingOf(uint8_t encoding) {
  return encoding == kEncodingUtf16 || encoding == kEncodingUtf16BE || encoding == kEncodingUtf8
             ? encoding
             : kEncodingAnsi;
}

bool Wide(uint8_t encoding) { return encoding == kEncodingUtf16 || encoding == kEncodingUtf16BE; }

// Blanks, zero characters and control characters are padding, not text.
template <typename String>
String TrimPadding(const String& text) {
  const auto padding = [](auto c) {
    return static_cast<std::make_unsigned_t<typename String::value_type>>(c) <= 32;
  };
  size_t first = 0;
  size_t last = text.size();
  while (first < last && padding(text[first])) ++first;
  while (last > first && padding(text[last - 1])) --last;
  return text.substr(first, last - first);
}

// count code units from bytes; an odd byte behind them is not looked at.
std::u16string DecodeUtf16(const uint8_t* bytes, size_t count, bool bigEndian) {
  std::u16string text(count, u'\0');
  for (size_t i = 0; i < count; ++i) {
    const uint8_t first = bytes[2 * i];
    const uint8_t second = bytes[2 * i + 1];
    text[i] = bigEndian ? static_cast<char16_t>((first << 8) | second)
                        : static_cast<char16_t>((second << 8) | first);
  }
  return text;
}

// Every byte that does not belong to a well-formed sequence (a stray
// continuation byte, a lead byte cut short, an overlong form, a surrogate,
// a code point above U+10FFFF) becomes one U+FFFD.
std::u16string DecodeUtf8(const uint8_t* bytes, size_t n) {
  std::u16string text;
  text.reserve(n);
  size_t i = 0;
  while (i < n) {
    const platform::Utf8Lead lead = platform::DecodeUtf8Lead(bytes[i]);
    const size_t length = static_cast<size_t>(lead.length);
    bool valid = length != 0 && n - i >= length;
    char32_t cp = lead.bits;
    for (size_t k = 1; valid && k < length; ++k) {
      valid = (bytes[i + k] & 0xC0) == 0x80;
      cp = (cp << 6) | (bytes[i + k] & 0x3F);
    }
    valid = valid && cp >= lead.minimum && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    if (!valid) {
      text.push_back(kReplacementChar);
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      text.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      text.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      text.push_back(static_cast<char16_t>(cp));
    }
    i += length;
  }
  return text;
}

uint32_t BigEndian32(const uint8_t* bytes) {
  return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
         bytes[3];
}

}  // namespace

// ------------------------------------------------------------------- helpers

bool TID3v2Frame::NeedsUnicode(const std::u16string& text) {
  return std::any_of(text.begin(), text.end(), [](char16_t c) { return c > 0xFF; });
}

std::u16string TID3v2Frame::DecodeText(int64_t first, int64_t last, uint8_t encoding) const {
  const int64_t length = static_cast<int64_t>(fData.size());
  if (last >= length) last = length - 1;
  if (first < 0) first = 0;
  if (last < first) return {};
  const uint8_t* bytes = fData.data() + first;
  const size_t n = static_cast<size_t>(last - first + 1);
  std::u16string text;
  switch (encoding) {
    case kEncodingUtf16:
      if (n >= 2 && bytes[0] == kBomLow && bytes[1] == kBomHigh) {
        text = DecodeUtf16(bytes + 2, n / 2 - 1, false);
      } else if (n >= 2 && bytes[0] == kBomHigh && bytes[1] == kBomLow) {
        text = DecodeUtf16(bytes + 2, n / 2 - 1, true);
      } else {
        text = DecodeUtf16(bytes, n / 2, false);
      }
      break;
    case kEncodingUtf16BE:
      text = DecodeUtf16(bytes, n / 2, true);
      break;
    case kEncodingUtf8:
      text = DecodeUtf8(bytes, n);
      break;
    default:
      text = DecodeCodePageText(std::string(reinterpret_cast<const char*>(bytes), n), *fCharCode,
                                fAutoCorrectCodepage);
      break;
  }
  return TrimPadding(text);
}

size_t TID3v2Frame::EncodeText(const std::u16string& text, size_t offset, bool unicode) {
  if (!unicode) {
    // Always the system's ANSI code page: the frame's own code page only
    // steers reading.
    return WriteAnsiText(EncodeCodePageText(text, DefaultCharCode(), false), offset);
  }
  const size_t count = 2 + 2 * text.size();
  if (fData.size() < offset + count) fData.resize(offset + count);
  uint8_t* out = fData.data() + offset;
  *out++ = kBomLow;
  *out++ = kBomHigh;
  for (char16_t c : text) {
    *out++ = static_cast<uint8_t>(c & 0xFF);
    *out++ = static_cast<uint8_t>(c >> 8);
  }
  return count;
}

size_t TID3v2Frame::WriteAnsiText(const std::string& text, size_t offset) {
  if (text.empty()) return 0;  // an empty body has no storage to copy to
  if (fData.size() < offset + text.size()) fData.resize(offset + text.size());
  std::memcpy(fData.data() + offset, text.data(), text.size());
  return text.size();
}

size_t TID3v2Frame::WriteTerminator(size_t offset, bool unicode) {
  const size_t count = unicode ? 2 : 1;
  if (fData.size() < offset + count) fData.resize(offset + count);
  std::fill_n(fData.begin() + static_cast<ptrdiff_t>(offset), count, 0);
  return count;
}

// The whole stream from its start, read plainly: what a stream announces but
// does not deliver stays zero.
size_t TID3v2Frame::WriteStream(TStream& source, size_t offset) {
  source.SetPosition(0);
  const size_t count = static_cast<size_t>(std::max<int64_t>(0, source.Size()));
  fData.resize(offset + count, 0);
  size_t done = 0;
  while (done < count) {
    const int64_t want = static_cast<int64_t>(std::min(count - done, kCopyChunk));
    const int64_t got = source.Read(fData.data() + offset + done, want);
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  return count;
}

int64_t TID3v2Frame::FindZero(int64_t offset) const {
  const int64_t length = static_cast<int64_t>(fData.size());
  int64_t i = std::max<int64_t>(offset, 0);
  while (i < length && fData[static_cast<size_t>(i)] != 0) ++i;
  return i;
}

// Bytes first .. end - 1, clipped to the body.
std::string TID3v2Frame::Bytes8(int64_t first, int64_t end) const {
  const int64_t length = static_cast<int64_t>(fData.size());
  first = std::clamp<int64_t>(first, 0, length);
  end = std::clamp<int64_t>(end, first, length);
  return std::string(reinterpret_cast<const char*>(fData.data()) + first,
                     static_cast<size_t>(end - first));
}

// The body from offset to its end, written plainly: a getter never fails.
void TID3v2Frame::AppendBody(TStream& target, int64_t offset) const {
  const int64_t length = static_cast<int64_t>(fData.size());
  if (offset < 0 || offset >= length) return;
  target.Write(fData.data() + offset, length - offset);
}

// Description scan: from offset up to the encoding's terminator.
//   encodings 1, 2: code units at offset, offset + 2, ...; terminator 00 00
//   encodings 0, 3: bytes; terminator 00
int64_t TID3v2Frame::ScanDescription(int64_t offset, uint8_t encoding,
                                     std::u16string& Description) const {
  const int64_t length = static_cast<int64_t>(fData.size());
  if (Wide(encoding)) {
    int64_t i = offset;
    while (i < length - 1 && !(fData[static_cast<size_t>(i)] == 0 &&
                               fData[static_cast<size_t>(i + 1)] == 0))
      i += 2;
    Description = DecodeText(offset, i, encoding);
    return i + 2;
  }
  const int64_t i = FindZero(offset);
  Description = DecodeText(offset, i, encoding);
  return i + 1;
}

void TID3v2Frame::FinishContentChange() {
  // The new body is plain content, whatever the old one was: keeping the
  // frame unparsable would write its grouping flag without a group byte.
  fParsable = true;
  ClearFlagsOnChange();
  UpdateHeaderSize(-1);
}

// ---------------------------------------------------------------------- text

std::u16string TID3v2Frame::GetText() const {
  if (!fParsable || fData.empty()) return {};
  return DecodeText(kTextStart, static_cast<int64_t>(fData.size()) - 1, TextEncodingOf(fData[0]));
}

void TID3v2Frame::SetText(const std::u16string& Value) {
  const bool unicode = fAlwaysWriteUnicode || NeedsUnicode(Value);
  fData.assign(1, unicode ? kEncodingUtf16 : kEncodingAnsi);
  EncodeText(Value, fData.size(), unicode);
  FinishContentChange();
}

std::u16string TID3v2Frame::GetUserText(std::u16string& Description) const {
  Description.clear();
  if (!fParsable || fData.size() < kMinUserTextBody) return {};
  const uint8_t encoding = TextEncodingOf(fData[0]);
  const int64_t next = ScanDescription(kTextStart, encoding, Description);
  return DecodeText(next, static_cast<int64_t>(fData.size()) - 1, encoding);
}

void TID3v2Frame::SetUserText(const std::u16string& Description, const std::u16string& Value) {
  const bool unicode = fAlwaysWriteUnicode || NeedsUnicode(Value) || NeedsUnicode(Description);
  fData.assign(1, unicode ? kEncodingUtf16 : kEncodingAnsi);
  size_t p = fData.size();
  p += EncodeText(Description, p, unicode);
  p += WriteTerminator(p, unicode);
  EncodeText(Value, p, unicode);
  FinishContentChange();
}

std::u16string TID3v2Frame::GetCommentsLyrics(std::string& Language,
                                              std::u16string& Description) const {
  Language.clear();
  Description.clear();
  if (!fParsable || fData.size() < kMinCommentBody) return {};
  const uint8_t encoding = TextEncodingOf(fData[0]);
  Language = Bytes8(kCommentLanguageStart, kCommentLanguageStart + kLanguageLength);
  const int64_t next = ScanDescription(kCommentDescriptionStart, encoding, Description);
  return DecodeText(next, static_cast<int64_t>(fData.size()) - 1, encoding);
}

void TID3v2Frame::SetCommentsLyrics(const std::string& Language, const std::u16string& Description,
                                    const std::u16string& Value) {
  const bool unicode = fAlwaysWriteUnicode || NeedsUnicode(Value) || NeedsUnicode(Description);
  fData.assign(1, unicode ? kEncodingUtf16 : kEncodingAnsi);
  size_t p = fData.size();
  p += WriteAnsiText(Language.size() == kLanguageLength ? Language : kDefaultLanguage, p);
  p += EncodeText(Description, p, unicode);
  p += WriteTerminator(p, unicode);
  EncodeText(Value, p, unicode);
  FinishContentChange();
}

// ----------------------------------------------------------------------- URL

std::string TID3v2Frame::GetUserdefinedURL(std::u16string& Description) const {
  Description.clear();
  if (!fParsable || fData.size() < kMinUserURLBody) return {};
  const uint8_t encoding = TextEncodingOf(fData[0]);
  const int64_t next = ScanDescription(kTextStart, encoding, Description);
  return TrimPadding(Bytes8(next, static_cast<int64_t>(fData.size())));
}

void TID3v2Frame::SetUserdefinedURL(const std::u16string& Description, const std::string& URL) {
  const bool unicode = NeedsUnicode(Description);
  fData.assign(1, unicode ? kEncodingUtf16 : kEncodingAnsi);
  size_t p = fData.size();
  p += EncodeText(Description, p, unicode);
  p += WriteTerminator(p, unicode);
  WriteAnsiText(URL, p);
  FinishContentChange();
}

std::string TID3v2Frame::GetURL() const {
  if (!fParsable) return {};
  return Bytes8(0, static_cast<int64_t>(fData.size()));
}

void TID3v2Frame::SetURL(const std::string& Value) {
  fData.clear();
  // A URL frame is never stored empty; a blank stands for "no URL".
  WriteAnsiText(Value.empty() ? std::string(" ") : Value, 0);
  FinishContentChange();
}

// ------------------------------------------------------------------- picture

bool TID3v2Frame::GetPicture(std::string& Mime, uint8_t& PicType, std::u16string& Description,
                             TStream& PictureData) const {
  Mime.clear();
  Description.clear();
  PicType = 0;
  if (!fParsable) return false;
  const int64_t length = static_cast<int64_t>(fData.size());
  const uint8_t encoding = fData.empty() ? kEncodingAnsi : TextEncodingOf(fData[0]);
  int64_t next = 0;
  if (fVersion == 2) {
    if (fData.size() < kMinV2PictureBody) return false;
    Mime = Bytes8(kV2PictureFormatStart, kV2PictureFormatStart + kImageFormatLength);
    PicType = fData[kV2PictureTypeOffset];
    next = ScanDescription(kV2PictureDescriptionStart, encoding, Description);
  } else {
    if (fData.size() < kMinPictureBody) return false;
    const int64_t mimeEnd = FindZero(kMimeStart);
    Mime = Bytes8(kMimeStart, mimeEnd);
    const int64_t typeOffset = mimeEnd + 1;
    if (typeOffset >= length) return false;
    PicType = fData[static_cast<size_t>(typeOffset)];
    next = ScanDescription(typeOffset + 1, encoding, Description);
  }
  if (next >= length) return false;
  AppendBody(PictureData, next);
  return true;
}

void TID3v2Frame::SetPicture(const std::string& Mime, uint8_t PicType,
                             const std::u16string& Description, TStream& PictureData) {
  const bool unicode = NeedsUnicode(Description);
  const uint8_t type = PicType > kLastPictureType ? 0 : PicType;
  fData.assign(1, unicode ? kEncodingUtf16 : kEncodingAnsi);
  size_t p = fData.size();
  if (fVersion == 2) {
    std::string format = Mime;
    if (format.size() != kImageFormatLength) format = Mime == "image/png" ? "PNG" : "JPG";
    p += WriteAnsiText(format, p);
  } else {
    p += WriteAnsiText(Mime, p);
    p += WriteTerminator(p, false);
  }
  p += WriteAnsiText(std::string(1, static_cast<char>(type)), p);
  p += EncodeText(Description, p, unicode);
  p += WriteTerminator(p, unicode);
  WriteStream(PictureData, p);
  FinishContentChange();
}

// ------------------------------------------------------------- popularimeter

uint8_t TID3v2Frame::GetRating(std::string& UserEMail) const {
  UserEMail.clear();
  if (!fParsable) return 0;
  const int64_t mailEnd = FindZero(0);
  UserEMail = Bytes8(0, mailEnd);
  const int64_t ratingOffset = mailEnd + 1;
  return ratingOffset < static_cast<int64_t>(fData.size()) ? fData[static_cast<size_t>(ratingOffset)]
                                                           : 0;
}

uint32_t TID3v2Frame::GetPersonalPlayCounter(std::string& UserEMail) const {
  UserEMail.clear();
  if (!fParsable) return 0;
  const int64_t mailEnd = FindZero(0);
  UserEMail = Bytes8(0, mailEnd);
  const int64_t counterOffset = mailEnd + 2;
  // Only a counter of exactly four bytes is read; longer ones do not fit.
  if (static_cast<int64_t>(fData.size()) - counterOffset != static_cast<int64_t>(kCounterLength))
    return 0;
  return BigEndian32(fData.data() + counterOffset);
}

namespace {

void AppendCounter(TFrameBody& body, uint32_t counter) {
  if (counter == 0) return;  // a zero counter is left out
  for (int shift = 24; shift >= 0; shift -= 8) body.push_back(static_cast<uint8_t>(counter >> shift));
}

}  // namespace

void TID3v2Frame::SetRating(const std::string& UserEMail, uint8_t Value) {
  std::string ignored;
  const uint32_t counter = GetPersonalPlayCounter(ignored);
  fData.clear();
  size_t p = WriteAnsiText(UserEMail, 0);
  p += WriteTerminator(p, false);
  fData.push_back(Value);
  AppendCounter(fData, counter);
  FinishContentChange();
}

void TID3v2Frame::SetPersonalPlayCounter(const std::string& UserEMail, uint32_t Value) {
  std::string ignored;
  const uint8_t rating = GetRating(ignored);
  fData.clear();
  size_t p = WriteAnsiText(UserEMail, 0);
  p += WriteTerminator(p, false);
  fData.push_back(rating);
  AppendCounter(fData, Value);
  FinishContentChange();
}

// ------------------------------------------------------------------- private

bool TID3v2Frame::GetPrivateFrame(std::string& OwnerID, TStream& Data) const {
  OwnerID.clear();
  if (!fParsable) return false;
  const int64_t ownerEnd = FindZero(0);
  OwnerID = Bytes8(0, ownerEnd);
  const int64_t dataOffset = ownerEnd + 1;
  if (dataOffset >= static_cast<int64_t>(fData.size())) return false;
  AppendBody(Data, dataOffset);
  return true;
}

void TID3v2Frame::SetPrivateFrame(const std::string& aOwnerID, TStream& Data) {
  fData.clear();
  size_t p = WriteAnsiText(aOwnerID, 0);
  p += WriteTerminator(p, false);
  WriteStream(Data, p);
  FinishContentChange();
}

}  // namespace tagwerk
