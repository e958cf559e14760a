// Conversion between Windows code pages and UTF-16: on Windows by the
// system (MultiByteToWideChar, WideCharToMultiByte), on POSIX with iconv.
//
// Code page numbers are Windows identifiers (1252, 28591, 65001, ...); each
// is mapped to the iconv name of the same character set. A number with no
// such name, or one whose name this system's iconv does not have, is a code
// page the system does not know: every function below then gives an empty
// result (length 0), like the Windows conversion functions.
//
// Conversions never fail on their input:
//  - a byte that has no meaning in the code page becomes a substitute
//    character. In single-byte code pages an undefined byte b becomes the
//    character U+00b (Windows-1252 0x81 -> U+0081), so that no byte is lost
//    and the text encodes back to the same bytes; in multi-byte code pages it
//    becomes U+FFFD;
//  - a character the code page cannot represent becomes its best fit when
//    the system knows one, else '?' (U+FFFD for the Unicode code pages).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tagwerk::platform {

// Code page 0 stands for the system's active ANSI code page: on POSIX
// Windows-1252, on Windows the one the system reports (GetACP).
constexpr uint32_t kAnsiCodePage = 1252;

// Whether text without a byte-order mark is taken as UTF-8 when its bytes
// are valid UTF-8: POSIX systems write their text files in UTF-8. Windows
// text without a mark is in the ANSI code page, whatever its bytes.
#ifdef _WIN32
inline constexpr bool kUnmarkedTextMayBeUtf8 = false;
#else
inline constexpr bool kUnmarkedTextMayBeUtf8 = true;
#endif

// The iconv name of a Windows code page number (on Windows "CP" and the
// number, for a code page the system knows); empty when there is none.
std::string CodePageCharset(uint32_t codePage);
// True when the code page can be converted on this system.
bool CodePageKnown(uint32_t codePage);

// Bytes -> UTF-16; empty for an unknown code page.
std::u16string MultiByteToWide(uint32_t codePage, const std::string& bytes);
// Number of UTF-16 units the bytes give; 0 when the code page is unknown.
size_t MultiByteToWideLength(uint32_t codePage, const std::string& bytes);

// UTF-16 -> bytes; empty for an unknown code page.
std::string WideToMultiByte(uint32_t codePage, const std::u16string& text);
// Number of bytes the text gives; 0 when the code page is unknown.
size_t WideToMultiByteLength(uint32_t codePage, const std::u16string& text);

}  // namespace tagwerk::platform
