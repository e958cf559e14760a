// Reading the list file of /L: a text file with one input name or pattern
// per line.
#pragma once

#include <string>
#include <vector>

// Text of a file's bytes. A byte-order mark selects UTF-8, UTF-16 LE or
// UTF-16 BE (the mark is dropped); without one the bytes are in the
// system's ANSI code page (on POSIX Windows-1252), except that on POSIX
// bytes that are valid UTF-8 are UTF-8.
std::u16string DecodeListText(const std::string& bytes);

// The lines of a text; lines end at CR LF, CR or LF. A final line break
// does not start another line.
std::vector<std::u16string> SplitTextLines(const std::u16string& text);

// The lines of the file, read to its end whatever size it reports. Throws
// EReadError when it cannot be opened or a read fails anywhere in it.
std::vector<std::u16string> ReadListFileLines(const std::u16string& fileName);
