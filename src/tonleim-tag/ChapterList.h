// Chapter lists as people write them: one chapter a line, its start time
// and its title, "HH:MM:SS.mmm Title". `chapters` prints a file's chapters
// so and takes such a list back with --import.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tagwerk/id3v2/Chapter.h"

namespace tagtool {

// "HH:MM:SS.mmm"; hours go past 99 where an audiobook is that long.
std::string ChapterTime(uint32_t milliseconds);
// "HH:MM:SS", "HH:MM:SS.m", ".mm" or ".mmm"; nullopt for anything else.
std::optional<uint32_t> ParseChapterTime(const std::string& text);

// The lines of a file's chapter list, each ending in "\n".
std::string ChapterLines(const std::vector<tagwerk::TChapter>& chapters);

// A chapter list read back. Blank lines are skipped; the starts must rise
// and lie before `audioEnd` (ms). Each chapter ends where the next starts,
// the last at `audioEnd`. Gives the problem, with its line number, else
// nullopt.
std::optional<std::string> ParseChapterLines(const std::string& text, uint32_t audioEnd,
                                             std::vector<tagwerk::TChapter>& chapters);

}  // namespace tagtool
