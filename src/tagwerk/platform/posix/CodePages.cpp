/*
 * Converts between Windows code pages and UTF-16 on POSIX through iconv, with UTF-16LE bytes as
 * the wide side. A code page number maps through a fixed table to an iconv name, and one
 * CodePageConverter per number is built on first use and kept for the process, or a null entry
 * when iconv cannot serve the name. When every byte alone decodes to one UTF-16 unit or is
 * rejected, the converter fills a 256-entry table and a reverse map and converts without iconv;
 * otherwise it drives iconv in loops that replace each rejected byte or character and go on. Every
 * public call except CodePageCharset holds convertersMutex, because the cache and the descriptors'
 * state are shared.
 */
#include "tagwerk/platform/CodePages.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace tagwerk::platform {
namespace {

struct CodePageName {
  uint32_t number;
  const char* charset;
};

// Windows code page numbers and the iconv names of the same character sets.
constexpr CodePageName kCodePageNames[] = {
    {1, "CP850"},  // the OEM code page of a Western European system
    {2, "MACINTOSH"},
    {3, "CP1252"},  // the thread's ANSI code page
    {37, "IBM037"},
    {437, "CP437"},
    {500, "IBM500"},
    {737, "CP737"},
    {775, "CP775"},
    {850, "CP850"},
    {852, "CP852"},
    {855, "CP855"},
    {857, "CP857"},
    {858, "CP858"},
    {860, "CP860"},
    {861, "CP861"},
    {862, "CP862"},
    {863, "CP863"},
    {864, "CP864"},
    {865, "CP865"},
    {866, "CP866"},
    {869, "CP869"},
    {874, "CP874"},
    {875, "IBM875"},
    {932, "CP932"},
    {936, "GBK"},
    {949, "CP949"},
    {950, "CP950"},
    {1026, "IBM1026"},
    {1047, "IBM1047"},
    {1200, "UTF-16LE"},
    {1201, "UTF-16BE"},
    {1250, "CP1250"},
    {1251, "CP1251"},
    {1252, "CP1252"},
    {1253, "CP1253"},
    {1254, "CP1254"},
    {1255, "CP1255"},
    {1256, "CP1256"},
    {1257, "CP1257"},
    {1258, "CP1258"},
    {1361, "JOHAB"},
    {10000, "MACINTOSH"},
    {10007, "MAC-CYRILLIC"},
    {10029, "MAC-CENTRALEUROPE"},
    {12000, "UTF-32LE"},
    {12001, "UTF-32BE"},
    {20127, "ASCII"},
    {20866, "KOI8-R"},
    {20932, "EUC-JP"},
    {20936, "GB2312"},
    {21866, "KOI8-U"},
    {28591, "ISO-8859-1"},
    {28592, "ISO-8859-2"},
    {28593, "ISO-8859-3"},
    {28594, "ISO-8859-4"},
    {28595, "ISO-8859-5"},
    {28596, "ISO-8859-6"},
    {28597, "ISO-8859-7"},
    {28598, "ISO-8859-8"},
    {28599, "ISO-8859-9"},
    {28603, "ISO-8859-13"},
    {28605, "ISO-8859-15"},
    {38598, "ISO-8859-8"},
    {50220, "ISO-2022-JP"},
    {51932, "EUC-JP"},
    {51936, "EUC-CN"},
    {51949, "EUC-KR"},
    {54936, "GB18030"},
    {65000, "UTF-7"},
    {65001, "UTF-8"},
};

// Little-endian is named explicitly so iconv writes no byte-order mark and WideBytes and WideText
// can pack and unpack units low byte first.
constexpr const char* kWide = "UTF-16LE";  // the program's text, as iconv sees it
constexpr char16_t kReplacementChar = 0xFFFD;
// Output buffer per iconv call; Convert loops on E2BIG, so longer output only takes more rounds.
constexpr size_t kChunk = 4096;
// What iconv_open returns when it cannot make a descriptor.
const iconv_t kNoIconv = reinterpret_cast<iconv_t>(-1);

enum class IconvStatus { Done, Invalid, Incomplete };

// Each unit as two bytes, low first: U+00E9 becomes E9 00.
std::string WideBytes(const std::u16string& text) {
  std::string bytes;
  bytes.reserve(text.size() * 2);
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

// An odd trailing byte has no partner and is dropped.
std::u16string WideText(const std::string& bytes) {
  std::u16string text;
  text.reserve(bytes.size() / 2);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    text.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) |
                                         (static_cast<uint8_t>(bytes[i + 1]) << 8)));
  }
  return text;
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Length in UTF-16 units of the character starting at text[i].
size_t CharUnits(const std::u16string& text, size_t i) {
  // A lone surrogate counts as one unit, so the loops that step by this always advance.
  return IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]) ? 2 : 1;
}

// A null input asks iconv to return to its initial shift state, dropping anything from an earlier
// conversion.
void ResetState(iconv_t cd) { iconv(cd, nullptr, nullptr, nullptr, nullptr); }

// Converts as much of the input as iconv accepts, appending to out; stops at
// the end of the input or at the first byte sequence it rejects.
IconvStatus Convert(iconv_t cd, const char*& in, size_t& inLeft, std::string& out) {
  // Each round's output is appended even when iconv stops, since it has consumed the matching
  // input and moved in past it. E2BIG only means the buffer filled, so the loop goes on; EINVAL is
  // a sequence cut off at the input's end; any other error counts as a rejected sequence.
  while (true) {
    char buffer[kChunk];
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    char* inPtr = const_cast<char*>(in);
    const size_t result = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    // Taken at once, before the append or anything else can change errno.
    const int error = errno;
    in = inPtr;
    out.append(buffer, static_cast<size_t>(outPtr - buffer));
    if (result != static_cast<size_t>(-1)) return IconvStatus::Done;
    if (error == E2BIG) continue;
    return error == EINVAL ? IconvStatus::Incomplete : IconvStatus::Invalid;
  }
}

// Emits what a stateful converter still holds back.
void Flush(iconv_t cd, std::string& out) {
  // With no input, iconv writes the sequence that returns a stateful encoding to its initial
  // state.
  char buffer[kChunk];
  char* outPtr = buffer;
  size_t outLeft = sizeof buffer;
  iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
  out.append(buffer, static_cast<size_t>(outPtr - buffer));
}

// Everything needed to convert one code page: the iconv descriptors and, for
// single-byte code pages, a table of all 256 bytes.
class CodePageConverter {
 public:
  // toWide_ decodes and fromWide_ encodes strictly, so unrepresentable characters stop it;
  // bestFit_ transliterates and may fail to open, which Usable ignores and Substitute answers with
  // its fallback. Names starting with "UTF" pick U+FFFD as that fallback instead of '?'.
  explicit CodePageConverter(const std::string& charset) {
    toWide_ = iconv_open(kWide, charset.c_str());
    fromWide_ = iconv_open(charset.c_str(), kWide);
    bestFit_ = iconv_open((charset + "//TRANSLIT").c_str(), kWide);
    unicode_ = charset.rfind("UTF", 0) == 0;
    if (Usable()) BuildByteTable();
  }
  ~CodePageConverter() {
    for (iconv_t cd : {toWide_, fromWide_, bestFit_})
      if (cd != kNoIconv) iconv_close(cd);
  }
  CodePageConverter(const CodePageConverter&) = delete;
  CodePageConverter& operator=(const CodePageConverter&) = delete;

  bool Usable() const { return toWide_ != kNoIconv && fromWide_ != kNoIconv; }

  std::u16string Decode(const std::string& bytes) {
    return singleByte_ ? DecodeSingleByte(bytes) : DecodeMultiByte(bytes);
  }

  std::string Encode(const std::u16string& text) {
    return singleByte_ ? EncodeSingleByte(text) : EncodeMultiByte(text);
  }

 private:
  // A code page is single-byte when every byte on its own is a whole
  // character or undefined; a lead byte waiting for more makes it multi-byte.
  void BuildByteTable() {
    // Each byte is converted alone from a reset state. Incomplete means a lead byte and Invalid an
    // undefined byte; output of anything but one unit (two bytes) means a pair or several
    // characters. Either of the two multi-byte cases returns and leaves singleByte_ false.
    std::array<bool, 256> defined{};
    for (int b = 0; b < 256; ++b) {
      const char byte = static_cast<char>(b);
      const char* in = &byte;
      size_t inLeft = 1;
      std::string out;
      ResetState(toWide_);
      const IconvStatus status = Convert(toWide_, in, inLeft, out);
      if (status == IconvStatus::Incomplete) return;
      if (status == IconvStatus::Invalid) {
        // An undefined byte b stands for the unit with the same value (0x81 becomes U+0081), so it
        // encodes back to b.
        byteTable_[b] = static_cast<char16_t>(b);
        continue;
      }
      Flush(toWide_, out);
      if (out.size() != 2) return;
      byteTable_[b] = WideText(out)[0];
      defined[b] = true;
    }
    // Defined bytes claim their characters first; an undefined byte only
    // gets its stand-in character back when no real byte means it.
    for (int pass = 0; pass < 2; ++pass)
      for (int b = 0; b < 256; ++b)
        if (defined[b] == (pass == 0)) byteOf_.emplace(byteTable_[b], static_cast<uint8_t>(b));
    // Reached only when all 256 bytes passed. Because emplace keeps the first entry, a character
    // two defined bytes share maps back to the lower byte.
    singleByte_ = true;
  }

  // A pure table lookup: one unit per byte, never failing.
  std::u16string DecodeSingleByte(const std::string& bytes) const {
    std::u16string text;
    text.reserve(bytes.size());
    for (char c : bytes) text.push_back(byteTable_[static_cast<uint8_t>(c)]);
    return text;
  }

  // On any stop with input left, one U+FFFD is written and one byte skipped before iconv resumes,
  // so a lead byte cut off at the end gives one U+FFFD.
  std::u16string DecodeMultiByte(const std::string& bytes) {
    ResetState(toWide_);
    std::string out;
    const char* in = bytes.data();
    size_t inLeft = bytes.size();
    while (Convert(toWide_, in, inLeft, out) != IconvStatus::Done && inLeft > 0) {
      out += WideBytes(std::u16string(1, kReplacementChar));
      ++in;
      --inLeft;
    }
    Flush(toWide_, out);
    return WideText(out);
  }

  // Only a single unit can be in byteOf_; a pair, or a unit with no byte, goes to Substitute. A
  // supplementary character thus gets '?', because Substitute gives the fallback for a surrogate
  // first unit; '?' is also written when the substitute itself has no byte.
  std::string EncodeSingleByte(const std::u16string& text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
      const size_t units = CharUnits(text, i);
      const auto found = units == 1 ? byteOf_.find(text[i]) : byteOf_.end();
      if (found != byteOf_.end()) {
        bytes.push_back(static_cast<char>(found->second));
      } else {
        const auto fitted = byteOf_.find(Substitute(text.substr(i, units)));
        bytes.push_back(static_cast<char>(fitted != byteOf_.end() ? fitted->second : '?'));
      }
      i += units;
    }
    return bytes;
  }

  std::string EncodeMultiByte(const std::u16string& text) {
    ResetState(fromWide_);
    std::string out;
    const std::string wide = WideBytes(text);
    const char* in = wide.data();
    size_t inLeft = wide.size();
    while (Convert(fromWide_, in, inLeft, out) != IconvStatus::Done && inLeft > 0) {
      // wide holds two bytes per unit, so bytes consumed divided by two index the rejected
      // character: after 6 bytes, text[3].
      const size_t unit = static_cast<size_t>(in - wide.data()) / 2;
      const size_t units = CharUnits(text, unit);
      // The stand-in goes through the same converter so that a stateful
      // code page stays in step.
      const std::string substitute = WideBytes(std::u16string(1, Substitute(text.substr(unit, units))));
      const char* subIn = substitute.data();
      size_t subLeft = substitute.size();
      Convert(fromWide_, subIn, subLeft, out);
      in += units * 2;
      inLeft -= units * 2;
    }
    Flush(fromWide_, out);
    return out;
  }

  // The character written in place of one the code page cannot represent:
  // the system's best fit when it is a single character, else the default.
  char16_t Substitute(const std::u16string& character) {
    // The fallback is '?' for legacy code pages and U+FFFD for the UTF ones.
    const char16_t fallback = unicode_ ? kReplacementChar : u'?';
    // A surrogate first unit, paired or lone, gets the fallback without asking iconv.
    if (bestFit_ == kNoIconv || IsHighSurrogate(character[0]) || IsLowSurrogate(character[0]))
      return fallback;
    ResetState(bestFit_);
    const std::string wide = WideBytes(character);
    const char* in = wide.data();
    size_t inLeft = wide.size();
    std::string fitted;
    if (Convert(bestFit_, in, inLeft, fitted) != IconvStatus::Done) return fallback;
    Flush(bestFit_, fitted);
    if (fitted.empty()) return fallback;
    // The transliterated bytes are decoded back: through the byte table for a single-byte page,
    // else through DecodeMultiByte.
    const std::u16string back = singleByte_ && fitted.size() == 1
                                    ? std::u16string(1, byteTable_[static_cast<uint8_t>(fitted[0])])
                                    : DecodeMultiByte(fitted);
    // Callers write one char16_t, so a transliteration into several characters, or into an
    // undecodable one, gives the fallback.
    if (back.size() != 1 || back[0] == kReplacementChar) return fallback;
    return back[0];
  }

  iconv_t toWide_ = kNoIconv;
  iconv_t fromWide_ = kNoIconv;
  iconv_t bestFit_ = kNoIconv;
  bool unicode_ = false;
  bool singleByte_ = false;
  // Byte to unit; filled for every byte and read only once singleByte_ is set.
  std::array<char16_t, 256> byteTable_{};
  // Unit to byte for single-byte pages, filled only when BuildByteTable completes.
  std::unordered_map<char16_t, uint8_t> byteOf_;
};

std::mutex convertersMutex;

// The converter of a code page, made on first use; nullptr when unknown.
// The caller holds convertersMutex: iconv descriptors keep state.
CodePageConverter* ConverterFor(uint32_t codePage) {
  // Unknown code pages are stored as null entries, so the table search and iconv_open run once per
  // number.
  static std::map<uint32_t, std::unique_ptr<CodePageConverter>> converters;
  // Code page 0 and kAnsiCodePage share one entry and one converter.
  const uint32_t effective = codePage == 0 ? kAnsiCodePage : codePage;
  auto found = converters.find(effective);
  if (found == converters.end()) {
    const std::string charset = CodePageCharset(effective);
    std::unique_ptr<CodePageConverter> converter;
    if (!charset.empty()) {
      converter = std::make_unique<CodePageConverter>(charset);
      // A name iconv lacks, or one it can open in only one direction, leaves the entry null.
      if (!converter->Usable()) converter.reset();
    }
    found = converters.emplace(effective, std::move(converter)).first;
  }
  return found->second.get();
}

}  // namespace

// Searched from the top, so a repeated number would resolve to its first entry; 0 is folded first,
// and a number not in the table gives an empty name.
std::string CodePageCharset(uint32_t codePage) {
  if (codePage == 0) codePage = kAnsiCodePage;
  for (const auto& entry : kCodePageNames)
    if (entry.number == codePage) return entry.charset;
  return {};
}

bool CodePageKnown(uint32_t codePage) {
  std::lock_guard<std::mutex> lock(convertersMutex);
  return ConverterFor(codePage) != nullptr;
}

std::u16string MultiByteToWide(uint32_t codePage, const std::string& bytes) {
  // Held through the whole conversion, since Decode resets and reuses the shared descriptors.
  std::lock_guard<std::mutex> lock(convertersMutex);
  CodePageConverter* converter = ConverterFor(codePage);
  return converter ? converter->Decode(bytes) : std::u16string();
}

// Converts completely and counts the result, so the count always matches MultiByteToWide.
size_t MultiByteToWideLength(uint32_t codePage, const std::string& bytes) {
  return MultiByteToWide(codePage, bytes).size();
}

std::string WideToMultiByte(uint32_t codePage, const std::u16string& text) {
  // Held through the whole conversion, since Encode, including Substitute, resets and reuses the
  // shared descriptors.
  std::lock_guard<std::mutex> lock(convertersMutex);
  CodePageConverter* converter = ConverterFor(codePage);
  return converter ? converter->Encode(text) : std::string();
}

// Converts completely and counts the bytes, so the count always matches WideToMultiByte.
size_t WideToMultiByteLength(uint32_t codePage, const std::u16string& text) {
  return WideToMultiByte(codePage, text).size();
}

}  // namespace tagwerk::platform
