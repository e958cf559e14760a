// tonleim.exe as Explorer and the loader see it: a file version taken from
// the project's version, and a manifest that declares long paths but
// leaves the ANSI code page alone.
#include <gtest/gtest.h>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <vector>

#include "tagwerk/platform/Text.h"

using namespace tagwerk;

namespace {

// TONLEIM_BINARY is a UTF-8 path defined at compile time. It is widened through UTF-16 because
// wchar_t holds UTF-16 on Windows.
std::wstring ProgramPath() {
  const std::u16string text = platform::Utf8ToU16(TONLEIM_BINARY);
  return std::wstring(text.begin(), text.end());
}

TEST(ProgramResources, TheFileVersionIsTheProjectVersion) {
  const std::wstring path = ProgramPath();
  DWORD handle = 0;
  // A size of 0 means the program has no version resource. The value written to handle is ignored
  // by the API.
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
  ASSERT_GT(size, 0u) << "no version resource, error " << GetLastError();
  std::vector<char> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // "\\" names the root block, which holds the fixed VS_FIXEDFILEINFO.
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  ASSERT_NE(fixed, nullptr);
  const std::string version = TONLEIM_VERSION;  // "1.14"
  // The major number is the text before the first dot and the minor number is the text after it,
  // so "1.14" gives 1 and 14, which must be the high and low words of dwFileVersionMS.
  const unsigned major = static_cast<unsigned>(std::stoul(version.substr(0, version.find('.'))));
  const unsigned minor = static_cast<unsigned>(std::stoul(version.substr(version.find('.') + 1)));
  EXPECT_EQ(HIWORD(fixed->dwFileVersionMS), major);
  EXPECT_EQ(LOWORD(fixed->dwFileVersionMS), minor);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

  wchar_t* text = nullptr;
  // The string table under this key must carry the same version text as the fixed part.
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\StringFileInfo\\040704B0\\FileVersion",
                             reinterpret_cast<void**>(&text), &length));
  EXPECT_EQ(platform::U16ToUtf8(std::u16string(text, text + wcslen(text))), version);
}

TEST(ProgramResources, TheManifestDeclaresLongPathsAndNoCodePage) {
  // Loading the program as data and as an image resource runs none of its code, which is all that
  // reading resources needs.
  const HMODULE program =
      LoadLibraryExW(ProgramPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(program, nullptr) << "error " << GetLastError();
  const HRSRC found = FindResourceW(program, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_NE(found, nullptr) << "no manifest";
  const HGLOBAL loaded = LoadResource(program, found);
  const char* bytes = static_cast<const char*>(LockResource(loaded));
  // The text is copied before FreeLibrary, because the locked pointer points into the module that
  // FreeLibrary releases.
  const std::string manifest(bytes, SizeofResource(program, found));
  FreeLibrary(program);
  EXPECT_NE(manifest.find("<longPathAware"), std::string::npos) << manifest;
  EXPECT_NE(manifest.find(">true</longPathAware>"), std::string::npos) << manifest;
  // Without an activeCodePage element the process keeps the system's ANSI code page.
  EXPECT_EQ(manifest.find("<activeCodePage"), std::string::npos) << manifest;
}

}  // namespace
