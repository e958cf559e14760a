#include "tagwerk/platform/CodePages.h"

#include "tagwerk/platform/windows/WinApi.h"

namespace tagwerk::platform {
namespace {

// Code page 0 is the system's active ANSI code page.
UINT Effective(uint32_t codePage) { return codePage == 0 ? GetACP() : codePage; }

// MB_PRECOMPOSED keeps accented letters as one character where the code
// page has them as one byte; the Unicode and ISO 2022 code pages refuse
// any flag, so they are asked without.
DWORD DecodeFlags(UINT codePage) {
  switch (codePage) {
    case 42:
    case 50220:
    case 50221:
    case 50222:
    case 50225:
    case 50227:
    case 50229:
    case 54936:
    case 65000:
    case 65001:
      return 0;
    default:
      return codePage >= 57002 && codePage <= 57011 ? 0 : MB_PRECOMPOSED;
  }
}

int DecodedLength(UINT codePage, const std::string& bytes) {
  if (bytes.empty() || bytes.size() > INT32_MAX) return 0;
  return MultiByteToWideChar(codePage, DecodeFlags(codePage), bytes.data(),
                             static_cast<int>(bytes.size()), nullptr, 0);
}

// No default character is given: the system's own (best fit or "?") is
// used, and for UTF-8 and UTF-7 none may be given at all.
int EncodedLength(UINT codePage, const std::wstring& wide) {
  if (wide.empty() || wide.size() > INT32_MAX) return 0;
  return WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                             nullptr, nullptr);
}

}  // namespace

std::string CodePageCharset(uint32_t codePage) {
  return CodePageKnown(codePage) ? "CP" + std::to_string(Effective(codePage)) : std::string();
}

bool CodePageKnown(uint32_t codePage) {
  // 1200 and 1201 (UTF-16) are valid for the system but cannot go through
  // the multi-byte functions.
  const UINT effective = Effective(codePage);
  return effective != 1200 && effective != 1201 && IsValidCodePage(effective);
}

std::u16string MultiByteToWide(uint32_t codePage, const std::string& bytes) {
  const UINT effective = Effective(codePage);
  const int length = DecodedLength(effective, bytes);
  if (length <= 0) return {};
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(effective, DecodeFlags(effective), bytes.data(),
                      static_cast<int>(bytes.size()), wide.data(), length);
  return windows::Text(wide);
}

size_t MultiByteToWideLength(uint32_t codePage, const std::string& bytes) {
  const int length = DecodedLength(Effective(codePage), bytes);
  return length > 0 ? static_cast<size_t>(length) : 0;
}

std::string WideToMultiByte(uint32_t codePage, const std::u16string& text) {
  const UINT effective = Effective(codePage);
  const std::wstring wide = windows::Wide(text);
  const int length = EncodedLength(effective, wide);
  if (length <= 0) return {};
  std::string bytes(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(effective, 0, wide.data(), static_cast<int>(wide.size()), bytes.data(),
                      length, nullptr, nullptr);
  return bytes;
}

size_t WideToMultiByteLength(uint32_t codePage, const std::u16string& text) {
  const int length = EncodedLength(Effective(codePage), windows::Wide(text));
  return length > 0 ? static_cast<size_t>(length) : 0;
}

}  // namespace tagwerk::platform
