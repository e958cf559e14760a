// What every Windows unit of the platform layer needs: windows.h without
// the macros that would clash with the program's own names, and the step
// between the program's UTF-16 text and the system's wide strings (the
// same 16-bit units).
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

namespace tagwerk::platform::windows {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide characters are UTF-16 units");

inline std::wstring Wide(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }
inline std::u16string Text(const wchar_t* wide, size_t length) {
  return std::u16string(wide, wide + length);
}
inline std::u16string Text(const std::wstring& wide) { return Text(wide.data(), wide.size()); }

// The system handle behind one of the C runtime's descriptors.
HANDLE HandleOf(int fd);

}  // namespace tagwerk::platform::windows
