// Code page records and the two rules that turn 8-bit tag text into UTF-16
// and back (unit U_CharCode).
//
// Thread safety: the records are values; every function may be called from
// any number of threads at once (the store of lasting records is locked).
#pragma once

#include <cstdint>
#include <string>

namespace tagwerk {

struct TCodePage {
  std::u16string Description;
  uint32_t CodePage = 0;  // Windows code page number; 0 = the system's ANSI code page
  int32_t Index = 0;      // carried along, read by nobody
};

// "System default", code page 0, index 0.
const TCodePage& DefaultCharCode();

// The one lasting record equal to value. Frames keep a pointer to it
// instead of a copy each; records are never freed, and there is one per
// distinct value ever set, so their number stays small. Thread-safe.
const TCodePage& InternCodePage(const TCodePage& value);
// The lasting record of DefaultCharCode, learnt once: every new frame and
// tag starts with it.
const TCodePage& InternedDefaultCharCode();

// Bytes -> trimmed UTF-16 (characters <= 32 removed at both ends).
std::u16string DecodeCodePageText(const std::string& bytes, const TCodePage& charCode,
                                  bool autoCorrectCodepage);
// UTF-16 -> bytes; with the record's code page the result carries a zero
// terminator, with the system's ANSI code page it does not.
std::string EncodeCodePageText(const std::u16string& text, const TCodePage& charCode,
                               bool autoCorrectCodepage);

}  // namespace tagwerk
